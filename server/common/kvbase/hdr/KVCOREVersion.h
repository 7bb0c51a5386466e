#pragma once

// The version of this build of the tool set, as the build system sets it
// ("major.minor.patch"). Stands in for the file version resource of the program.
const char* KvProjectVersion();
