#pragma once
// What a run started by hand needs before anything changes: its log directory
// and a word on the argument it does not read.

// The configuration's log directory holds the resume files and the error
// logs. A missing one is created, readable by its owner only. When it cannot
// be created or written, the conversion log says why and which setting of
// which file to change, and the result is false (the run ends with 1).
bool PrepareLogDirectory();

// The second argument is not read. When /SYS: is absent and that argument
// names a readable file (a system parameters file given in the wrong place),
// the conversion log says that it is not converted and that /SYS: reads it.
void WarnUnreadSecondArgument(int argc, char** argv);
