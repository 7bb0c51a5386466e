// Registered twice with CTest, under TZ=UTC and TZ=Europe/Paris: a KvDateTime
// holds wall-clock fields and must read the same in every zone.

#include "KVCOREDate.h"

#include "KvCaptureSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

const char* const kFormat = "%Y/%m/%d %H:%M:%S";

// An unset TZ gives an empty text, which matches neither zone name, so the wall-clock test is
// skipped.
std::string Zone() {
  const char* tz = std::getenv("TZ");
  return tz ? tz : "";
}

}  // namespace

TEST(KvDateTime, AsString) {
  // Valid values run from 0 to 2147397247, which is 2^31 - 1 less one day (86400 seconds). One
  // step outside either end gives an empty text instead of an exception.
  const struct {
    KvSeconds value;
    const char* format;
    const char* text;
  } cases[] = {
      {-1, kFormat, ""},
      {0, kFormat, "1970/01/01 00:00:00"},
      {1151748000, kFormat, "2006/07/01 10:00:00"},
      {2147397247, kFormat, "2038/01/18 03:14:07"},
      {2147397248, kFormat, ""},
      {1151748000, "%d.%m.%y", "01.07.06"},
  };
  for (const auto& c : cases) EXPECT_STREQ(KvDateTime(c.value).AsString(c.format), c.text) << c.value;
}

// Texts live in a rotation of 30 buffers. The first call takes one, the loop takes the other 29,
// and the next text overwrites the first. A caller must copy a text it wants to keep past 29 more
// calls.
TEST(KvDateTime, TheThirtyFirstTextReusesTheFirstBuffer) {
  const char* first = KvDateTime(0).AsString();
  for (int i = 0; i < 29; ++i) EXPECT_NE(KvDateTime(86400).AsString(), first);
  EXPECT_STREQ(first, "1970/01/01 00:00:00");
  EXPECT_EQ(KvFormatElapsed(1.0), first);  // the elapsed texts share the rotation
  EXPECT_STREQ(first, "00:00:01");
}

TEST(KvDateTime, CurrentTimeIsTheWallClock) {
  // 2006-07-01 09:00:00 UTC; Paris is on summer time (UTC+2) then.
  const std::time_t instant = 1151744400;
  std::string expected;
  if (Zone() == "UTC")
    expected = "2006/07/01 09:00:00";
  else if (Zone() == "Europe/Paris")
    expected = "2006/07/01 11:00:00";
  else
    GTEST_SKIP() << "run under TZ=UTC or TZ=Europe/Paris";
  // FromCalendarTime shifts a real instant into the local zone, so the same number gives 09:00
  // under UTC and 11:00 under Paris.
  EXPECT_EQ(KvDateTime::FromCalendarTime(instant).AsString(), expected);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  KvDateTime n = KvDateTime::Now();
  std::time_t t = n.Value();
  std::tm read{};
  // The value counts wall-clock fields as if they were UTC, so gmtime_r reads them back without a
  // second zone shift. Using localtime_r here would add the offset twice.
  gmtime_r(&t, &read);
  EXPECT_EQ(read.tm_hour, local.tm_hour);
  EXPECT_EQ(read.tm_mday, local.tm_mday);
}

TEST(KvDateTime, Parse) {
  // With checkDay set, an impossible day throws and the message is the input itself, leading
  // blanks included. Without it the day rolls over: 30 February 2006 is two days past the 28th, so
  // 2 March. A date outside the range reports the nearest limit instead of the input. The two
  // format messages differ by a blank before the exclamation mark, and an empty or blank text is
  // no error but gives 0.
  const struct {
    const char* text;
    const char* format;
    bool checkDay;
    const char* result;  // AsString of the value, or the exception's message
    bool throws;
  } cases[] = {
      {"2006/07/01 10:00:00", kFormat, true, "2006/07/01 10:00:00", false},
      {"  2006/02/30 10:00:00", kFormat, true, "  2006/02/30 10:00:00", true},
      {"  2006/02/30 10:00:00", kFormat, false, "2006/03/02 10:00:00", false},
      {"2006/04/31 00:00:00", kFormat, true, "2006/04/31 00:00:00", true},
      {"2004/02/29 12:00:00", kFormat, true, "2004/02/29 12:00:00", false},
      {"2005/02/29 12:00:00", kFormat, true, "2005/02/29 12:00:00", true},
      // Inside the spring-forward gap and the autumn overlap of Paris: wall
      // clock fields, read back unchanged.
      {"2006/03/26 02:30:00", kFormat, true, "2006/03/26 02:30:00", false},
      {"2006/10/29 02:30:00", kFormat, true, "2006/10/29 02:30:00", false},
      {"01.07.06", "%d.%m.%y", true, "2006/07/01 00:00:00", false},
      {"2006/13/01 00:00:00", kFormat, true, "2006/13/01 00:00:00", true},
      {"2006/01/01 24:00:00", kFormat, true, "2006/01/01 24:00:00", true},
      {"1969/12/31 23:59:59", kFormat, true, "1970/01/01 00:00:00", true},
      {"2040/01/01 00:00:00", kFormat, true, "2038/01/18 03:14:07", true},
      {"2006/07/01", kFormat, true, "Invalid date format!", true},
      {"2006-07-01", "%Y-%j", true, "Invalid date format !", true},
      {"1 2 3 4 5 6 7", "%d %d %d %d %d %d %d", true, "Invalid date format!", true},
      {"", kFormat, true, "1970/01/01 00:00:00", false},
      {"   ", kFormat, true, "1970/01/01 00:00:00", false},
  };
  for (const auto& c : cases) {
    // Starts away from zero, so that the blank texts show Parse really stores 0 and does not just
    // leave the old value.
    KvDateTime t(12345);
    try {
      t.Parse(c.text, c.format, c.checkDay);
      // Reached only when Parse returned, so a case that should throw but does not fails here.
      EXPECT_FALSE(c.throws) << c.text;
      EXPECT_STREQ(t.AsString(), c.result) << c.text;
    } catch (const KvDateException& e) {
      EXPECT_TRUE(c.throws) << c.text;
      EXPECT_STREQ(e.what(), c.result) << c.text;
    }
  }
  KvDateTime none(5);
  none.Parse(nullptr);
  EXPECT_EQ(none.Value(), 0);
}

// A refused date reaches the log sink exactly once, even though the caller also catches the
// exception.
TEST(KvDateTime, ParseErrorsAreLogged) {
  KvCaptureSink sink;
  KvDateTime t;
  EXPECT_THROW(t.Parse("2006/02/30 10:00:00"), KvDateException);
  EXPECT_EQ(sink.Reports(), 1);
  EXPECT_NE(sink.Text().find("Exception: 2006/02/30 10:00:00\n"), std::string::npos);
}

TEST(KvDateTime, ALongFormatIsRefused) {
  std::string format(60, 'x');
  std::tm tm{};
  try {
    KvScanTime("x", format.c_str(), &tm);
    FAIL() << "no throw";
  } catch (const KvDateException& e) {
    EXPECT_STREQ(e.what(), "Invalid date format!");
  }
}

// tm_year counts from 1900. Numbers below 70 move to the next century (69 becomes 169, the year
// 2069), 70 and 137 are kept as they are, and a full year loses 1900, so 2006 becomes 106.
TEST(KvScanTime, TwoDigitYearsAndUnnamedFields) {
  const struct {
    const char* text;
    int year;
  } cases[] = {{"69", 169}, {"70", 70}, {"0", 100}, {"2006", 106}, {"137", 137}};
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_hour = 7;
    KvScanTime(c.text, "%y", &tm);
    EXPECT_EQ(tm.tm_year, c.year) << c.text;
    EXPECT_EQ(tm.tm_hour, 7);  // not named: kept
  }
  // A null text returns without an exception and leaves the structure alone.
  std::tm untouched{};
  KvScanTime(nullptr, "%y", &untouched);
  EXPECT_EQ(untouched.tm_year, 0);
}

TEST(KvDateTime, ArithmeticStopsAtTheLimits) {
  KvDateTime max(KvDateTime::Max);
  // A refused step must leave the object as it was, which the next line checks.
  EXPECT_THROW(max += 1, KvDateException);
  EXPECT_EQ(max.Value(), KvDateTime::Max);
  try {
    max += 1;
  } catch (const KvDateException& e) {
    // The exception carries the limit that was hit, both as its text and as its value.
    EXPECT_STREQ(e.what(), "2038/01/18 03:14:07");
    EXPECT_EQ(e.Value().Value(), KvDateTime::Max);
  }

  KvDateTime t(1000);
  t += -5;
  EXPECT_EQ(t.Value(), 995);
  t -= -5;
  EXPECT_EQ(t.Value(), 1000);
  t -= 1000;
  EXPECT_EQ(t.Value(), 0);
  EXPECT_THROW(t -= 1, KvDateException);
  EXPECT_EQ(t.Value(), 0);
  // INT32_MIN has no positive counterpart in 32 bits, so turning this addition into a subtraction
  // by negating it would overflow. The sum lies far below 0 and has to throw.
  EXPECT_THROW(t += INT32_MIN, KvDateException);
  EXPECT_EQ((KvDateTime(10) + KvDuration(5)).Value(), 15);
  EXPECT_LT(KvDateTime(1), KvDateTime(2));
}

TEST(KvDateException, FromTextHoldsTheMinimumDate) {
  KvDateException e(std::string("bad date"));
  EXPECT_STREQ(e.what(), "bad date");
  EXPECT_EQ(e.Value().Value(), 0);
  EXPECT_STREQ(e.Value().AsString(), "1970/01/01 00:00:00");
}

TEST(KvFormatElapsed, Texts) {
  // The day part appears only when it is not zero, with "days" even for one, and a minus sign
  // stands once at the front. For example, 90061 is 86400 + 3600 + 60 + 1, giving one day and
  // 01:01:01. A fraction is printed without trailing zeros.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {3725.5, "01:02:05.5"},
      {90061, "1 days, 01:01:01"},
      {-61, "-00:01:01"},
      {0, "00:00:00"},
      {59.25, "00:00:59.25"},
      {86400 * 3 + 0.125, "3 days, 00:00:00.125"},
      {-90061, "-1 days, 01:01:01"},
  };
  for (const auto& c : cases) EXPECT_STREQ(KvFormatElapsed(c.seconds), c.text) << c.seconds;
  // Huge values stay inside the buffer.
  EXPECT_LE(std::strlen(KvFormatElapsed(1e30)), 29u);

  EXPECT_STREQ(KvDuration(90061).AsString(), "1 days, 01:01:01");
  EXPECT_STREQ(KvDuration(-61).AsString(), "-00:01:01");
  EXPECT_STREQ(KvDuration(3599).AsString(), "00:59:59");
}

TEST(KvDate, DayNumbers) {
  // Day 0 is 1 January 1899, so 30 December of that year is 363. The fractional day numbers of
  // KvDateTime count from that later day instead, which is why 1 January 1970 is 25932 here but
  // 25569 there.
  EXPECT_EQ(KvDate(1, 1, 1899).Value(), 0);
  EXPECT_EQ(KvDate(30, 12, 1899).Value(), 363);
  EXPECT_EQ(KvDate(1, 1, 1970).Value(), 25932);
  // Two days apart because 2000 is a leap year, with 29 February in between.
  EXPECT_EQ(KvDate(1, 3, 2000).Value() - KvDate(28, 2, 2000).Value(), 2);
  // Splits day numbers up to the year 2063 into day, month and year and joins them again, so both
  // directions of the conversion must agree.
  for (std::int32_t v = 0; v < 60000; v += 7) {
    KvDate d(v);
    ASSERT_EQ(KvDate(d.GetDay(), d.GetMonth(), d.GetYear()).Value(), v) << v;
  }
  KvDate d(29, 2, 2004);
  EXPECT_EQ(d.GetDay(), 29);
  EXPECT_EQ(d.GetMonth(), 2);
  EXPECT_EQ(d.GetYear(), 2004);
  // A doubled percent sign prints one, and the unknown conversion %q leaves nothing in the text.
  EXPECT_STREQ(d.AsString("%d.%m.%y %% %Y%q"), "29.02.04 % 2004");
  EXPECT_STREQ(KvDate(1151744400, true).AsString(), "2006/07/01");
}

TEST(KvDateTime, FractionalDayNumbers) {
  KvDateTime noon(12 * 3600);
  EXPECT_DOUBLE_EQ(noon.AsDayNumber(), 25569.5);
  EXPECT_STREQ(KvDateTime::FromDayNumber(25569.5).AsString(), "1970/01/01 12:00:00");
  // 38899 - 25569 is 13330 days after 1 January 1970, which is 1 July 2006, and a quarter of a day
  // is six hours.
  EXPECT_STREQ(KvDateTime::FromDayNumber(38899.25).AsString(), "2006/07/01 06:00:00");
  // A day number before 1970 gives the minimum value 0; it does not throw as the arithmetic
  // operators do.
  EXPECT_EQ(KvDateTime::FromDayNumber(1.0).Value(), 0);
}

TEST(KvDateTime, StreamsUseTheStandardText) {
  std::ostringstream out;
  out << KvDateTime(1151748000);
  EXPECT_EQ(out.str(), "2006/07/01 10:00:00");
  std::istringstream in("  2006/02/30 10:00:00\n");
  KvDateTime t;
  in >> t;
  // Reading from a stream does not check the day: 30 February rolls over to 2 March, where Parse
  // with its default arguments throws.
  EXPECT_STREQ(t.AsString(), "2006/03/02 10:00:00");
}
