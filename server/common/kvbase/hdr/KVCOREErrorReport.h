#pragma once

// Error reports for fatal internal errors and failed checks: a block with the
// user, the time, the error text, the source position and the call stack.

#include <ostream>

// Writes the block to `out`; in stack-only mode just a line end and the stack.
void KvLogStackAndInfo(const char* file, int line, const char* text, std::ostream& out, bool stackOnly);

// Logs the block to the log sink, then, normally, throws a logged KvException
// with the text. With KVDEVENV set (developers) the block is shown on the
// terminal with the choices Abort, Retry (debugger) and Ignore; returns true
// when the developer chose to ignore this report always. With the abort flag
// set a developer run ends with exit code 1.
bool KvReportError(const char* file, int line, const char* text, bool abort);
