#include "trv_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, std::string>> g_hooked;
void hook(int32_t code, const char* text) { g_hooked.emplace_back(code, text); }

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trv_reset_for_tests();
    g_hooked.clear();
  }
  void TearDown() override { trv_reset_for_tests(); }
};

TEST_F(StatusTest, DebugInterruptIsReportedAndLeavesStatusZero) {
  trv_set_error_hook(hook);
  EXPECT_EQ(trv_error(-916), 0);
  EXPECT_EQ(trv_status, 0);
  ASSERT_EQ(g_hooked.size(), 1u);
  EXPECT_EQ(g_hooked[0], std::make_pair(-916, std::string("debug check interrupt")));
}

TEST_F(StatusTest, OutcomeIsStoredWithoutReport) {
  trv_set_error_hook(hook);
  EXPECT_EQ(trv_error(6), 6);
  EXPECT_EQ(trv_status, 6);
  EXPECT_TRUE(g_hooked.empty());
}

TEST_F(StatusTest, HookGetsTextAndNothingIsPrinted) {
  trv_set_error_hook(hook);
  testing::internal::CaptureStderr();
  EXPECT_EQ(trv_error(-35), -35);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(g_hooked.size(), 1u);
  EXPECT_EQ(g_hooked[0].second, "database path or file name too long");
}

TEST_F(StatusTest, TextsAndLabels) {
  struct Case {
    int code;
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {-30, "", "USER error"},
      {-1, "database not opened", "USER error"},
      {-53, "Lock Manager Communication not initilized", "USER error"},
      {-54, "option is not implemented in this version", "USER error"},
      {-900, "no more space on file", "SYSTEM error"},
      {-910, "key file inconsistency", "SYSTEM error"},
      {-930, "", "SYSTEM error"},
      {-937, "error closing file", "SYSTEM error"},
      {-945, "Block-IO page sizes must be multiples of 512", "SYSTEM error"},
      {-925, "network communications error", "LMC error"},
      {-700, "", "SYSTEM error"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(trv_status_text(c.code), c.text) << c.code;
    EXPECT_STREQ(trv_status_label(c.code), c.label) << c.code;
  }
  trv_lock_comm(4);
  EXPECT_STREQ(trv_status_text(-925), "");
}

// Without a hook the report goes to standard error and, with no terminal on
// standard input, does not wait for a line.
TEST_F(StatusTest, ConsoleReportWithoutTerminalDoesNotWait) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(trv_error(-2), -2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n*** Torvel Data Manager USER error:  -2, invalid set\n"), std::string::npos) << err;
  EXPECT_NE(err.find("C errno = "), std::string::npos);
}

}  // namespace
