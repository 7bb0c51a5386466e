#pragma once

// The report channel of the C-level layers (arrays, the legacy record layer,
// the last-resort handlers of the conversion program). They do not throw:
// they call a warning handler, which writes an entry to the C-level error log
// and returns, or a fatal handler, which also prints "SYS ERR" with the
// message and the call stack on standard error, runs the exit callbacks,
// waits for a key when standard input is a terminal and ends the process
// with exit code 1.
//
// The handlers take a printf format. Callers pass literal formats; a text
// from elsewhere (an exception's text, a file's content) goes in as
// KvFatal("%s", text), never as the format, and the format attribute makes
// the compiler hold them to it.

#include <cstdarg>
#include <string>

#define KV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

typedef void (*KvReportRoutine)(const char* format, ...) KV_PRINTF_FORMAT(1, 2);
// Called on the fatal path before the exit callbacks run.
using KvErrorHook = void (*)(const char* format, const char* stack, int depth, va_list args);

// Default warning handler: logs the report and returns.
void KvWarning(const char* format, ...) KV_PRINTF_FORMAT(1, 2);
// Default fatal handler: does not return.
[[noreturn]] void KvFatal(const char* format, ...) KV_PRINTF_FORMAT(1, 2);
// The common report path; returns only for a warning.
void KvFatalError(bool warning, const char* format, va_list args) KV_PRINTF_FORMAT(2, 0);

// The replaceable entries through which every C-level report goes. A replaced
// fatal handler that returns makes the reporting routine give up the
// operation it was asked for.
KvReportRoutine KvGetWarningHandler();
KvReportRoutine KvGetErrorHandler();
// Null restores KvFatal.
void KvSetErrorHandler(KvReportRoutine handler);
void KvSetErrorHook(KvErrorHook hook);

// The C-level error log: directory + "/" + file name (the name alone without
// a directory). Registers KvFreeErrorLogFile as an exit callback.
void KvSetErrorLogFile(const char* directory, const char* fileName);
void KvFreeErrorLogFile();
// Appends one entry (opened and closed for each; a file that cannot be opened
// loses the entry silently):
//   "DATE : <minute>\tUSER : <LOGNAME or NONAME>\t\n<WARNING|SYS ERR> (<depth>) : <message>\n<stack or NO STACK>\n\n"
void KvWriteErrorLog(const char* format, const char* stack, int depth, bool warning, va_list args)
    KV_PRINTF_FORMAT(1, 0);

// The stack report of the calling thread, as the exception reports write it.
std::string KvStackText();
