// Typed values: code page translation, trimming, units and durations, dates
// in base seconds and named values, as one table of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KVCOREAlloc.h"
#include "KVCOREUtil.h"
#include "tdd_records.h"

namespace {

TEST(Values, HighCharactersTranslate) {
  struct Case {
    unsigned char from, to;
  } cases[] = {{'A', 'A'}, {127, 127}, {128, 199}, {130, 233}, {155, 162}, {179, 166},
               {196, 45},  {218, 43},  {225, 223}, {254, 166}, {255, 160}};
  for (const Case& c : cases) {
    char text[2] = {char(c.from), 0};
    tdd_xlat_high(text);
    EXPECT_EQ((unsigned char)text[0], c.to) << int(c.from);
  }
}

TEST(Values, RightTrim) {
  char out[16];
  tdd_rtrim_copy(out, "AB-12   ");
  EXPECT_STREQ(out, "AB-12");
  tdd_rtrim_copy(out, "    ");
  EXPECT_STREQ(out, "");
  tdd_rtrim_copy(out, " a b ");
  EXPECT_STREQ(out, " a b");
}

TEST(Values, AutomaticUnitsAndDurationTexts) {
  struct Case {
    int32_t seconds;
    double value;
    int32_t unit;
    int32_t width;
    const char* text;
  } cases[] = {
      {0, 0, 0, 5, "    0 Second(s)"},
      {3600, 1, 2, 3, "  1 Hour(s)"},
      {120, 2, 1, 1, "2 Minute(s)"},
      {5400, 90, 1, 5, "   90 Minute(s)"},
      {5400, 90, 1, 1, ""},
      {5400, 90, 1, -4, "90   Minute(s)"},
      {86460, 24.0166667, 2, 4, "  24 Hour(s)"},
      {604800, 1, 4, 2, " 1 Week(s)"},
      {604800 * 150, 150, 4, 3, "150 Week(s)"},
      {59, 59, 0, 2, "59 Second(s)"},
      {86400 * 3, 3, 3, 0, ""},
      // The widest text that fits the 50-byte buffer whole, and one wider:
      // empty, never cut.
      {59, 59, 0, 39, "                                     59 Second(s)"},
      {59, 59, 0, 40, ""},
  };
  for (const Case& c : cases) {
    int32_t unit = -9;
    EXPECT_NEAR(tdd_auto_unit(c.seconds, &unit), c.value, 1e-6) << c.seconds;
    EXPECT_EQ(unit, c.unit) << c.seconds;
    EXPECT_STREQ(tdd_duration_text(c.seconds, c.width), c.text) << c.seconds;
  }
  EXPECT_EQ(tdd_digits(-5), 2);
  EXPECT_EQ(tdd_digits(999.5), 3);
  EXPECT_EQ(tdd_unit_seconds(3), 86400);
  EXPECT_STREQ(tdd_unit_name(4), "Week(s)");
}

TEST(ValuesDeathTest, UnknownUnitIsFatal) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_unit_seconds(5);
      },
      testing::ExitedWithCode(1), "SYS ERR : UNT 5");
}

std::string show(tdd_converter cnv, void* value, int32_t format, int32_t length = 0) {
  char* t = cnv(value, nullptr, format, length, 1);
  std::string s = t ? t : "(none)";
  KvFree(t);
  return s;
}

TEST(Values, ConvertersBothWays) {
  KvInitCore();
  int32_t date = 86401;
  EXPECT_EQ(show(tdd_cnv_date, &date, 0), "1986.01.02 00:00:00");
  int32_t none = 0;
  EXPECT_EQ(show(tdd_cnv_date, &none, 0), "");
  int32_t dur2 = 7200;
  EXPECT_EQ(show(tdd_cnv_duration, &dur2, 3), "  2 Hour(s)");
  int16_t s = -12;
  EXPECT_EQ(show(tdd_cnv_short, &s, 0), "-12");
  EXPECT_EQ(show(tdd_cnv_short, &s, 1), "fffffff4");  // promoted as printf does
  int32_t i = 255;
  EXPECT_EQ(show(tdd_cnv_int, &i, 1), "ff");
  char c = 'A';
  EXPECT_EQ(show(tdd_cnv_char, &c, 0), "A");
  EXPECT_EQ(show(tdd_cnv_char, &c, 1), "65");
  EXPECT_EQ(show(tdd_cnv_char, &c, 2), "41");
  double d = 2.25;
  EXPECT_EQ(show(tdd_cnv_double, &d, 1), "2.2");  // glibc: half to even
  EXPECT_EQ(show(tdd_cnv_double, &d, 3), "2.250");
  char str[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(show(tdd_cnv_string, str, 0, 6), "abcdef");  // a full field has no terminator

  char text[32] = "1234";
  int32_t back = 0;
  tdd_cnv_long(&back, text, 0, 0, 0);
  EXPECT_EQ(back, 1234);
  std::strcpy(text, "-7");
  int16_t sback = 0;
  tdd_cnv_short(&sback, text, 0, 0, 0);
  EXPECT_EQ(sback, -7);
  std::strcpy(text, "99999999999");
  tdd_cnv_int(&back, text, 0, 0, 0);
  EXPECT_EQ(back, INT32_MAX);
  char dest[4];
  std::strcpy(text, "longer");
  tdd_cnv_string(dest, text, 0, 4, 0);
  EXPECT_STREQ(dest, "lon");
}

TEST(ValuesDeathTest, RefusedForms) {
  struct Case {
    tdd_converter cnv;
    int32_t format, length, direction;
    const char* fatal;
  } cases[] = {
      {tdd_cnv_short, 2, 0, 1, "FMT 2 > 2"},
      {tdd_cnv_char, 3, 0, 1, "FMT 3 > 2"},
      {tdd_cnv_string, 1, 0, 1, "FMT 1 > 0"},
      {tdd_cnv_string, 0, 0, 0, "FMT 0 > 0"},
      {tdd_cnv_enum, 16, 0, 0, "! IMPLEMENTED"},
      {tdd_cnv_lines, 0, 0, 0, "! IMPLEMENTED"},
      {tdd_cnv_set_name, 1, 0, 0, "CAN'T IMPORT INFORMATION IN STRING FORMAT!"},
      {tdd_cnv_record_name, 2, 0, 1, "FMT 2 > 1"},
      {tdd_cnv_duration, 0, 5, 0, "FMT 5 > 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "r", stdin);
          char value[8] = {};
          char text[8] = "1";
          c.cnv(value, text, c.format, c.length, c.direction);
        },
        testing::ExitedWithCode(1), std::string("SYS ERR : ") + c.fatal);
  }
}

}  // namespace
