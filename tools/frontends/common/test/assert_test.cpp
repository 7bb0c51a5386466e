// Failed checks: the report text, the ignore list and the parser's checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KVCOREException.h"
#include "KVFRONTAssert.h"

namespace {

struct Report {
  std::string file;
  int line;
  std::string text;
};
// Global because the reporter is a plain function pointer and can carry no state of its own.
std::vector<Report> reports;
// What RecordReport returns; true puts the reported check on the ignore list.
bool answerIgnoreAlways = false;

// Returns instead of throwing, so the code under test goes on after a failed check and later
// failures are recorded too.
bool RecordReport(const char* file, int line, const char* text, bool abort) {
  EXPECT_FALSE(abort);
  reports.push_back({file, line, text});
  return answerIgnoreAlways;
}

class FrontAssert : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    KvSetAssertionReporter(RecordReport);
  }
  // Null brings KvReportError back, which the test without this fixture relies on.
  void TearDown() override { KvSetAssertionReporter(nullptr); }
};

TEST_F(FrontAssert, IgnoreAlwaysAndTheReportText) {
  // Longer than the 256 characters a report keeps, so the last step expects exactly 256.
  const std::string longExpression(300, 'e');
  struct Step {
    const char* expression;
    const char* file;
    int line;
    bool answer;  // the developer's "Ignore always ?"
    bool reported;
    std::string text;
  };
  const Step steps[] = {
      {"a != b", "x.cpp", 10, true, true, "Assertion failed: \"a != b\""},
      {"a != b", "x.cpp", 10, false, false, ""},  // ignored now
      {"a != b", "x.cpp", 11, false, true, "Assertion failed: \"a != b\""},
      {"a != b", "y.cpp", 10, false, true, "Assertion failed: \"a != b\""},
      {longExpression.c_str(), "x.cpp", 12, false, true, "Assertion failed: \"" + std::string(256, 'e') + "\""},
  };
  for (const Step& step : steps) {
    reports.clear();
    answerIgnoreAlways = step.answer;
    EXPECT_EQ(KvAssertionFailed(step.expression, step.file, step.line), 0);
    // ASSERT rather than EXPECT, since reports[0] is read below.
    ASSERT_EQ(reports.size(), step.reported ? 1u : 0u) << step.file << ":" << step.line;
    if (step.reported) {
      EXPECT_EQ(reports[0].text, step.text);
      EXPECT_EQ(reports[0].file, step.file);
      EXPECT_EQ(reports[0].line, step.line);
    }
  }
  EXPECT_TRUE(KvIsAssertionIgnored(10, "x.cpp"));
  EXPECT_FALSE(KvIsAssertionIgnored(10, "y.cpp"));
  // The list lasts as long as the process and has no way to be emptied, so the other tests answer
  // false to keep this count at one.
  ASSERT_EQ(KvIgnoredAssertions().size(), 1u);
}

// Each case lists the failures in the order of the checks. A tab for both delimiters fails twice,
// and the last case shows that a bad count does not hide the null array after it.
TEST_F(FrontAssert, ParserChecksInTheirOrder) {
  const char* argv[] = {"prog", "/a:b", nullptr};
  struct Case {
    int argc;
    const char* const* argv;
    char arg;
    char value;
    std::vector<std::string> failed;
  };
  const Case cases[] = {
      {2, argv, '/', ':', {}},
      {2, argv, ' ', ':', {"ArgDelimiter != ' '"}},
      {2, argv, '\t', '\t', {"ArgDelimiter != '\\t'", "ValueDelimiter != '\\t'"}},
      {2, argv, 0, 0, {"ArgDelimiter != 0", "ValueDelimiter != 0"}},
      {-1, nullptr, '/', ' ', {"ValueDelimiter != ' '", "ArgCount >= 0", "ArgValues != 0"}},
  };
  answerIgnoreAlways = false;
  for (const Case& c : cases) {
    reports.clear();
    KvFrontCommandLine line(c.argc, c.argv, c.arg, c.value);
    std::vector<std::string> failed;
    for (const Report& r : reports) {
      // Drops the 19 characters up to the opening quote and the closing one: "ArgCount >= 0" makes
      // a text of 33, of which 33 - 20 = 13 remain.
      failed.push_back(r.text.substr(19, r.text.size() - 20));  // inside the quotes
      EXPECT_EQ(r.file, "KVCORECommandLine.cpp");
    }
    EXPECT_EQ(failed, c.failed);
  }
  KvFrontCommandLine good(2, argv);
  EXPECT_EQ(good.GetString("a", ""), "b");
}

// A parser that splits its arguments once more, as a derived parser might.
class SplitAgain : public KvFrontCommandLine {
 public:
  using KvFrontCommandLine::KvFrontCommandLine;
  // SplitArguments is protected; this lets a test call it a second time.
  void Again() { SplitArguments(); }
};

TEST_F(FrontAssert, SplitChecksThatNoProgramNameIsStored) {
  const char* argv[] = {"prog", "/a:b", "plain", nullptr};
  answerIgnoreAlways = false;
  SplitAgain line(3, argv);
  // The constructor's own split passes the check, as AppName is still empty then.
  EXPECT_TRUE(reports.empty());
  line.Again();
  ASSERT_EQ(reports.size(), 1u);
  // Three quotes in a row: two belong to the checked expression, the third closes the report.
  EXPECT_EQ(reports[0].text, "Assertion failed: \"AppName == \"\"\"");
  EXPECT_EQ(reports[0].file, "KVCORECommandLine.h");
  // Parsing goes on after the report: the records are replaced, not repeated.
  EXPECT_EQ(line.AppName, "prog");
  // Two arguments after the program name give two options; a split that added to the old records
  // would give four.
  ASSERT_EQ(line.Options().size(), 2u);
  EXPECT_EQ(line.RawArguments(), (std::vector<std::string>{"/a:b", "plain"}));
  EXPECT_EQ(line.GetString("a", ""), "b");
}

// Uses no fixture, so no reporter is set and KvReportError itself answers.
TEST(FrontAssertUser, FailedCheckThrowsOutsideDeveloperMode) {
  // Takes the test out of developer mode, whatever environment it was started in.
  unsetenv("KVDEVENV");
  const char* argv[] = {"prog", nullptr};
  try {
    KvFrontCommandLine line(1, argv, ' ', ':');
    FAIL() << "no exception";
  } catch (const KvException& e) {
    EXPECT_STREQ(e.what(), "Assertion failed: \"ArgDelimiter != ' '\"");
  }
  // On a user's machine a second split ends the program the same way.
  const char* args[] = {"prog", "/x", nullptr};
  // Built with the default delimiters, outside the try block: the first split must not throw, only
  // the second.
  SplitAgain line(2, args);
  try {
    line.Again();
    FAIL() << "no exception";
  } catch (const KvException& e) {
    EXPECT_STREQ(e.what(), "Assertion failed: \"AppName == \"\"\"");
  }
}

}  // namespace
