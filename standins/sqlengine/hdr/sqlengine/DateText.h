// Dates as the engine stores them: the text SQLite's date functions read.
#pragma once

#include <cstddef>

namespace sqlengine {

// A date and time as a client passes it: the fields DateText writes.
struct DateFields {
  int year = 0;
  unsigned month = 0, day = 0;
  bool withTime = false;
  unsigned hour = 0, minute = 0, second = 0;
  int millis = -1;
};

// Room for the longest text DateText writes, with its terminator.
constexpr std::size_t kDateTextSize = 24;

// Writes "YYYY-MM-DD", then with `withTime` " HH:MM:SS", then with `millis`
// of 0 or more ".fff", into `out` and gives its length. Every value is bound
// through here, so the digits are written directly. 0 when a field does not
// fit its digits (a year past 9999, a field past 99, millis past 999): the
// caller decides what such a value is.
std::size_t DateText(int year, unsigned month, unsigned day, bool withTime, unsigned hour, unsigned minute,
                     unsigned second, int millis, char (&out)[kDateTextSize]);

}  // namespace sqlengine
