/*
 * Reports warnings and fatal errors. Both go through KvFatalError, which writes an entry to the
 * log file if one is set; a warning then returns, while a fatal error prints to stderr, calls the
 * hook, runs the exit callbacks, waits for a key and ends the process. A depth counter tracks
 * reports raised while another is in progress, and decides how the process ends. The state is
 * global and unlocked.
 */
#include "KVCOREError.h"

#include "KVCOREAlloc.h"
#include "KVCOREBaseTime.h"
#include "KVCOREConsole.h"
#include "KVCOREExit.h"
#include "KVCOREUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

KvReportRoutine g_warningHandler = KvWarning;
KvReportRoutine g_fatalHandler = KvFatal;
KvErrorHook g_hook = nullptr;
int g_depth = 0;
// Cleared while an entry is written, so that a report raised by the writing
// itself writes no second entry.
bool g_logEnabled = true;
char* g_logPath = nullptr;

// Takes the stack text and writes the log entry, unless an entry is being
// written already. Returns the stack text (empty when none was taken).
std::string LogReport(bool warning, const char* format, va_list args) KV_PRINTF_FORMAT(2, 0);
std::string LogReport(bool warning, const char* format, va_list args) {
  // A nested report gets the empty text here, so KvFatalError takes the stack itself if it has to
  // print one.
  if (!g_logEnabled) return {};
  g_logEnabled = false;
  std::string stack = KvStackText();
  // Formatting uses up a va_list, and the caller still needs args for stderr and the hook, so each
  // use works on a copy.
  va_list copy;
  va_copy(copy, args);
  KvWriteErrorLog(format, stack.empty() ? nullptr : stack.c_str(), g_depth, warning, copy);
  va_end(copy);
  g_logEnabled = true;
  return stack;
}

}  // namespace

void KvWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  KvFatalError(true, format, args);
  va_end(args);
}

void KvFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  KvFatalError(false, format, args);
  va_end(args);
  std::_Exit(1);  // not reached
}

void KvFatalError(bool warning, const char* format, va_list args) {
  // A warning takes its count back, a fatal error never does. A fatal error raised by the hook or
  // an exit callback therefore arrives with depth 2 and leaves through _exit.
  ++g_depth;
  std::string stack = LogReport(warning, format, args);
  if (warning) {
    --g_depth;
    return;
  }
  int depth = g_depth;
  if (stack.empty()) stack = KvStackText();

  // Ordinary output that is still buffered comes out ahead of the report.
  std::fflush(stdout);
  std::fflush(stderr);
  std::fputs("\rSYS ERR : ", stderr);
  if (depth != 1) std::fprintf(stderr, "(%d) ", depth);
  va_list copy;
  va_copy(copy, args);
  std::vfprintf(stderr, format, copy);
  va_end(copy);
  std::fputs("\n", stderr);
  std::fprintf(stderr, "%s\n", stack.empty() ? "NO STACK" : stack.c_str());
  std::fflush(stderr);

  if (g_hook) {
    va_copy(copy, args);
    g_hook(format, stack.c_str(), depth, copy);
    va_end(copy);
  }
  // Comes after the log entry is written, because KvFreeErrorLogFile is one of these callbacks and
  // discards the path.
  KvRunExitCallbacks();
  KvWaitForKey();
  if (depth > 1) {
    // The outer report is still on its way out; exit must not start twice.
    std::fflush(nullptr);
    _exit(1);
  }
  std::exit(1);
}

KvReportRoutine KvGetWarningHandler() { return g_warningHandler; }

KvReportRoutine KvGetErrorHandler() { return g_fatalHandler; }

// A null handler restores KvFatal, so the stored pointer can be called without a test.
void KvSetErrorHandler(KvReportRoutine handler) { g_fatalHandler = handler ? handler : KvFatal; }

void KvSetErrorHook(KvErrorHook hook) { g_hook = hook; }

void KvSetErrorLogFile(const char* directory, const char* fileName) {
  // The old path goes first; a null fileName then leaves no path, which turns the log off.
  KvFree(g_logPath);
  g_logPath = nullptr;
  if (!fileName) return;
  if (directory) {
    g_logPath = KvStrDup(directory);
    g_logPath = KvStrAppend(g_logPath, "/");
    g_logPath = KvStrAppend(g_logPath, fileName);
  } else {
    g_logPath = KvStrDup(fileName);
  }
  // Repeated calls rearm the same entry, since KvAtExit keeps one per routine.
  KvAtExit(KvFreeErrorLogFile, 1);
}

void KvFreeErrorLogFile() {
  // Disarms itself, so a direct call is not followed by a second one at exit.
  KvAtExit(KvFreeErrorLogFile, 0);
  KvFree(g_logPath);
  g_logPath = nullptr;
}

void KvWriteErrorLog(const char* format, const char* stack, int depth, bool warning, va_list args) {
  if (!g_logPath) return;
  // The file is opened and closed for every entry, which puts the text on disk before a fatal
  // exit; if it cannot be opened, the entry is dropped silently. The call uses up args.
  std::FILE* f = std::fopen(g_logPath, "a");
  if (!f) return;
  const char* user = std::getenv("LOGNAME");
  std::fprintf(f, "DATE : %s\t", KvBaseSecondsText(KvCurrentBaseSeconds(false)));
  std::fprintf(f, "USER : %s\t", user ? user : "NONAME");
  std::fprintf(f, "\n%s (%d) : ", warning ? "WARNING" : "SYS ERR", depth);
  std::vfprintf(f, format, args);
  std::fprintf(f, "\n%s\n\n", stack ? stack : "NO STACK");
  std::fclose(f);
}
