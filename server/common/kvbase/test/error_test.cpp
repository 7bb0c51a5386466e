#include "KVCOREError.h"
#include "KVCOREExit.h"
#include "KVCOREUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The fatal path waits for a key when standard input is a terminal: a run
// from a terminal reads /dev/null instead, as the test runs do.
const bool kInputFromNull = [] {
  if (isatty(STDIN_FILENO)) return std::freopen("/dev/null", "r", stdin) != nullptr;
  return true;
}();

// A temporary folder holding the error log, removed at the end of the test.
class ErrorLogFolder : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kvlogXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    KvSetErrorLogFile(dir.c_str(), "ERROR");
  }
  void TearDown() override {
    KvFreeErrorLogFile();
    std::remove(Path().c_str());
    rmdir(dir.c_str());
  }
  std::string Path() const { return dir + "/ERROR"; }
  std::string Log() const {
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The stack text: a line end, "Stack: " and the first frame, then one
// indented frame a line.
const std::string kStackPattern = "\nStack: [^\n]+\n(       [^\n]+\n)*";

// One entry: date to the minute, user, the report line, the stack, an empty line.
std::string EntryPattern(const std::string& user, const std::string& kind, const std::string& message) {
  return "DATE : [0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}:00\tUSER : " + user + "\t\n" + kind +
         " \\(1\\) : " + message + "\n" + kStackPattern + "\n\n";
}

void FatalFromExitCallback() { KvFatal("INNER %d", 2); }
void SaysBye() { std::fputs("callback ran\n", stderr); }
void Ignore(const char*, ...) {}

}  // namespace

TEST_F(ErrorLogFolder, WarningEntryLayout) {
  setenv("LOGNAME", "tester", 1);
  KvWarning("CHUNK:%d", -1);
  unsetenv("LOGNAME");
  KvWarning("%s", "second");
  std::string log = Log();
  EXPECT_TRUE(std::regex_match(
      log, std::regex(EntryPattern("tester", "WARNING", "CHUNK:-1") + EntryPattern("NONAME", "WARNING", "second"))))
      << log;
}

TEST_F(ErrorLogFolder, NoPathOrAnUnwritableFileLosesTheEntryOnly) {
  KvSetErrorLogFile("/nonexistent-folder", "ERROR");
  KvWarning("lost");
  KvFreeErrorLogFile();
  KvWarning("lost too");
  EXPECT_EQ(Log(), "");
}

TEST_F(ErrorLogFolder, FatalReportIsLoggedAndPrinted) {
  EXPECT_EXIT(KvFatal("CHKNUL"), ::testing::ExitedWithCode(1), "^\rSYS ERR : CHKNUL\n\nStack: (.|\n)*KvFatal\\(");
  std::string log = Log();
  EXPECT_TRUE(std::regex_match(log, std::regex(EntryPattern("[^\t]*", "SYS ERR", "CHKNUL")))) << log;
}

TEST(KvFatalDeathTest, TextHoldingConversionsIsPrintedAsIs) {
  EXPECT_EXIT(KvFatal("%s", "%s%n%d"), ::testing::ExitedWithCode(1), "SYS ERR : %s%n%d\n");
}

TEST(KvFatalDeathTest, NestedReportShowsItsDepth) {
  EXPECT_EXIT(
      {
        KvAtExit(FatalFromExitCallback, 1);
        KvFatal("OUTER");
      },
      ::testing::ExitedWithCode(1), "\rSYS ERR : OUTER\n(.|\n)*\rSYS ERR : \\(2\\) INNER 2\n");
}

TEST(KvFatalDeathTest, RunsTheExitCallbacksAndTheHook) {
  KvErrorHook hook = [](const char* format, const char*, int depth, va_list args) {
    std::fprintf(stderr, "hook %d: ", depth);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
  };
  EXPECT_EXIT(
      {
        KvSetErrorHook(hook);
        KvAtExit(SaysBye, 1);
        KvFatal("VECTRC L:%d LEN:%d", 5, 2);
      },
      ::testing::ExitedWithCode(1), "SYS ERR : VECTRC L:5 LEN:2\n(.|\n)*hook 1: VECTRC L:5 LEN:2\ncallback ran\n");
}

TEST(KvSetErrorHandler, NullRestoresTheDefault) {
  KvSetErrorHandler(Ignore);
  EXPECT_NE(KvGetErrorHandler(), &KvFatal);
  KvSetErrorHandler(nullptr);
  EXPECT_EQ(KvGetErrorHandler(), &KvFatal);
  EXPECT_EQ(KvGetWarningHandler(), &KvWarning);
}
