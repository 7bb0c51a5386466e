#include "ConversionLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "ProgressLine.h"
#include "RegularFile.h"

namespace duvodu {

namespace {

// The log file: a FILE over a descriptor opened as a regular file. The
// FILE is closed by the run (CloseLogFile) or by the process's end.
struct LogFile {
  std::FILE* file = nullptr;
  std::string name;
  bool failed = false;  // a write failed: reported once, the run ends non-zero
  bool stopOnFailure = false;
};
LogFile g_log;

ScopedOutputCapture* g_capture = nullptr;

void CaptureLog(const std::string& text);

// Formats without a length limit: measure, then format.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

void ToLog(const std::string& text, bool flush) {
  if (g_capture) {
    CaptureLog(text);
    return;
  }
  if (!g_log.file || g_log.failed) return;
  bool ok = std::fwrite(text.data(), 1, text.size(), g_log.file) == text.size();
  if (ok && flush) ok = std::fflush(g_log.file) == 0;
  if (ok) return;
  const int error = errno;
  g_log.failed = true;
  const std::string message =
      "Error! The log file " + g_log.name + " cannot be written (" + std::strerror(error) + ").";
  // Inside the run the failed line ends it there: the run must not go on
  // without its record. Never while another exception passes.
  if (g_log.stopOnFailure && std::uncaught_exceptions() == 0) throw LogWriteError(message);
  std::fprintf(stderr, "\n%s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace

struct ConversionOutputAccess {
  static void Console(ScopedOutputCapture& c, const std::string& text) { c.console_.append(text); }
  static void Log(ScopedOutputCapture& c, const std::string& text) { c.log_.append(text); }
};

namespace {
void CaptureLog(const std::string& text) { ConversionOutputAccess::Log(*g_capture, text); }
}  // namespace

ScopedOutputCapture::ScopedOutputCapture() { g_capture = this; }
ScopedOutputCapture::~ScopedOutputCapture() {
  if (g_capture == this) g_capture = nullptr;
}

namespace {

void WriteConsole(const std::string& text, bool flush) {
  if (g_capture) {
    ConversionOutputAccess::Console(*g_capture, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (flush) std::fflush(nullptr);
}

// A step's progress line, open on the console from "Processing X (  0%)"
// to its summary. Its percentage is rewritten in place with backspaces, so a
// message printed in between would lose its end to the next percentage: the
// message starts a line of its own, and the progress line is shown again,
// whole, when it next changes or ends.
struct ProgressLine {
  std::string text;          // the whole line as it stands; empty: none open
  bool interrupted = false;  // a message has been printed since it was shown
  bool atLineStart = false;  // that message ended its line
};

ProgressLine g_progressLine;

void ShowProgressLineAgain() {
  WriteConsole((g_progressLine.atLineStart ? "" : "\n") + g_progressLine.text, true);
  g_progressLine.interrupted = false;
}

}  // namespace

void ConsoleText(const std::string& text, bool flush) {
  if (!g_progressLine.text.empty() && !text.empty()) {
    if (!g_progressLine.interrupted && text.front() != '\n') WriteConsole("\n", false);
    g_progressLine.interrupted = true;
    g_progressLine.atLineStart = text.back() == '\n';
  }
  WriteConsole(text, flush);
}

void OpenProgressLine(const std::string& text) {
  g_progressLine = ProgressLine{};
  WriteConsole(text, true);
  g_progressLine.text = text;
}

void UpdateProgressLine(const std::string& line, const std::string& change) {
  if (g_progressLine.text.empty()) return;
  g_progressLine.text = line;
  if (g_progressLine.interrupted)
    ShowProgressLineAgain();
  else
    WriteConsole(change, true);
}

void CloseProgressLine() {
  if (g_progressLine.text.empty()) return;
  if (g_progressLine.interrupted) ShowProgressLineAgain();
  g_progressLine = ProgressLine{};
}

void LogText(const std::string& text) {
  ConsoleText(text, false);
  std::fflush(nullptr);
  ToLog(text, true);
}

void LogFileOnlyText(const std::string& text) { ToLog(text, false); }

namespace {

// Standard error is another file than standard output (not the same terminal
// or file): a copy there is not a second line on the same screen.
bool ErrorStreamApart() {
  struct stat out {
  }, err{};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
  return out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}

}  // namespace

void RefusalText(const std::string& text) {
  LogText(text);
  if (g_capture || !ErrorStreamApart()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  LogText(text);
}

void RefusalMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  RefusalText(text);
}

void LogFileOnly(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  LogFileOnlyText(text);
}

Status OpenLogFile(const std::string& name) {
  CloseLogFile();
  FileDescriptor fd;
  Status opened = OpenRegularFile(name, O_WRONLY | O_CREAT | O_APPEND, 0644, &fd);
  std::FILE* file = nullptr;
  if (opened.IsOk() && (file = ::fdopen(fd.Get(), "ab")) == nullptr) opened = Status::IOError(std::strerror(errno));
  if (!opened.IsOk()) {
    ConsoleText("Unable to open Log file: " + name + "\n");
    if (!opened.IsCorruption()) return Status::IOError(name, opened.Message());
    ConsoleText(name + " is not a regular file.\n");
    return Status::Failed();
  }
  fd.Release();  // the stream's now
  g_log.file = file;
  g_log.name = name;
  return Status::Ok();
}

bool LogFileIsOpen() {
  if (g_capture) return true;
  return g_log.file != nullptr && !g_log.failed;
}

bool LogWriteFailed() { return g_log.failed; }

void StopRunOnLogFailure(bool stop) { g_log.stopOnFailure = stop; }

int LogFileDescriptor() { return g_log.file ? ::fileno(g_log.file) : -1; }

void CloseLogFile() {
  if (g_log.file) std::fclose(g_log.file);
  g_log = LogFile{};
}

}  // namespace duvodu
