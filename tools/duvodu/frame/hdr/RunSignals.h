#pragma once
// SIGINT and SIGTERM end the run at once, as a kill would (nothing more is
// flushed, committed or saved), with the line
// "Interrupted: /RESUME goes on from execution point N" on the console and in
// the log, N being the point on disk, and exit code 1.
#include <cstdint>

namespace duvodu {

// Installs the handlers; the log file's descriptor (or -1) gets the line too.
void InstallInterruptHandlers(int logDescriptor);
// The execution point the resume files on disk hold (0: none).
void SetInterruptPoint(int32_t point);
// The conversion has ended (its resume files are gone): an interruption from
// now on ends the process with code, without a line.
void SetInterruptExitCode(int code);

}  // namespace duvodu
