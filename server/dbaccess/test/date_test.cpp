// Native dates of both DBMS, in every time zone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

#include "KVCOREDate.h"
#include "SQLValue.h"

namespace {

// Runs each date test under several zones by changing TZ for the whole process. The results must
// be the same in all of them.
class ZoneTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Copied into a string at once, because the setenv that follows may invalidate the pointer
    // getenv returned.
    saved_ = old ? old : "";
    setenv("TZ", GetParam(), 1);
    // The C library takes over the new zone only at this call for functions such as localtime_r,
    // which need not look at TZ themselves.
    tzset();
  }
  void TearDown() override {
    setenv("TZ", saved_.c_str(), 1);
    tzset();
  }
  std::string saved_;
};

constexpr SQLTime kLastSecondOf1999 = 946684799;  // 1999-12-31 23:59:59

TEST_P(ZoneTest, OracleSevenBytesRoundTrip) {
  SQLDate d(kLastSecondOf1999, SQLDbms::Oracle);
  // Oracle's seven bytes: century and year of the century are stored plus 100, month and day as
  // they are, and hour, minute and second plus 1. So 1999 gives 119 and 199, and 23:59:59 gives
  // 24, 60, 60.
  const unsigned char expected[7] = {119, 199, 12, 31, 24, 60, 60};
  EXPECT_EQ(std::memcmp(d.Buffer(), expected, 7), 0);
  EXPECT_EQ(d.NativeSize(), 7);
  EXPECT_EQ(d.GetTime(), kLastSecondOf1999);
  SQLDate copy(SQLDbms::Oracle);
  // Fills the buffer directly, as a fetch would, past the setters. MarkFetched then tells the date
  // that its bytes have changed, before GetTime reads them.
  std::memcpy(copy.Buffer(), d.Buffer(), 7);
  copy.MarkFetched(false);
  EXPECT_EQ(copy.GetTime(), kLastSecondOf1999);
  EXPECT_EQ(d.ToText(), "'31/12/1999 23:59:59'");
  SQLDate next(kLastSecondOf1999 + 1, SQLDbms::Oracle);
  // One second later everything rolls over: the year 2000 is 120 and 100, and midnight is 1, 1, 1
  // because of the added 1.
  const unsigned char millennium[7] = {120, 100, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(next.Buffer(), millennium, 7), 0);
}

TEST_P(ZoneTest, SqlServerSixteenBytesRoundTrip) {
  SQLDate d(kLastSecondOf1999, SQLDbms::SqlServer);
  // Laid out like the ODBC timestamp: six fields of 2 bytes make 12, and the 4-byte fraction makes
  // 16. The assert catches any padding that would shift the fields.
  struct {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;
  } ts;
  static_assert(sizeof ts == 16);
  std::memcpy(&ts, d.Buffer(), 16);
  EXPECT_EQ(ts.year, 1999);
  EXPECT_EQ(ts.month, 12);
  EXPECT_EQ(ts.day, 31);
  EXPECT_EQ(ts.hour, 23);
  EXPECT_EQ(ts.minute, 59);
  EXPECT_EQ(ts.second, 59);
  EXPECT_EQ(ts.fraction, 0u);
  EXPECT_EQ(d.GetTime(), kLastSecondOf1999);
  EXPECT_EQ(d.ToText(), "{ts '1999-12-31 23:59:59'}");
}

TEST_P(ZoneTest, FieldsJoinAsUtcWhateverTheZone) {
  // 2007-03-25 02:30:00 does not exist in Paris (the clocks jump); it is a
  // wall-clock value all the same.
  std::tm f{};
  // The fields of tm count years from 1900 and months from 0, so 107 and 2 mean March 2007. mktime
  // would apply the local zone here and move the missing hour; the conversion must not.
  f.tm_year = 107;
  f.tm_mon = 2;
  f.tm_mday = 25;
  f.tm_hour = 2;
  f.tm_min = 30;
  f.tm_isdst = -1;
  SQLTime t = SQLTimeFromFields(f);
  EXPECT_EQ(t, 1174789800);
  for (SQLDbms dbms : {SQLDbms::Oracle, SQLDbms::SqlServer}) {
    SQLDate d(t, dbms);
    std::tm back{};
    ASSERT_TRUE(d.GetFields(back));
    EXPECT_EQ(back.tm_hour, 2);
    // The flag comes back as -1, not known, since a wall-clock value says nothing about summer
    // time.
    EXPECT_EQ(back.tm_isdst, -1);
    EXPECT_EQ(d.GetTime(), t);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest, ::testing::Values("UTC", "Europe/Paris", "Australia/Lord_Howe"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "Europe/Paris" becomes "Europe_Paris".
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(SQLDateTest, NullDates) {
  for (SQLDbms dbms : {SQLDbms::Oracle, SQLDbms::SqlServer}) {
    SQLDate d{dbms};
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(d.ToText(), "NULL");
    EXPECT_EQ(d.Format("%Y"), "");
    EXPECT_EQ(d.GetTime(), 0);
    std::tm f{};
    // A marker value: GetFields on a null date returns false and must leave the caller's fields as
    // they were.
    f.tm_year = 77;
    EXPECT_FALSE(d.GetFields(f));
    EXPECT_EQ(f.tm_year, 77);
    d.SetTime(1173103629);
    EXPECT_FALSE(d.IsNull());
    // Time 0 means NULL, so the first second of 1970 cannot be stored through SetTime.
    d.SetTime(0);
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(d.Indicator(), -1);
  }
}

// A time becomes the fields of UTC that gmtime_r gives, over the whole range
// of the type: the leap days of 1904, 2000 and 2036, both ends, and a step
// that lands on every second of the day and every day of the year.
TEST(SQLDateTest, TimesGiveTheFieldsOfUtc) {
  std::vector<int64_t> times = {
      INT32_MIN, INT32_MIN + 1, -2077747200, -2077660801, -86401,    -86400,     -1,         1,        59,
      86399,     86400,         951782400,   951868799,   951868800, 2087856000, 2087942399, INT32_MAX};
  // The step is one day, one hour and one second (86400 + 3601), so the time of day shifts along
  // with the date. The 64-bit counter keeps the addition from overflowing near the upper end.
  for (int64_t t = INT32_MIN; t < INT32_MAX - 90001; t += 90001) times.push_back(t);
  for (SQLDbms dbms : {SQLDbms::Oracle, SQLDbms::SqlServer}) {
    for (int64_t t : times) {
      // Zero would make the date null and GetFields would return false, so it is left out.
      if (t == 0) continue;
      SQLDate d(dbms);
      d.SetTime(static_cast<SQLTime>(t));
      std::tm got{}, want{};
      const std::time_t tt = static_cast<std::time_t>(t);
      gmtime_r(&tt, &want);
      ASSERT_TRUE(d.GetFields(got)) << t;
      // Only the six date and time fields are compared; the summer time flag differs by design, -1
      // here against 0 from gmtime_r.
      ASSERT_EQ(std::make_tuple(got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec),
                std::make_tuple(want.tm_year, want.tm_mon, want.tm_mday, want.tm_hour, want.tm_min, want.tm_sec))
          << t;
    }
  }
}

TEST(SQLDateTest, OracleRefusesYearsItCannotHold) {
  SQLDate d(SQLDbms::Oracle);
  // The arguments run from seconds up to the year, counted from 1900: 200 is 2100 and is refused,
  // while 199 is 2099 and still fits.
  EXPECT_THROW(d.SetFields(0, 0, 0, 1, 0, 200), KvDateException);  // 2100
  EXPECT_NO_THROW(d.SetFields(0, 0, 0, 1, 0, 199));
}

TEST(SQLDateTest, ParseAndSameDay) {
  SQLDate d(SQLDbms::SqlServer), e(SQLDbms::Oracle);
  EXPECT_TRUE(d.Parse("2007-03-05 14:07:09", "%Y-%m-%d %H:%M:%S"));
  EXPECT_EQ(d.GetTime(), 1173103629);
  EXPECT_FALSE(d.Parse("2007-13-45 99:07:09", "%Y-%m-%d %H:%M:%S"));
  // One hour earlier is 13:07:09 on the same day. The two dates also belong to different DBMS, so
  // the comparison cannot rest on their native bytes.
  e.SetTime(1173103629 - 3600);
  d.SetTime(1173103629);
  EXPECT_TRUE(d.SameDay(e));
  SQLDate n1(SQLDbms::Oracle), n2(SQLDbms::Oracle);
  // Two null dates count as the same day.
  EXPECT_TRUE(n1.SameDay(n2));
}

TEST(SQLIdTest, IndicatorFollowsTheValue) {
  SQLId id;
  EXPECT_EQ(id.value, -1);
  EXPECT_TRUE(id.IsNull());
  // Zero is an ordinary id; -1 is the value that stands for none. AssignNotNull is the way to
  // store -1 as a real value, so the indicator cannot be worked out from the value alone.
  id.Assign(0);
  EXPECT_FALSE(id.IsNull());
  id.Assign(-1);
  EXPECT_TRUE(id.IsNull());
  id.AssignNotNull(-1);
  EXPECT_FALSE(id.IsNull());
}

TEST(SQLIndicatorTest, OracleTwoByteNullTestsAsNull) {
  // 65535 is -1 read as an unsigned 16-bit number. It counts as NULL for Oracle only; for SQL
  // Server it is a plain positive indicator.
  EXPECT_TRUE(SQLIsNull(65535, SQLDbms::Oracle));
  EXPECT_FALSE(SQLIsNull(65535, SQLDbms::SqlServer));
  EXPECT_TRUE(SQLIsNull(-1, SQLDbms::SqlServer));
  EXPECT_FALSE(SQLIsNull(0, SQLDbms::Oracle));
}

TEST(SQLBindValueTest, CopiedTimeParameterOwnsItsOwnDate) {
  SQLTime t = 1173103629;
  SQLBindValue a(&t, 1, SQLVT_TIME, -1, std::make_unique<SQLDate>(SQLDbms::Oracle));
  SQLBindValue b(a);
  ASSERT_TRUE(b.date);
  EXPECT_NE(a.date.get(), b.date.get());
  // Changing the copy's date must leave the original null; a shared date would show the time in
  // both.
  b.date->SetTime(t);
  EXPECT_TRUE(a.date->IsNull());
}

TEST(SQLValueTest, CopyGetsItsOwnDefaultAndTarget) {
  int32_t target = 0, fallback = 7;
  SQLValue v(SQLVT_INT, &target, 0, SQLDbms::SqlServer);
  v.SetDefault(&fallback);
  SQLValue w(v);
  // The copy has its own storage for the default, holding the same bytes, so the two can be
  // changed or destroyed independently.
  EXPECT_NE(v.Default(), w.Default());
  EXPECT_EQ(std::memcmp(w.Default(), &fallback, 4), 0);
  SQLTime out = 0;
  SQLValue timed(SQLVT_DATE, nullptr, 0, SQLDbms::Oracle);
  timed.SetTimeOut(&out);
  SQLValue copy(timed);
  // With no target given, the value supplies its own storage, and the copy must not point into
  // that of the original. The time output is the caller's variable, so both go on pointing to the
  // same one.
  EXPECT_NE(copy.Target(), timed.Target());
  EXPECT_EQ(copy.TimeOut(), &out);
}

}  // namespace
