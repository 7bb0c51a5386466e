// The service control of the server programs.
#include <gtest/gtest.h>

#include "KVCORELogSink.h"
#include "KvServiceControl.h"
#include "TargetDatabase.h"

namespace {

class RecordingControl : public KvServiceControl {
 public:
  bool SetRestartOnFailure(const std::string& service, unsigned delay) override {
    *seen = service + "/" + std::to_string(delay);
    return true;
  }
  std::string* seen;
};

TEST(ServiceControl, BuiltInControlIsNotAvailable) {
  RecordingLogSink log;
  KvLogSink* previous = KvExchangeLogSink(&log);
  EXPECT_FALSE(SetServiceRestartOnFailure("kvsched"));
  KvExchangeLogSink(previous);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("kvsched"), std::string::npos);
}

TEST(ServiceControl, RestartAfterOneMinute) {
  std::string seen;
  auto control = std::make_unique<RecordingControl>();
  control->seen = &seen;
  KvSetServiceControl(std::move(control));
  EXPECT_TRUE(SetServiceRestartOnFailure("kvsched"));
  EXPECT_EQ(seen, "kvsched/60000");
  KvSetServiceControl(nullptr);
  EXPECT_FALSE(SetServiceRestartOnFailure("kvsched"));
}

}  // namespace
