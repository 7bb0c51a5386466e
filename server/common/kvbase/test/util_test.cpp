#include "KVCOREAlloc.h"
#include "KVCOREUtil.h"
#include "ReportRecorder.h"

#include <gtest/gtest.h>

#include <string>

TEST(KvRounding, TruncateAndCeilTolerant) {
  EXPECT_EQ(KvTruncate(-2.7), -2.0);
  EXPECT_EQ(KvTruncate(2.7), 2.0);
  struct Case {
    double x;
    int digits;
    double want;
  } cases[] = {
      {2.0000001, 3, 2.0}, {2.3, 3, 3.0}, {2.0, 3, 2.0}, {2.0011, 3, 3.0}, {-1.5, 3, -1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(KvCeilTolerant(c.x, c.digits), c.want) << c.x;
  EXPECT_EQ(KvGetTolerance(), 0.00001);
}

TEST(KvStrAppend, StartsAndGrowsHeapTexts) {
  char* t = KvStrAppend(nullptr, "ab");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "ab");
  EXPECT_EQ(KvStrAppend(t, nullptr), t);
  t = KvStrAppend(t, "cd");
  EXPECT_STREQ(t, "abcd");
  KvFree(t);
  EXPECT_EQ(KvStrDup(nullptr), nullptr);
}

TEST(KvTrim, InPlace) {
  struct Case {
    const char* in;
    int side;
    const char* want;
  } cases[] = {
      {"xxabxx", 0, "abxx"}, {"xxabxx", 1, "xxab"}, {"xxabxx", 2, "ab"}, {"xxxx", 2, ""}, {"", 2, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_STREQ(KvTrimChar(s.data(), 'x', c.side), c.want) << c.in << " " << c.side;
  }
  std::string a = "  a b  ";
  EXPECT_STREQ(KvTrimRight(a.data()), "  a b");
  EXPECT_STREQ(KvTrimLeft(a.data()), "a b");
  std::string b = "   ";
  EXPECT_STREQ(KvTrim(b.data()), "");
}

TEST(KvFileOpen, FailureIsReportedOnlyWhenAsked) {
  std::FILE* f = reinterpret_cast<std::FILE*>(1);
  EXPECT_FALSE(KvFileOpen("/nonexistent-folder/x", "r", false, &f));
  EXPECT_EQ(f, nullptr);
  ReportRecorder rec;
  EXPECT_FALSE(KvFileOpen("/nonexistent-folder/x", "r", true, &f));
  EXPECT_FALSE(KvFileOpen("/dev/null", "rrrrrrrrrrrr", true, &f));  // above 11 characters
  EXPECT_EQ(rec.Reports(),
            (std::vector<std::string>{"OPEN : /nonexistent-folder/x r", "OPEN : /dev/null rrrrrrrrrrrr"}));
  ASSERT_TRUE(KvFileOpen("/dev/null", "r", true, &f));
  KvFileClose(&f);
  EXPECT_EQ(f, nullptr);
  KvFileClose(&f);
}
