// The fault translator, the floating-point traps and the log file are
// process-wide: these tests run in an executable of their own.

#include "KVCORECommandLine.h"
#include "KVCOREErrorReport.h"
#include "KVCOREException.h"
#include "KVCORELogSink.h"
#include "KVCORESignal.h"
#include "KVCOREString.h"

#include "KvCaptureSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder and removes it with its contents at the end of the scope. Tests that log
// into it call DropSink first, so the sink is gone before its file is.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // string literal.
    char dir[] = "/tmp/kverrXXXXXX";
    path_ = mkdtemp(dir);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Leaves the process without a sink for the next test.
void DropSink() { delete KvExchangeLogSink(nullptr); }

}  // namespace

// noipa keeps this function out of line and under its own name, which the stack text in the log is
// compared with. The other helpers with this attribute rely on it too.
__attribute__((noipa)) void RaiseInConversion() { throw KvException("old record 12 is damaged", true); }

// With the undefined-behaviour check on, the sanitizer would report the zero divisor itself before
// the processor faults.
__attribute__((noipa, no_sanitize("undefined"))) int DivideAtOnePlace(int a, int b) { return a / b; }

__attribute__((noipa, no_sanitize("undefined"))) int ReadThrough(int* p) { return *p; }

// Without noipa the compiler could work out the constant result, or drop the call whose result is
// unused, and no trap would occur.
__attribute__((noipa)) double FloatDivide(double a, double b) { return a / b; }

// A slash is added only if the folder is not empty and does not already end in a slash or
// backslash.
TEST(KvFileLogSink, JoinsDirectoryAndFileName) {
  const struct {
    const char *dir, *path;
  } cases[] = {{"", "TNERROR.LOG"}, {"d", "d/TNERROR.LOG"}, {"d/", "d/TNERROR.LOG"}, {"d\\", "d\\TNERROR.LOG"}};
  for (const auto& c : cases) EXPECT_EQ(KvFileLogSink::JoinPath(c.dir, "TNERROR.LOG"), c.path) << c.dir;
}

TEST(KvFileLogSink, UnopenableFileEndsTheProcess) {
  // The expected text is a regular expression matched against stderr, hence the escaped question
  // marks.
  EXPECT_EXIT(KvFileLogSink("/nonexistent/folder", "TNERROR.LOG"), ::testing::ExitedWithCode(1),
              "The file: /nonexistent/folder/TNERROR.LOG cannot be opened! Is the path valid\\? Is writing "
              "permissions allowed in the directory\\?");
}

TEST(KvInitErrorHandling, LoggedExceptionGoesToTheLogFile) {
  // KvInitErrorHandling keeps a sink that is already set, so one left by an earlier test would
  // stop the new log file from being used.
  DropSink();
  TempDir dir;
  {
    // The inner block closes this stream before the sink opens the file; its line must survive, as
    // new reports are appended.
    std::ofstream old(dir.Path() + "/TNERROR.LOG");
    old << "earlier text\n";
  }
  KvInitErrorHandling(dir.Path(), "TNERROR.LOG");
  try {
    RaiseInConversion();
  } catch (const KvException&) {
  }
  // The sink is still open here, so the report must have reached the file without waiting for the
  // sink to be closed.
  std::vector<std::string> lines = ReadLines(dir.Path() + "/TNERROR.LOG");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "earlier text");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(DATE: \d{4}/\d\d/\d\d \d\d:\d\d:\d\d(, USER: .*)?)")))
      << lines[2];
  EXPECT_EQ(lines[3], "Exception: old record 12 is damaged");
  EXPECT_EQ(lines[4], "Stack: RaiseInConversion()");
  // The second frame is the caller. A search for part of the name suffices, because the test
  // framework wraps it in a generated class.
  EXPECT_NE(lines[5].find("LoggedExceptionGoesToTheLogFile"), std::string::npos) << lines[5];
  DropSink();
}

TEST(KvInitErrorHandling, EmptyNameSetsNoSinkAndASecondCallKeepsTheFirst) {
  DropSink();
  TempDir dir;
  KvInitErrorHandling(dir.Path(), "");
  EXPECT_EQ(KvGetLogSink(), nullptr);
  KvInitErrorHandling(dir.Path(), "A.LOG");
  KvLogSink* first = KvGetLogSink();
  ASSERT_NE(first, nullptr);
  KvInitErrorHandling(dir.Path(), "B.LOG");
  EXPECT_EQ(KvGetLogSink(), first);
  KvLogLine("line");
  EXPECT_EQ(ReadLines(dir.Path() + "/A.LOG"), std::vector<std::string>{"line"});
  EXPECT_FALSE(fs::exists(dir.Path() + "/B.LOG"));
  DropSink();
}

TEST(ErrorBlock, HoldsUserDateTextPositionAndStack) {
  // The user in the block's first line comes from this variable, so a fixed value makes the line
  // predictable.
  setenv("LOGNAME", "planner", 1);
  std::ostringstream out;
  KvLogStackAndInfo("convert.cpp", 42, "no more ids", out, false);
  std::istringstream in(out.str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 5u) << out.str();
  EXPECT_EQ(lines[0], "");
  // The seconds are fixed at 00, while the DATE line of a logged exception shows real ones.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(USER : planner, DATE : \d{4}/\d\d/\d\d \d\d:\d\d:00)")))
      << lines[1];
  EXPECT_EQ(lines[2], "ERROR : no more ids");
  EXPECT_EQ(lines[3], "FILE : convert.cpp, LINE : 42");
  EXPECT_NE(lines[4].find("Stack: ErrorBlock_HoldsUserDateTextPositionAndStack_Test::TestBody()"), std::string::npos)
      << lines[4];

  std::ostringstream stackOnly;
  // With the last argument true, the position and text may be null, and the block is reduced to
  // the stack.
  KvLogStackAndInfo(nullptr, 0, nullptr, stackOnly, true);
  // rfind with start 0 can match at the beginning alone, which makes this a starts-with test.
  EXPECT_EQ(stackOnly.str().rfind("\nStack: ErrorBlock_HoldsUserDateTextPositionAndStack_Test::TestBody()", 0), 0u)
      << stackOnly.str();
  unsetenv("LOGNAME");
}

TEST(KvReportError, LogsTheBlockThenThrowsALoggedException) {
  KvCaptureSink sink;
  try {
    KvReportError("pool.cpp", 139, "Out of memory in pool", true);
    FAIL() << "no throw";
  } catch (const KvException& e) {
    EXPECT_STREQ(e.what(), "Out of memory in pool");
  }
  const std::string& text = sink.Text();
  std::size_t block = text.find("ERROR : Out of memory in pool\nFILE : pool.cpp, LINE : 139\n");
  std::size_t report = text.find("Exception: Out of memory in pool\n");
  ASSERT_NE(block, std::string::npos) << text;
  ASSERT_NE(report, std::string::npos) << text;
  // One call leaves two entries: the block with file and line, then the report of the exception it
  // throws.
  EXPECT_LT(block, report);
}

TEST(KvReportError, DeveloperDaemonRunReturnsOrExits) {
  // The mode is read once per process: each case runs in a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A non-fatal report returns false in this mode, giving 4; a result of true would give 5.
  EXPECT_EXIT(
      {
        setenv("KVDEVENV", "1", 1);
        setenv("TDAEMON", "1", 1);
        std::exit(KvReportError("f.cpp", 1, "check", false) ? 5 : 4);
      },
      ::testing::ExitedWithCode(4), "");
  // A fatal report ends the process itself with code 1, so the exit with 9 is not reached.
  EXPECT_EXIT(
      {
        setenv("KVDEVENV", "1", 1);
        setenv("TDAEMON", "1", 1);
        KvReportError("f.cpp", 1, "fatal", true);
        std::exit(9);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(KvSignalTranslator, IntegerDivisionByZeroTwiceIsCaughtTwiceAndLoggedOnce) {
  KvInstallSignalTranslator();
  KvCaptureSink sink;
  int caught = 0;
  // The second round matters: leaving a signal handler by an exception skips the return that
  // restores the signal mask, and a fault whose signal is still blocked ends the process. Both
  // faults come from the same division, so the log gets a single report.
  for (int i = 0; i < 2; ++i) {
    try {
      DivideAtOnePlace(1, 0);
    } catch (const KvSignalException& e) {
      EXPECT_STREQ(e.what(), "INTEGER DIVIDE BY ZERO");
      EXPECT_EQ(e.GetCode(), 0xC0000094u);
      ++caught;
    }
  }
  EXPECT_EQ(caught, 2);
  EXPECT_EQ(Count(sink.Text(), "Exception: INTEGER DIVIDE BY ZERO\n"), 1) << sink.Text();
  EXPECT_NE(sink.Text().find("Stack: DivideAtOnePlace(int, int)\n"), std::string::npos) << sink.Text();
}

TEST(KvSignalTranslator, NullReadIsAnAccessViolation) {
  KvInstallSignalTranslator();
  KvCaptureSink sink;
  // The pointer itself is volatile, so the compiler cannot see that it is null and act on that.
  int* volatile nowhere = nullptr;
  try {
    ReadThrough(nowhere);
    FAIL() << "no fault";
  } catch (const KvSignalException& e) {
    EXPECT_STREQ(e.what(), "ACCESS VIOLATION");
    // The stack starts at the function that faulted, with no frames of the signal handling above
    // it.
    EXPECT_EQ(e.StackText().rfind("Stack: ReadThrough(int*)\n", 0), 0u) << e.StackText();
  }
  EXPECT_EQ(Count(sink.Text(), "Exception: ACCESS VIOLATION\n"), 1);
}

TEST(KvSignalTranslator, FloatingDivisionByZeroTrapsEveryTime) {
  KvInstallSignalTranslator();
  KvCaptureSink sink;
  int caught = 0;
  // A second division shows that the trap is still enabled after the first was caught.
  for (int i = 0; i < 2; ++i) {
    try {
      FloatDivide(1.0, 0.0);
    } catch (const KvSignalException& e) {
      EXPECT_STREQ(e.what(), "FLOAT DIVIDE BY ZERO");
      ++caught;
    }
  }
  EXPECT_EQ(caught, 2);
}

TEST(KvSignalTranslator, NumericConversionsDoNotTrap) {
  // With traps on, 1e999 would overflow and 1e-400 underflow inside the conversion. The
  // conversions must give a huge value and 0 instead, also when the number comes from a
  // command-line option.
  KvInstallSignalTranslator();
  EXPECT_NO_THROW({
    double big = KvAtof("1e999");
    double tiny = KvStrToD("1e-400", nullptr);
    EXPECT_GT(big, 1e308);
    EXPECT_EQ(tiny, 0.0);
  });
  const char* argv[] = {"p", "/F:1e999"};
  KvCommandLine cl(2, argv);
  EXPECT_NO_THROW(EXPECT_GT(cl.GetDouble("F", 0), 1e308));
  // The traps are back afterwards.
  EXPECT_THROW(FloatDivide(1.0, 0.0), KvSignalException);
}

// Being volatile, the limit is read at each call, so the compiler cannot reason about where the
// recursion ends. At 512 bytes or more per frame, 2^30 calls would need over 512 GiB.
volatile int deeperThanAnyStack = 1 << 30;

__attribute__((noipa)) int RecurseForever(int n) {
  if (n > deeperThanAnyStack) return 0;
  // The volatile array forces real stack use in each frame.
  volatile char room[512];
  room[0] = static_cast<char>(n);
  // Adding after the call keeps it from becoming a tail call, which would run as a loop in
  // constant stack space.
  return RecurseForever(n + 1) + room[0];
}

// Unlike the other faults, this one is not turned into an exception to catch: the report goes to
// stderr and the process exits with 1.
TEST(KvSignalTranslator, StackOverflowIsReportedAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        KvInstallSignalTranslator();
        RecurseForever(0);
      },
      ::testing::ExitedWithCode(1), "Exception: STACK OVERFLOW");
}
