/*
 * Checks the conversion between time_t values and base seconds, a 32-bit count in which 1 is the
 * start of 1986 and 0 means no time. Expected instants are built from local wall-clock fields, so
 * the same figures must come out in whatever zone the tests run.
 */
#include "KVCOREBaseTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>

// These run under TZ=UTC and TZ=Europe/Paris as well (see variants.cmake):
// base seconds must give the same wall-clock fields in every zone.

namespace {

std::time_t LocalInstant(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime decide whether summer time applies on that date.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

TEST(KvBaseSeconds, OneIsTheStartOf1986) {
  EXPECT_STREQ(KvBaseSecondsText(1), "1986.01.01 00:00:00");
  EXPECT_STREQ(KvBaseSecondsText(61), "1986.01.01 00:01:00");
  EXPECT_STREQ(KvBaseSecondsText(0), "");
  std::tm zero = KvBaseSecondsToTm(0);
  EXPECT_EQ(zero.tm_year, 0);
  // Day 0 occurs in no real date, so the zeroed fields cannot be taken for a time.
  EXPECT_EQ(zero.tm_mday, 0);
}

TEST(KvBaseSeconds, WallClockFieldsSurviveTheRoundTripInSummerAndWinter) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* text;
  } cases[] = {
      {2007, 7, 1, 14, 11, 0, "2007.07.01 14:11:00"},
      {2007, 1, 15, 9, 30, 5, "2007.01.15 09:30:05"},
      {1986, 1, 1, 0, 0, 0, "1986.01.01 00:00:00"},
      {2037, 12, 31, 23, 59, 59, "2037.12.31 23:59:59"},
  };
  for (const Case& c : cases) {
    std::int32_t v = KvBaseSecondsOf(LocalInstant(c.y, c.mo, c.d, c.h, c.mi, c.s));
    EXPECT_STREQ(KvBaseSecondsText(v), c.text);
    std::tm f = KvBaseSecondsToTm(v);
    EXPECT_EQ(f.tm_hour, c.h) << c.text;
    EXPECT_EQ(f.tm_mon, c.mo - 1) << c.text;
  }
}

TEST(KvBaseSeconds, CountsWallClockSecondsWithoutZoneArithmetic) {
  // 1986-01-01 to 2007-07-01 14:11:00 on the wall clock, whatever the zone.
  std::int32_t v = KvBaseSecondsOf(LocalInstant(2007, 7, 1, 14, 11, 0));
  std::tm wall{};
  wall.tm_year = 107;
  wall.tm_mon = 6;
  wall.tm_mday = 1;
  wall.tm_hour = 14;
  wall.tm_min = 11;
  std::tm start{};
  start.tm_year = 86;
  start.tm_mday = 1;
  // Reading both sets of fields as UTC makes their difference independent of the zone. The 1 is
  // added because the start itself counts as second 1.
  EXPECT_EQ(v, timegm(&wall) - timegm(&start) + 1);
  EXPECT_EQ(KvGetBaseTime(), timegm(&start) - 1);
}

TEST(KvCurrentBaseSeconds, NotExactIsTheStartOfTheMinute) {
  std::int32_t rough = KvCurrentBaseSeconds(false);
  std::int32_t exact = KvCurrentBaseSeconds(true);
  // A full minute leaves remainder 1, not 0, since counting starts at 1.
  EXPECT_EQ(rough % 60, 1);
  EXPECT_GE(exact - rough, 0);
  // If the minute turns between the two calls the gap can reach 60 + 59 = 119.
  EXPECT_LT(exact - rough, 120);
}

TEST(KvBaseSecondsText, SixRotatingBuffers) {
  std::set<const char*> seen;
  const char* first = KvBaseSecondsText(1);
  seen.insert(first);
  for (int i = 2; i <= 6; ++i) seen.insert(KvBaseSecondsText(i));
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_STREQ(first, "1986.01.01 00:00:00");  // still valid after five more calls
  // The seventh call comes round to the first buffer, so a returned text lasts through five
  // further calls.
  EXPECT_EQ(KvBaseSecondsText(7), first);
}
