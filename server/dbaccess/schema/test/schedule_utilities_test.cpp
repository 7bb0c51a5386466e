// Schedule times, the start-up banner and the command line's database.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KVCORECommandLine.h"
#include "KVCOREVersion.h"
#include "KvDbUtilities.h"

namespace {

KvDateTime At(const char* text) {
  KvDateTime t;
  t.Parse(text);
  return t;
}

TEST(ScheduleTime, TextForms) {
  const KvDateTime now = At("2026/12/16 10:37:45");
  struct Case {
    const char* text;
    const char* expected;  // nullptr: the value 0
  } cases[] = {
      {"", nullptr},
      {"+2", "2026/12/18 10:37:00"},
      {"+0", "2026/12/16 10:37:00"},
      {"+1,6:30", "2026/12/17 06:30:00"},
      {"+0,0:0", "2026/12/16 00:00:00"},
      {"+1,6", "2026/12/16 10:37:00"},
      {"+", "2026/12/16 10:37:00"},
      {"05/01/2027 08:15", "2027/01/05 08:15:00"},
      {"31/12/1999 23:59", "1999/12/31 23:59:00"},
      {"tomorrow", nullptr},
      {"32/01/2027 08:15", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KvDateTime got = ParseScheduleTime(c.text, now);
    if (c.expected)
      EXPECT_STREQ(got.AsString(), c.expected);
    else
      EXPECT_EQ(got.Value(), 0);
  }
}

TEST(ScheduleTime, StrictFormRaisesOnTextThatIsNoTime) {
  const KvDateTime now = At("2026/12/16 10:37:45");
  EXPECT_STREQ(ParseScheduleTimeStrict("+1,6:30", now).AsString(), "2026/12/17 06:30:00");
  EXPECT_EQ(ParseScheduleTimeStrict("", now).Value(), 0);
  EXPECT_THROW(ParseScheduleTimeStrict("tomorrow", now), KvException);
  EXPECT_THROW(ParseScheduleTimeStrict("30/02/2027 08:15", now), KvException);
}

TEST(ScheduleTime, TimeMinusDuration) {
  EXPECT_STREQ(TimeMinusDuration(At("2026/12/16 00:10:00"), KvDuration(86400 + 900)).AsString(), "2026/12/14 23:55:00");
}

TEST(Banner, FramesTheTitleWithDashes) {
  std::ostringstream out;
  PrintBanner(out, "tdd", "/etc/kv/config.xml");
  const std::string title = std::string(" Quillon Vudurorir/tdd ") + KvProjectVersion() + " ";
  const std::string line(title.size(), '-');
  EXPECT_EQ(out.str(), line + "\n" + title + "\n" + line + "\n\nConfiguration file:\n/etc/kv/config.xml\n\n");
}

TEST(CommandLine, DatabaseFallsBackToUser) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"prog /DB:plant /USER:sched", "plant"},
      {"prog /USER:sched", "sched"},
      {"prog /DB: /USER:sched", "sched"},
      {"prog", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KvCommandLine commandLine{std::string(c.text)};
    EXPECT_EQ(CommandLineDatabase(commandLine), c.expected);
  }
}

}  // namespace
