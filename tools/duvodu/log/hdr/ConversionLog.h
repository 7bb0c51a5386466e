#pragma once
// The conversion log: every message of duvodu goes to the console and, when
// a log file is open, to the log file. Texts from elsewhere (old codes,
// server messages) are always arguments, never the format; there is no
// length limit.
#include <string>

#include "KVCOREException.h"
#include "Status.h"

namespace duvodu {

// printf-style; console (unchanged) and log file, both flushed.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style; log file only, not flushed.
void LogFileOnly(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Already formatted texts.
void LogText(const std::string& text);
void LogFileOnlyText(const std::string& text);
// A refusal of the run (before anything changes): as LogText, and a copy on
// standard error when that is not the file standard output is.
void RefusalText(const std::string& text);
void RefusalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard output only ("Unable to open Log file: ").
void ConsoleText(const std::string& text, bool flush = true);

// Opens the log file for appending, a regular file only; on failure prints
// "Unable to open Log file: NAME\n" to standard output (and that it is no
// regular file, when so). Failed for a name that is no regular file (the run
// refuses it), an IOError naming the file and the system's reason for any
// other failure (the run goes on without a log file).
Status OpenLogFile(const std::string& name);
bool LogFileIsOpen();
// A write to the log file failed (reported once on standard error; the log
// takes nothing more and the run must not end with 0).
bool LogWriteFailed();
// From now on (true) the first failed write to the log file throws
// LogWriteError instead of being reported on standard error, so that the
// run ends at the line that was lost.
void StopRunOnLogFailure(bool stop);
class LogWriteError : public KvException {
 public:
  explicit LogWriteError(const std::string& text) : KvException(text, false) {}
};
// The log file's descriptor, -1 when none is open (the interruption line).
int LogFileDescriptor();
// Closes the log file (tests; the program never closes it).
void CloseLogFile();

// Tests: while alive, console text is appended to console() instead of
// standard output and log text to log() (also when no log file is open;
// LogFileIsOpen() then reports true). One at a time.
class ScopedOutputCapture {
 public:
  ScopedOutputCapture();
  ~ScopedOutputCapture();
  ScopedOutputCapture(const ScopedOutputCapture&) = delete;
  ScopedOutputCapture& operator=(const ScopedOutputCapture&) = delete;
  const std::string& console() const { return console_; }
  const std::string& log() const { return log_; }
  void Clear() {
    console_.clear();
    log_.clear();
  }

 private:
  friend struct ConversionOutputAccess;
  std::string console_;
  std::string log_;
};

}  // namespace duvodu
