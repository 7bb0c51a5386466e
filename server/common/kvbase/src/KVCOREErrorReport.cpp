/*
 * Reports an error with its place and stack. KvReportError first writes the block to the log sink;
 * without KVDEVENV it then throws KvException, so the dialog, the abort flag and the return value
 * matter in developer mode alone. There a person at a terminal may abort, break into a debugger or
 * ignore the error. Two recursive locks keep reports from different threads apart, while a report
 * raised within another on the same thread does not deadlock.
 */
#include "KVCOREErrorReport.h"

#include "KVCOREDate.h"
#include "KVCOREException.h"
#include "KVCORELogSink.h"
#include "KVCOREString.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::recursive_mutex& ReportLock() {
  // Built on first use, so it also works for reports made while other globals are still being
  // initialised.
  static std::recursive_mutex lock;
  return lock;
}

std::recursive_mutex& HandlerLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool DebuggerAttached() {
  // Linux lists the tracing process as TracerPid in this file, with 0 when there is none. The
  // offset of 10 skips the label.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

// One answer letter from the terminal, lower-cased; 0 at end of input.
char Ask(const std::string& text, const char* caption, const char* choices) {
  std::fprintf(stderr, "%s\n%s [%s] ", text.c_str(), caption, choices);
  std::fflush(stderr);
  // Characters not listed are skipped, among them the newline left over from an earlier answer.
  // The choices must be given in lower case, because the input is lowered before comparing.
  for (int c; (c = std::getchar()) != EOF;) {
    c = std::tolower(c);
    for (const char* p = choices; *p; ++p)
      if (*p == c) return static_cast<char>(c);
  }
  return 0;
}

bool abortChosen = false;

}  // namespace

void KvLogStackAndInfo(const char* file, int line, const char* text, std::ostream& out, bool stackOnly) {
  std::lock_guard<std::recursive_mutex> guard(ReportLock());
  // Captured before any output, so the stack describes the call and not the writing.
  KvStack stack;
  KvCaptureCurrentStack(stack);
  out << '\n' << std::flush;
  if (!stackOnly) {
    if (const char* user = std::getenv("LOGNAME")) out << "USER : " << user << ", ";
    // Cut to the minute (an instant exactly on a minute shows the one before).
    KvSeconds now = KvDateTime::Now().Value();
    KvDateTime minute((now - 1) / 60 * 60);
    out << "DATE : " << minute.AsString("%Y/%m/%d %H:%M:%S") << '\n' << std::flush;
    // Without a text the file and line are left out as well.
    if (text) {
      out << "ERROR : " << text << '\n' << std::flush;
      if (file) out << "FILE : " << file << ", LINE : " << line;
      out << '\n' << std::flush;
    }
  }
  KvWriteStack(out, stack);
}

bool KvReportError(const char* file, int line, const char* text, bool abort) {
  std::lock_guard<std::recursive_mutex> guard(HandlerLock());
  // Both variables are read at the first report and keep that value for the life of the process.
  static const bool daemonMode = std::getenv("TDAEMON") != nullptr;
  static const bool developerMode = std::getenv("KVDEVENV") != nullptr;

  {
    KvStringStream block;
    KvLogStackAndInfo(file, line, text, block, false);
    if (KvLogSink* sink = KvGetLogSink()) sink->WriteLine(block.Str());
  }
  // Unwinding releases the lock. The exception logs itself too, so the sink gets a second entry
  // with its own stack.
  if (!developerMode) throw KvException(text ? text : "", true);

  bool ignoreAlways = false;
  // The dialog needs someone to answer it: a terminal on both ends.
  bool interactive = isatty(0) && isatty(2);
  if (!daemonMode && !abortChosen && interactive) {
    KvStringStream block;
    KvLogStackAndInfo(file, line, text, block, false);
    std::string shown = block.Str().substr(0, 4095);
    char answer = Ask(shown, "Abort = abort pgm, Retry = debug pgm, Ignore = continue pgm", "ari");
    if (answer == 'a') {
      abortChosen = true;
      // _exit does not flush stdio buffers, so this is done first.
      std::fflush(nullptr);
      _exit(3);
    }
    // Raised only under a debugger, since SIGTRAP would otherwise end the process; without one,
    // Retry goes on like Ignore.
    if (answer == 'r' && DebuggerAttached()) std::raise(SIGTRAP);
    if (answer == 'i') ignoreAlways = Ask(shown, "Ignore always ?", "yn") == 'y';
  }
  if (abort) {
    if (!daemonMode) {
      std::fprintf(stderr, "\nPress return\n");
      std::fflush(stderr);
      std::getchar();
    }
    std::exit(1);
  }
  // True tells the caller that the user asked for this error to be ignored from now on; without a
  // dialog it is false.
  return ignoreAlways;
}
