// Old dates: v is the wall clock 1986-01-01 00:00:00 + (v - 1) seconds in
// every time zone, so the conversion adds the base and does no zone
// arithmetic.
#include "OldDates.h"

#include <limits>

#include "ConversionLog.h"
#include "KVCOREBaseTime.h"

namespace duvodu {

namespace {

constexpr int64_t kTopTimeValue = 2147397247;  // 2^31 - 1 - 86400

SQLTime ClampedTime(int64_t t) {
  if (t > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (t < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<SQLTime>(t);
}

}  // namespace

namespace {

// The wall clock, or the one a test puts in its place: the process has one
// time, read by every date and timer of whatever run it holds.
FrameClock frameClock = nullptr;

}  // namespace

void SetFrameClock(FrameClock replacement) { frameClock = replacement; }
std::time_t FrameNow() { return frameClock ? frameClock() : std::time(nullptr); }

SQLTime NowTimeValue() { return ClampedTime(KvGetBaseTime() + KvBaseSecondsOf(FrameNow())); }

bool IsDateInRange(int32_t oldDate) { return oldDate >= 0 && oldDate <= kTopTimeValue - KvGetBaseTime(); }

SQLTime ConvertOldDate(int32_t oldDate) {
  if (oldDate == 0) return 0;
  return ClampedTime(KvGetBaseTime() + oldDate);
}

SQLTime ConvertOldDateOrNow(int32_t oldDate) {
  if (oldDate == 0) {
    const int32_t now = KvBaseSecondsOf(FrameNow());
    oldDate = ((now - 1) / 60) * 60 + 1;
  }
  return ConvertOldDate(oldDate);
}

SQLTime ConvertOldDatePlusOne(int32_t oldDate, bool flag) {
  if (oldDate == 0) return flag ? 1 : 0;
  return ClampedTime(KvGetBaseTime() + int64_t(oldDate) + 1);
}

int32_t CheckedOldValue(int32_t oldDate, const std::string& where) {
  if (IsDateInRange(oldDate)) return oldDate;
  LogMessage("\nDate out of range in %s", where.c_str());
  LogMessage("\nDate was set to Jan 1st 1986 00:00:00");
  return 1;
}

int32_t CheckedOldValueIn(int32_t oldDate, std::initializer_list<std::string_view> where) {
  if (IsDateInRange(oldDate)) return oldDate;
  std::string text;
  for (const std::string_view part : where) text += part;
  return CheckedOldValue(oldDate, text);
}

SQLTime CheckedOldDate(int32_t oldDate, const std::string& where) {
  return ConvertOldDate(CheckedOldValue(oldDate, where));
}

}  // namespace duvodu
