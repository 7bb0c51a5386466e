/*
 * Routes the conversion's messages to the console, the log file or both, and turns the command
 * line into options. Each route looks at g_capture first, so a live ScopedOutputCapture collects
 * the text in place of stdout and the log. A progress line stays open between OpenProgressLine and
 * CloseProgressLine; messages printed meanwhile through ConsoleText mark it interrupted, and the
 * next update or the close shows it again.
 */
#include "ConversionLog.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

#include "KVCORECommandLine.h"

// Holds the default until ParseOptions has accepted a size; the usage text shows the value it has
// at that moment.
int32_t BatchSize = 1000;

namespace {

// Built at first use, so logging does not depend on the order in which static objects are
// initialised.
std::ofstream& LogStream() {
  static std::ofstream stream;
  return stream;
}

ScopedOutputCapture* g_capture = nullptr;

void CaptureLog(const std::string& text);

// Formats without a length limit: measure, then format.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // Formatting uses up a va_list, so the copy serves for measuring and args stays fresh for the
  // second pass.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // One byte more for the terminating null that vsnprintf writes, cut off again below. A text of
  // 511 characters still fits the small buffer; one of 512 comes here.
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
  std::ofstream& log = LogStream();
  // Without a usable log file the text is dropped silently; the console is not affected.
  if (!log.is_open() || !log.good()) return;
  log.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (flush) log.flush();
}

}  // namespace

struct ConversionOutputAccess {
  static void Console(ScopedOutputCapture& c, const std::string& text) { c.console_.append(text); }
  static void Log(ScopedOutputCapture& c, const std::string& text) { c.log_.append(text); }
};

namespace {
void CaptureLog(const std::string& text) { ConversionOutputAccess::Log(*g_capture, text); }
}  // namespace

// The newest capture takes the output; ending an older one leaves the newer in place.
ScopedOutputCapture::ScopedOutputCapture() { g_capture = this; }
ScopedOutputCapture::~ScopedOutputCapture() {
  if (g_capture == this) g_capture = nullptr;
}

ConversionOptions& Options() {
  static ConversionOptions options;
  return options;
}

// On failure BatchSize keeps its old value, but Options() already holds the new ones, the refused
// size included. error may be null.
bool ParseOptions(const KvCommandLine& commandLine, std::string* error) {
  ConversionOptions& o = Options();
  o.autoCommit = !commandLine.Has("NOAUTOCOMMIT");
  o.batchSize = commandLine.GetInt("batchsize", 1000);
  o.resume = commandLine.Has("RESUME");
  o.sysFile = commandLine.GetString("sys", "");
  o.logFile = commandLine.GetString("log", "");
  o.sysOnly = commandLine.Has("SYSONLY");
  if (o.batchSize < 1) {
    if (error)
      *error = "Invalid batch size (" + commandLine.GetString("batchsize", "") +
               "): /BATCHSIZE: needs a number of 1 or more.\n";
    return false;
  }
  BatchSize = o.batchSize;
  return true;
}

void PrintUsage() {
  const std::string lines[] = {
      "USAGE : <Executable Name> <Network Database Schema> <system parameters file> [Options]",
      "Option list:",
      " <Ulv IV - Schema version>          - Ulvar IV DB Schema file.",
      " /SYS:<Ulv IV - System Params>      - Ulvar IV ulvar.sys.",
      " /DSN:<datasource name>             - The Data Source Name.",
      " /USER:<user name>                  - The Database User Name.",
      " /PSW:<user password>               - The Database User Passwork.",
      " /DB:<Database Name>                - The Database to Log On (SQLServer only).",
      " /BATCHSIZE:<batch size>            - Batch size for database batching. [" + std::to_string(BatchSize) + "]",
      " /NOAUTOCOMMIT                      - Autocommit of SQL requests.",
      " /RESUME                            - Resuming of revise procedure after crash.",
      " /DBTYPE:<ORACLE/SQLSERVER>         - Output database type. [ORACLE]",
      " /SYSONLY                           - Duvodu only the Ulvar IV ulvar.sys ",
      "                                      given with the /SYS: parameter.",
  };
  for (const std::string& line : lines) ConsoleText(line + "\n");
}

namespace {

void WriteConsole(const std::string& text, bool flush) {
  if (g_capture) {
    ConversionOutputAccess::Console(*g_capture, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A null stream flushes all open C output streams, not just stdout.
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

// Starts a new line unless the last message ended its own, so no blank line appears between the
// two.
void ShowProgressLineAgain() {
  WriteConsole((g_progressLine.atLineStart ? "" : "\n") + g_progressLine.text, true);
  g_progressLine.interrupted = false;
}

}  // namespace

void ConsoleText(const std::string& text, bool flush) {
  if (!g_progressLine.text.empty() && !text.empty()) {
    // Only the first message after the progress line needs this break, and not if it brings its
    // own. "Note\n" printed during "Processing X (  5%)" thus gets a line to itself, and later
    // messages simply follow it.
    if (!g_progressLine.interrupted && text.front() != '\n') WriteConsole("\n", false);
    g_progressLine.interrupted = true;
    g_progressLine.atLineStart = text.back() == '\n';
  }
  WriteConsole(text, flush);
}

void OpenProgressLine(const std::string& text) {
  g_progressLine = ProgressLine{};
  // Written directly: through ConsoleText an earlier state could mark the line as interrupted by
  // itself.
  WriteConsole(text, true);
  g_progressLine.text = text;
}

// line is the full text as it should now stand, change only what turns the shown text into it.
// Both must describe the same state, since an interrupted line is rebuilt from line alone.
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
  // Brings the line back so that a summary printed next continues it; no line break is added here.
  if (g_progressLine.interrupted) ShowProgressLineAgain();
  g_progressLine = ProgressLine{};
}

void LogText(const std::string& text) {
  // The console comes first and is flushed once, by the call below; the log is then flushed too,
  // so the message does not wait in this process's buffers.
  ConsoleText(text, false);
  std::fflush(nullptr);
  ToLog(text, true);
}

// Not flushed, so the text may stay buffered until the next LogText or the closing of the log.
void LogFileOnlyText(const std::string& text) { ToLog(text, false); }

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  LogText(text);
}

void LogFileOnly(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  LogFileOnlyText(text);
}

// Closes a log already open, then appends, so text from earlier runs is kept. A failure is told on
// the console only, as there is no log to take it.
bool OpenLogFile(const std::string& name) {
  std::ofstream& log = LogStream();
  if (log.is_open()) log.close();
  log.clear();
  log.open(name, std::ios::out | std::ios::app | std::ios::binary);
  if (!log.good()) {
    ConsoleText("Unable to open Log file: " + name + "\n");
    return false;
  }
  return true;
}

bool LogFileIsOpen() {
  // A capture stands in for the log file, so logging counts as available.
  if (g_capture) return true;
  const std::ofstream& log = LogStream();
  return log.is_open() && log.good();
}

void CloseLogFile() {
  std::ofstream& log = LogStream();
  if (log.is_open()) log.close();
  log.clear();
}
