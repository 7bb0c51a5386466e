#pragma once

// Points in time, lengths of time and day-number dates.
//
// A KvDateTime holds the local wall-clock time as if it were UTC: the calendar
// fields are read back with the UTC conversion and never shift with the zone.

#include <cstdint>
#include <ctime>
#include <istream>
#include <ostream>
#include <string>

#include "KVCOREException.h"

using KvSeconds = std::int32_t;

class KvDuration {
 public:
  KvDuration(KvSeconds seconds = 0) : value_(seconds) {}
  KvSeconds Value() const { return value_; }
  KvDuration& operator+=(KvDuration d) {
    value_ += d.value_;
    return *this;
  }
  friend KvDuration operator+(KvDuration a, KvDuration b) { return KvDuration(a.value_ + b.value_); }
  friend auto operator<=>(KvDuration a, KvDuration b) = default;
  // [-][d days, ]hh:mm:ss
  const char* AsString() const;

 private:
  KvSeconds value_;
};

class KvDateTime {
 public:
  static constexpr KvSeconds Min = 0;
  static constexpr KvSeconds Max = 2147397247;  // 2038/01/18 03:14:07

  KvDateTime(KvSeconds seconds = 0) : value_(seconds) {}
  KvSeconds Value() const { return value_; }

  // The local wall clock now.
  static KvDateTime Now();
  // The wall-clock fields of the calendar time t in the local zone.
  static KvDateTime FromCalendarTime(std::time_t t);

  // strftime conventions; empty when the value is outside Min..Max. The text
  // lives in one of 30 rotating buffers.
  const char* AsString(const char* format = "%Y/%m/%d %H:%M:%S") const;
  // Throws KvDateException on bad text, bad format or a value out of range.
  void Parse(const char* prmAsString, const char* prmFormat = "%Y/%m/%d %H:%M:%S", bool checkDay = true);

  KvDateTime& operator+=(KvDuration d);
  KvDateTime& operator-=(KvDuration d);
  friend KvDateTime operator+(KvDateTime a, KvDuration d) { return a += d; }
  friend KvDateTime operator-(KvDateTime a, KvDuration d) { return a -= d; }
  friend auto operator<=>(KvDateTime a, KvDateTime b) = default;

  // Days since 1899/12/30 with the time of day as the fraction.
  double AsDayNumber() const;
  static KvDateTime FromDayNumber(double days);

 private:
  KvSeconds value_;
};

// Day number: days since 1899/01/01.
class KvDate {
 public:
  KvDate(std::int32_t value = 0) : value_(value) {}
  KvDate(int day, int month, int year);
  // The date of t, by the UTC or the local conversion.
  KvDate(std::time_t t, bool utc);
  std::int32_t Value() const { return value_; }
  int GetDay() const;
  int GetMonth() const;
  int GetYear() const;
  // %Y, %m, %d, %y and %%; in one of 10 rotating buffers.
  const char* AsString(const char* format = "%Y/%m/%d") const;

 private:
  void Fields(int& day, int& month, int& year) const;
  std::int32_t value_;
};

class KvDateException : public KvException {
 public:
  // Message: the value as "%Y/%m/%d %H:%M:%S" (empty when out of range).
  explicit KvDateException(KvDateTime value);
  explicit KvDateException(const std::string& text);
  KvDateTime Value() const { return value_; }

 private:
  KvDateTime value_;
};

void KvPrintTime(std::ostream& out, KvDateTime t);
std::ostream& operator<<(std::ostream& out, KvDateTime t);
// Reads one line (at most 29 characters) without the day check.
std::istream& operator>>(std::istream& in, KvDateTime& t);

// [-][d days, ]hh:mm:ss[.fraction]
const char* KvFormatElapsed(double seconds);
// Fills the fields of `tm` that the format names (%H %M %S %Y %y %d %m).
void KvScanTime(const char* text, const char* format, std::tm* tm);
void KvSleep(unsigned milliseconds);
