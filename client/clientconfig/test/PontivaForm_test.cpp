// The form's handlers with a controller double: no display is opened.
#include <gtest/gtest.h>

#include <stdexcept>

#include "PontivaError.h"
#include "PontivaForm.h"

namespace {

// Stands in for the real controller: each call answers from fields and keeps its argument, so a
// test can see what the form passed on. Configure throws before it records, so configured keeps
// its old value on a failure.
struct Double : PontivaController {
  std::vector<std::string> computers{"alpha", "srv01"};
  // Not empty, because an empty computer name is itself a query that a test looks for.
  std::string lastShareQuery = "<none>";
  std::string configured;
  bool throwOnConfigure = false;
  std::vector<std::string> Computers() override { return computers; }
  std::vector<std::string> Shares(const std::string& computer) override {
    lastShareQuery = computer;
    // The last name carries the query: asking for "typed" gives "typed-share".
    return {"a_b", "x&y", "s/t", computer + "-share"};
  }
  void Configure(const std::string& computer, const std::string& share) override {
    if (throwOnConfigure) throw std::runtime_error("disk full");
    configured = computer + "|" + share;
  }
};

struct FormTest : ::testing::Test {
  Double controller;
  std::vector<std::string> alerts;
  // Declared last, so that the controller and the alert list exist before the form and outlive it.
  PontivaForm form{controller, [this](const std::string& text) { alerts.push_back(text); }};
};

TEST_F(FormTest, ListsAreRebuiltEachTimeTheyOpen) {
  EXPECT_EQ(form.OpenComputerList(), controller.computers);
  controller.computers = {"beta"};
  EXPECT_EQ(form.OpenComputerList(), std::vector<std::string>{"beta"});
  form.SetComputer("typed");
  EXPECT_EQ(form.OpenShareList(), (std::vector<std::string>{"a_b", "x&y", "s/t", "typed-share"}));
  form.SetComputer("");
  form.OpenShareList();
  EXPECT_EQ(controller.lastShareQuery, "");
}

TEST_F(FormTest, OkFailuresBecomeAlertsAndTheDialogStays) {
  form.PressOk();
  EXPECT_EQ(alerts, std::vector<std::string>{kNoShareName});
  EXPECT_EQ(controller.configured, "");
  controller.throwOnConfigure = true;
  form.SetShare("Sched");
  form.PressOk();
  EXPECT_EQ(alerts.back(), "disk full");
  EXPECT_FALSE(form.Done());
  controller.throwOnConfigure = false;
  // The share "Sched" is still held from the failed attempt, so only the computer is set before
  // the retry.
  form.SetComputer("srv01");
  form.PressOk();
  EXPECT_EQ(controller.configured, "srv01|Sched");
  EXPECT_TRUE(form.Done());
}
}  // namespace
