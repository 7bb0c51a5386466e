// The frame's small routines: old dates, range checks, snapping, element
// codes of address 0, the record view's checked readers and column texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "ColumnText.h"
#include "ConversionLog.h"
#include "TestRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "KVCOREBaseTime.h"
#include "KVCOREException.h"
#include "KeptByAddress.h"
#include "KeptCodes.h"
#include "OldRecord.h"
#include "WrittenQuantities.h"

namespace duvodu {

namespace {

// The wall-clock fields of a time value (a wall clock read as UTC).
std::string Fields(SQLTime t) {
  const std::time_t seconds = t;
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

constexpr int32_t kJuly = 15638400 + 12 * 3600 + 1;  // 1986-07-01 12:00:00

TEST(FrameDates, OldDatesGiveTheSameFieldsInEveryZone) {
  struct Case {
    const char* what;
    SQLTime (*convert)();
    const char* fields;
  };
  const Case cases[] = {
      {"1 is the first second of 1986", [] { return ConvertOldDate(1); }, "1986-01-01 00:00:00"},
      {"a July value keeps its hour", [] { return ConvertOldDate(kJuly); }, "1986-07-01 12:00:00"},
      {"plus one of a value", [] { return ConvertOldDatePlusOne(kJuly, false); }, "1986-07-01 12:00:01"},
      {"out of range is 1", [] { return CheckedOldDate(-1, "DBHOR.CRE of C1"); }, "1986-01-01 00:00:00"},
  };
  for (const char* zone : {"UTC", "Europe/Paris", "America/New_York"}) {
    ZoneScope scope(zone);
    ScopedOutputCapture capture;
    for (const Case& c : cases) EXPECT_EQ(Fields(c.convert()), c.fields) << c.what << " under " << zone;
  }
}

TEST(FrameDates, RangeAndTheNoDateCases) {
  const int32_t top = static_cast<int32_t>(2147397247 - KvGetBaseTime());
  struct Case {
    int32_t old;
    bool inRange;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{top, true}, Case{-1, false}, Case{top + 1, false}})
    EXPECT_EQ(IsDateInRange(c.old), c.inRange) << c.old;
  EXPECT_EQ(ConvertOldDate(0), 0);
  EXPECT_EQ(ConvertOldDatePlusOne(0, true), 1);
  EXPECT_EQ(ConvertOldDatePlusOne(0, false), 0);
}

TEST(FrameDates, OutOfRangeIsReportedAndReplaced) {
  ScopedOutputCapture capture;
  EXPECT_EQ(CheckedOldValue(5, "DBHOR.CRE of C1"), 5);
  EXPECT_EQ(capture.log(), "");
  EXPECT_EQ(CheckedOldValue(-7, "DBHOR.CRE of C1"), 1);
  EXPECT_EQ(capture.console(), "\nDate out of range in DBHOR.CRE of C1\nDate was set to Jan 1st 1986 00:00:00");
  EXPECT_EQ(capture.log(), capture.console());
}

// The description in parts reads as the one text, joined in order.
TEST(FrameDates, OutOfRangeInPartsIsReportedWithThePartsJoined) {
  ScopedOutputCapture capture;
  EXPECT_EQ(CheckedOldValueIn(5, {"DBBTS (", "schEndDate", ") ", "[MOStep:M1-1]"}), 5);
  EXPECT_EQ(capture.log(), "");
  EXPECT_EQ(CheckedOldValueIn(-7, {"DBBTS (", "schEndDate", ") ", "[MOStep:M1-1]"}), 1);
  EXPECT_EQ(capture.console(),
            "\nDate out of range in DBBTS (schEndDate) [MOStep:M1-1]\nDate was set to Jan 1st 1986 00:00:00");
  EXPECT_EQ(capture.log(), capture.console());
}

TEST(FrameDates, NowComesFromTheFrameClockInWholeMinutes) {
  ZoneScope scope("UTC");
  duvodutest::TestRun run;
  SetFrameClock([]() -> std::time_t { return 1700000045; });  // 2023-11-14 22:14:05 UTC
  EXPECT_EQ(Fields(ConvertOldDateOrNow(0)), "2023-11-14 22:14:00");
  EXPECT_EQ(Fields(NowTimeValue()), "2023-11-14 22:14:05");
  EXPECT_EQ(Fields(ConvertOldDateOrNow(kJuly)), "1986-07-01 12:00:00");
}

TEST(FrameRoutines, SnapToZeroAndElementCodeOfNoRecord) {
  struct Case {
    double in, out;
  };
  for (const Case& c : {Case{5e-11, 0}, Case{-5e-11, 0}, Case{1e-10, 1e-10}, Case{0, 0}, Case{-3.5, -3.5}}) {
    double v = c.in;
    EXPECT_EQ(SnapToZero(v), c.out) << c.in;
    EXPECT_EQ(v, c.out) << c.in;
  }
  std::string text = "Database error";
  AppendElementCode(text, 0);
  EXPECT_EQ(text, "Database error");
}

TEST(OldRecordView, CheckedLittleEndianReaders) {
  std::vector<unsigned char> bytes = {0x01, 0x02, 0x03, 0x84, 'A', 'B', 0, 'C', 'D', ' ', ' ', 'E'};
  const OldRecord r(10016, bytes, 77);
  EXPECT_EQ(r.U32(0), 0x84030201u);
  EXPECT_EQ(r.I32(0), static_cast<int32_t>(0x84030201u));
  EXPECT_EQ(r.I16(2), static_cast<int16_t>(0x8403));
  EXPECT_EQ(r.RawText(4, 4), "AB");    // stops at the NUL
  EXPECT_EQ(r.RawText(7, 4), "CD  ");  // stops at the field's end
  EXPECT_EQ(r.TextFrom(7), "CD  E");
  EXPECT_EQ(r.Address(), 77u);
  for (size_t offset : {size_t(9), size_t(12), size_t(1000)}) {
    ScopedOutputCapture capture;
    EXPECT_THROW(r.I32(offset), KvException) << offset;
  }
  ScopedOutputCapture capture;
  EXPECT_THROW(r.RawText(8, 5), KvException);
}

// Records short enough to be kept beside the record and longer ones: every
// byte reads back, the last field and the size's check hold, and a copy or
// a move keeps the bytes while the original goes away.
TEST(OldRecordView, EveryLengthKeepsItsBytes) {
  for (const size_t size : {size_t(4), size_t(255), size_t(256), size_t(257), size_t(400)}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    auto original = std::make_unique<OldRecord>(10016, bytes, 5);
    const OldRecord copy = *original;
    const OldRecord moved = std::move(*original);
    original.reset();
    for (const OldRecord* r : {&copy, &moved}) {
      ASSERT_EQ(r->Size(), size);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), r->Data()));
      EXPECT_EQ(r->U32(size - 4), uint32_t(bytes[size - 4]) | uint32_t(bytes[size - 3]) << 8 |
                                      uint32_t(bytes[size - 2]) << 16 | uint32_t(bytes[size - 1]) << 24);
      ScopedOutputCapture capture;
      EXPECT_THROW(r->U32(size - 3), KvException);
    }
  }
}

TEST(ColumnTexts, TranslatedTrimmedAndCutWithALogLine) {
  ScopedOutputCapture capture;
  EXPECT_EQ(ColumnText("C1   ", 50, "M_CALENDAR.CODE"), "C1");
  EXPECT_EQ(ColumnText("\x82t\x82  ", 50), "\xE9t\xE9");  // code page 437 to 1252
  EXPECT_EQ(capture.log(), "");
  EXPECT_EQ(ColumnText("ABCDEFG", 4, "M_CALENDAR.CODE of C1"), "ABCD");
  EXPECT_EQ(capture.log(), "\nText cut to 4 characters in M_CALENDAR.CODE of C1: ABCDEFG\n");
  EXPECT_EQ(ColumnText("AB  CD", 4), "AB");  // trimmed again after the cut
  char small[4];
  CopyText(small, "ABCDEF");
  EXPECT_STREQ(small, "ABC");
}

}  // namespace

// Values kept by id for a later step: found while the ids came one after
// the other; one out of order gives every value up, never a wrong one.
TEST(FrameRoutines, WrittenQuantitiesAreFoundOnlyWhileTheIdsFollowEachOther) {
  WrittenQuantities q;
  EXPECT_EQ(q.Find(1), nullptr);
  q.Add(7, 1.5);
  q.Add(8, -0.0);
  q.Add(9, 2.0);
  ASSERT_NE(q.Find(8), nullptr);
  EXPECT_TRUE(std::signbit(*q.Find(8)));
  EXPECT_EQ(*q.Find(9), 2.0);
  EXPECT_EQ(q.Find(6), nullptr);
  EXPECT_EQ(q.Find(10), nullptr);
  q.Add(11, 3.0);  // 10 skipped
  EXPECT_EQ(q.Find(7), nullptr);
  EXPECT_EQ(q.Find(11), nullptr);
  q.Clear();
  q.Add(100, 4.0);
  ASSERT_NE(q.Find(100), nullptr);
  EXPECT_EQ(*q.Find(100), 4.0);
}

// Codes kept by line item address: each found as it was added, empty codes
// and codes of any length included; an address not above the last one gives
// the list up, never a wrong code.
TEST(FrameRoutines, LineItemCodesAreFoundOnlyWhileTheAddressesRise) {
  KeptCodes codes;
  std::string code = "untouched";
  EXPECT_FALSE(codes.Find(1, code));
  const std::pair<uint32_t, std::string> kept[] = {
      {0x2e000003, "CO-1-1"}, {0x2e000004, ""}, {0x2e000010, std::string(60, 'x') + "-12"}, {0x2f000001, "PO-9-3"}};
  for (const auto& [line, text] : kept) codes.Add(line, text);
  for (const auto& [line, text] : kept) {
    ASSERT_TRUE(codes.Find(line, code)) << line;
    EXPECT_EQ(code, text);
  }
  EXPECT_FALSE(codes.Find(0x2e000005, code));
  EXPECT_FALSE(codes.Find(0x30000000, code));
  codes.Add(0x2e000010, "again");  // not above the last one
  EXPECT_FALSE(codes.Find(0x2e000003, code));
  codes.Clear();
  codes.Add(5, "A-5");
  ASSERT_TRUE(codes.Find(5, code));
  EXPECT_EQ(code, "A-5");
}

// A kept list answers for the addresses added while they rose and for no
// other; one out of order gives the whole list up (a later step then reads
// the records), and a cleared list is usable again.
TEST(FrameRoutines, KeptValuesAreFoundOnlyWhileTheAddressesRise) {
  KeptByAddress<int32_t> kept;
  EXPECT_EQ(kept.Find(1), nullptr);
  EXPECT_TRUE(kept.Empty());
  const std::pair<uint32_t, int32_t> values[] = {{0x2e000003, 7}, {0x2e000004, 0}, {0x2f000001, -2}};
  for (const auto& [address, value] : values) kept.Add(address, value);
  for (const auto& [address, value] : values) {
    ASSERT_NE(kept.Find(address), nullptr) << address;
    EXPECT_EQ(*kept.Find(address), value);
  }
  EXPECT_EQ(kept.Find(0x2e000005), nullptr);
  EXPECT_EQ(kept.Find(0x2e000002), nullptr);
  std::vector<uint32_t> visited;
  kept.ForEach([&](uint32_t address, int32_t) { visited.push_back(address); });
  EXPECT_EQ(visited, (std::vector<uint32_t>{0x2e000003, 0x2e000004, 0x2f000001}));
  kept.Add(0x2e000004, 9);  // not above the last one
  EXPECT_EQ(kept.Find(0x2e000003), nullptr);
  EXPECT_TRUE(kept.Empty());
  kept.Add(0x30000000, 1);  // given up stays given up until cleared
  EXPECT_EQ(kept.Find(0x30000000), nullptr);
  visited.clear();
  kept.ForEach([&](uint32_t address, int32_t) { visited.push_back(address); });
  EXPECT_TRUE(visited.empty());
  kept.Clear();
  kept.Add(5, 3);
  ASSERT_NE(kept.Find(5), nullptr);
  EXPECT_EQ(*kept.Find(5), 3);
}

// A list is complete only once its scan marked its end, and only while it
// holds every address it was given: a list given up, before or after the
// mark, or cleared, is not (a later step then walks the records itself).
TEST(FrameRoutines, AKeptListIsCompleteOnlyFromItsMarkUntilGivenUpOrCleared) {
  struct Case {
    const char* name;
    std::vector<uint32_t> before, after;  // addresses added before and after the mark
    bool clear;                           // cleared after the mark
    bool complete;
  } cases[] = {
      {"marked", {3, 4}, {}, false, true},
      {"nothing met", {}, {}, false, true},
      {"rising after the mark", {3}, {9}, false, true},
      {"given up before the mark", {3, 3}, {}, false, false},
      {"given up after the mark", {3, 4}, {4}, false, false},
      {"cleared", {3, 4}, {}, true, false},
  };
  for (const Case& c : cases) {
    KeptByAddress<int32_t> kept;
    for (const uint32_t address : c.before) kept.Add(address, 1);
    EXPECT_FALSE(kept.Complete()) << c.name << ": before its mark";
    kept.MarkComplete();
    for (const uint32_t address : c.after) kept.Add(address, 1);
    if (c.clear) kept.Clear();
    EXPECT_EQ(kept.Complete(), c.complete) << c.name;
  }
}

}  // namespace duvodu
