#pragma once

// Base seconds: the older product's date values. A value v is the wall-clock
// time 1986-01-01 00:00:00 + (v - 1) seconds, the same fields in every time
// zone (no zone or daylight-saving arithmetic); 0 means no date.

#include <cstdint>
#include <ctime>

// The base time: 1985-12-31 23:59:59 as wall-clock seconds (the wall clock
// read as UTC), so that base + v is the wall clock of v. Returns it.
std::int64_t KvInitBaseTime();
std::int64_t KvGetBaseTime();

// The base seconds of an instant's local wall clock.
std::int32_t KvBaseSecondsOf(std::time_t instant);
// Now, in base seconds; not exact: the start of the minute (60k + 1).
std::int32_t KvCurrentBaseSeconds(bool exact);
// The wall-clock fields of a value; all zero for 0.
std::tm KvBaseSecondsToTm(std::int32_t value);
// "%Y.%m.%d %H:%M:%S" in the next of 6 rotating buffers (valid for the next
// five calls); "" for 0.
const char* KvBaseSecondsText(std::int32_t value);
