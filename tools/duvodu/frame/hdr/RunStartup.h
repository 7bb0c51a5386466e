#pragma once
// The checks of a run's start, before anything changes: the command line's
// option names, the password taken out of the argument vector, and the
// lock that keeps a second run out of the log directory.
#include <string>

#include "Status.h"

namespace duvodu {

class ConversionRun;

// Every switch is one that duvodu or its connection reads. The schema path
// (argument 1) and a second argument that is a path read as switches on
// Linux ("/data/old/db"): they are left out. Failed with the reason.
Status CheckOptionNames(int argc, const char* const* argv);

// Overwrites the value of every /PSW: argument with blanks, so that the
// password does not stay readable in /proc/PID/cmdline. The caller has
// read it already.
void BlankPasswordArguments(int argc, char** argv);

// The run's name as the lock shows it to a second run: host, process, start.
std::string RunHolderText(ConversionRun& run);

// Holds an advisory lock on a file beside the resume files for the whole
// process; the file names the holder. Failed when another live run holds it,
// naming that run (or why the lock could not be taken).
Status LockLogDirectory(ConversionRun& run, const std::string& directory);

// Takes the server's application lock for the run's session, so that a
// second run on the same target, from any log directory, stays out while
// this one lives; a dead run's session frees it. Failed when another
// session holds it, naming that run from the server's session views. Taken right after connecting, before anything
// changes.
Status MarkTarget();

}  // namespace duvodu
