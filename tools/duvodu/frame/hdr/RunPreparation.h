#pragma once
// What a run started by hand needs before anything changes: its log directory
// and a word on the argument it does not read.

#include <cstddef>
#include <string>

#include "Status.h"

namespace duvodu {

struct ConversionOptions;

// The configuration's log directory holds the resume files and the error
// logs. A missing one is created, readable by its owner only. When it cannot
// be created or written: Failed, its message saying why and which setting of
// which file to change.
Status PrepareLogDirectory();

// The second argument is not read. When /SYS: is absent and that argument
// names a readable file (a system parameters file given in the wrong place),
// the conversion log says that it is not converted and that /SYS: reads it.
void WarnUnreadSecondArgument(int argc, char** argv, const ConversionOptions& options);

// The room the first save point needs, proved before anything changes: a
// file of `bytes` written, synced and removed in `folder` (ending with a
// separator). Failed naming the folder and the system's reason.
Status ProbeResumeFolder(const std::string& folder, size_t bytes);

// Enough descriptors are left under RLIMIT_NOFILE for `needed` more files,
// so that a shortage is named as such before an input looks missing. Failed
// naming the limit.
Status CheckOpenFileLimit(int needed);

}  // namespace duvodu
