#pragma once
// Old dates and the run's clock.
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "SQLValue.h"

namespace duvodu {

// An old date v is the wall clock 1986-01-01 00:00:00 + (v - 1) seconds, the
// same fields in every time zone; 0 is no date. Time values are wall clocks
// read as UTC seconds (SQLTime).

bool IsDateInRange(int32_t oldDate);
SQLTime ConvertOldDate(int32_t oldDate);
// 0 is first replaced by now (whole minute, old-date seconds).
SQLTime ConvertOldDateOrNow(int32_t oldDate);
// Not 0: ConvertOldDate(old + 1); 0: 1 with the flag, else 0.
SQLTime ConvertOldDatePlusOne(int32_t oldDate, bool flag);
// Range test first: a value out of range logs "\nDate out of range in WHERE"
// and "\nDate was set to Jan 1st 1986 00:00:00", and converts 1 instead.
// where names the record type, the field and the record.
SQLTime CheckedOldDate(int32_t oldDate, const std::string& where);
// The old value after the same range test (1 when out of range).
int32_t CheckedOldValue(int32_t oldDate, const std::string& where);
// As CheckedOldValue, with where in parts joined only for a value out of
// range: a walk checks every record's dates and few fail.
int32_t CheckedOldValueIn(int32_t oldDate, std::initializer_list<std::string_view> where);

// The frame's clock (seconds since the epoch); tests install a fixed one.
using FrameClock = std::time_t (*)();
void SetFrameClock(FrameClock clock);  // null restores time()
std::time_t FrameNow();
// Now as a time value (the local wall clock read as UTC).
SQLTime NowTimeValue();

}  // namespace duvodu
