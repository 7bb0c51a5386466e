#pragma once
// The conversion log: every message of duvodu goes to the console and, when
// a log file is open, to the log file. Texts from elsewhere (old codes,
// server messages) are always arguments, never the format; there is no
// length limit.
#include <cstdint>
#include <string>

#include "KVCOREException.h"
#include "Status.h"

class KvCommandLine;

// The settings read from the command line once, before the first phase.
struct ConversionOptions {
  int32_t batchSize = 1000;  // rows per batched insert
  bool autoCommit = true;    // /NOAUTOCOMMIT turns it off
  bool resume = false;       // /RESUME
  bool sysOnly = false;      // /SYSONLY
  std::string sysFile;       // /SYS:
  std::string logFile;       // /LOG:
};

// Rows per batched insert; every batched row of every converter uses it.
extern int32_t BatchSize;

// The process-wide settings (also sets BatchSize through ParseOptions).
ConversionOptions& Options();

// The largest /BATCHSIZE: a run accepts.
constexpr int32_t kMaxBatchSize = 100000;

// Reads the settings. A batch size below 1 cannot hold a row, one above
// kMaxBatchSize is refused: Failed, with the reason (the caller prints it
// and ends with 1).
Status ParseOptions(const KvCommandLine& commandLine);

// The usage text, 14 lines, to standard output.
void PrintUsage();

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

// A step's progress line on the console. While it is open, any other console
// text (LogMessage's too) starts on a line of its own, and the line is shown
// again whole at its next update or at its close. Open prints `text`; Update
// makes `line` the whole line and prints `change` (backspaces and the new
// percentage) when nothing came in between; Close leaves the line for what
// follows on it (the step's summary).
void OpenProgressLine(const std::string& text);
void UpdateProgressLine(const std::string& line, const std::string& change);
void CloseProgressLine();

// Opens the log file for appending, a regular file only; on failure prints
// "Unable to open Log file: NAME\n" to standard output (and that it is no
// regular file, when so). Returns whether
// open; *notRegular tells a name that is no regular file (the run refuses it).
bool OpenLogFile(const std::string& name, bool* notRegular = nullptr);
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
