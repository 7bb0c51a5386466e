/*
 * Converts between seconds since 1970, calendar fields, day numbers and text. A KvDateTime holds
 * wall-clock time encoded as though it were UTC: local time enters through FromCalendarTime, and
 * its later conversions use gmtime_r and timegm, free of any zone. Parse lets KvScanTime pull the
 * raw fields out of the text and then checks their ranges itself. Text results point into rotating
 * per-thread buffers, so a caller that keeps one for long must copy it. Rejected text and range
 * overflow raise KvDateException, which logs itself while it is built.
 */
#include "KVCOREDate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

constexpr const char* kDefaultFormat = "%Y/%m/%d %H:%M:%S";

// Texts stay valid until the rotation comes back to their buffer. One rotation
// per thread: the same behaviour for the single-threaded programs, and no race
// between threads.
template <int Count, int Size>
char* NextBuffer() {
  // Every pair of Count and Size is a separate instantiation with its own buffers and turn. A new
  // function using 30, 30 would therefore join the time rotation and shorten the life of its
  // texts.
  thread_local char buffers[Count][Size];
  thread_local int turn = 0;
  char* b = buffers[turn];
  turn = (turn + 1) % Count;
  b[0] = '\0';
  return b;
}

// Date-time, elapsed and duration texts share one rotation; day-number dates another.
char* NextTimeBuffer() { return NextBuffer<30, 30>(); }

char* NextDateBuffer() { return NextBuffer<10, 20>(); }

const char* Bounded(const std::string& text) {
  // Text beyond 29 characters is cut; the 30 below must match the buffer size in NextTimeBuffer.
  char* b = NextTimeBuffer();
  std::snprintf(b, 30, "%s", text.c_str());
  return b;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month0 counts from 0 and must lie in 0 to 11, since it indexes the table unchecked; Parse tests
// the range before it calls this.
int DaysInMonth(int month0, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month0 == 1 && IsLeap(year) ? 29 : days[month0];
}

constexpr std::int32_t kUnixEpochDate = 25932;  // KvDate of 1970/01/01

}  // namespace

// --- KvDuration -------------------------------------------------------------

const char* KvDuration::AsString() const {
  // The sign is taken off in the wider type, where even the smallest 32-bit value can be negated.
  // For example, 90061 leaves 1 day and 3661 seconds and gives "1 days, 01:01:01".
  long long a = value_;
  bool negative = a < 0;
  if (negative) a = -a;
  long long days = a / 86400;
  a %= 86400;
  char text[64];
  if (days > 0)
    std::snprintf(text, sizeof text, "%s%lld days, %02lld:%02lld:%02lld", negative ? "-" : "", days, a / 3600,
                  a % 3600 / 60, a % 60);
  else
    std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", negative ? "-" : "", a / 3600, a % 3600 / 60, a % 60);
  return Bounded(text);
}

// --- KvDateTime -------------------------------------------------------------

KvDateTime KvDateTime::FromCalendarTime(std::time_t t) {
  std::tm fields{};
  // In a zone two hours ahead of UTC, an instant at 12:00 UTC has the local fields 14:00 and is
  // stored as 14:00 UTC. AsString then prints 14:00 without knowing the zone.
  localtime_r(&t, &fields);
  // The wall-clock fields themselves, read as UTC.
  return KvDateTime(static_cast<KvSeconds>(timegm(&fields)));
}

KvDateTime KvDateTime::Now() { return FromCalendarTime(std::time(nullptr)); }

const char* KvDateTime::AsString(const char* format) const {
  char* b = NextTimeBuffer();
  // An out-of-range value or a null format gives the empty text that NextTimeBuffer prepared. A
  // result that does not fit in 29 characters ends up empty too, because strftime leaves the
  // buffer undefined when it returns 0.
  if (value_ < Min || value_ > Max || !format) return b;
  std::time_t t = value_;
  std::tm fields{};
  gmtime_r(&t, &fields);
  // The format is the caller's (strftime conventions).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (std::strftime(b, 30, format, &fields) == 0) b[0] = '\0';
#pragma GCC diagnostic pop
  return b;
}

void KvDateTime::Parse(const char* prmAsString, const char* prmFormat, bool checkDay) {
  // Cleared first, so null or blank text gives 0, and the value is also 0 after any exception
  // below.
  value_ = 0;
  if (!prmAsString) return;
  const char* text = prmAsString;
  while (*text == ' ') ++text;
  if (*text == '\0') return;

  // The day and year start at 0, so a format that lacks %d or a year, or a null format, is
  // rejected by the checks below rather than given a default.
  std::tm fields{};
  fields.tm_isdst = -1;
  KvScanTime(text, prmFormat, &fields);

  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour < 0 ||
      fields.tm_hour > 23 || fields.tm_min < 0 || fields.tm_min > 59 || fields.tm_sec < 0 || fields.tm_sec > 59)
    throw KvDateException(std::string(prmAsString));
  // The calendar decides, not a round trip through the local zone.
  if (checkDay && fields.tm_mday > DaysInMonth(fields.tm_mon, fields.tm_year + 1900))
    throw KvDateException(std::string(prmAsString));
  // tm_year counts from 1900, so the accepted years are 1970 to 2037. The exception carries the
  // limit that was passed, not the rejected text.
  if (fields.tm_year < 70) throw KvDateException(KvDateTime(Min));
  if (fields.tm_year >= 138) throw KvDateException(KvDateTime(Max));

  // The fields are wall-clock time: read them as UTC, in every zone. A day
  // beyond the month's end rolls over into the next month.
  value_ = static_cast<KvSeconds>(timegm(&fields));
}

KvDateTime& KvDateTime::operator+=(KvDuration d) {
  long long delta = d.Value();
  // A negative duration is handed to the opposite operator with its sign removed. INT32_MIN has no
  // positive 32-bit counterpart, so INT32_MAX stands in for it; this also keeps the two operators
  // from calling each other endlessly.
  if (delta < 0) return *this -= KvDuration(static_cast<KvSeconds>(delta == INT32_MIN ? INT32_MAX : -delta));
  // The room left up to Max is compared with the step before anything is added, so the sum cannot
  // overflow and value_ is unchanged when this throws.
  if (static_cast<long long>(Max) - value_ < delta) throw KvDateException(KvDateTime(Max));
  value_ = static_cast<KvSeconds>(value_ + delta);
  return *this;
}

KvDateTime& KvDateTime::operator-=(KvDuration d) {
  long long delta = d.Value();
  if (delta < 0) return *this += KvDuration(static_cast<KvSeconds>(delta == INT32_MIN ? INT32_MAX : -delta));
  if (static_cast<long long>(value_) - Min < delta) throw KvDateException(KvDateTime(Min));
  value_ = static_cast<KvSeconds>(value_ - delta);
  return *this;
}

double KvDateTime::AsDayNumber() const {
  std::time_t t = value_;
  std::tm fields{};
  gmtime_r(&t, &fields);
  KvDate date(fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900);
  int secondsOfDay = fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
  // The shift of 363 moves day 0 from 1899/01/01, where KvDate counts from, to 1899/12/30. Noon on
  // 1970/01/01 has the date value 25932 and gives 25569.5.
  return date.Value() - 363 + secondsOfDay / 86400.0;
}

KvDateTime KvDateTime::FromDayNumber(double days) {
  // The limits keep the casts below within range; NaN, infinity and results outside Min to Max all
  // come back as 0, which is also the valid time 1970/01/01 00:00:00.
  if (!std::isfinite(days) || days < -1e7 || days > 1e7) return KvDateTime(0);
  // floor keeps the fraction non-negative for negative day numbers as well. 25569.5 splits into
  // day 25569 and 43200 seconds, which gives the value 43200; parts of a second are dropped.
  double whole = std::floor(days);
  long long seconds = static_cast<long long>((days - whole) * 86400.0);
  long long date = static_cast<long long>(whole) + 363;
  long long value = (date - kUnixEpochDate) * 86400 + seconds;
  if (value < Min || value > Max) return KvDateTime(0);
  return KvDateTime(static_cast<KvSeconds>(value));
}

// --- KvDate -----------------------------------------------------------------

KvDate::KvDate(int day, int month, int year) {
  // The year is counted from March, which puts the leap day at its end and lets (153 * m + 2) / 5
  // give the days before month m. 1970/01/01 becomes m = 10, y = 1969, and 306 + 693960 + 25202 +
  // 1 - 693537 = 25932. The day is added unchecked, so one past the month's end runs on into the
  // next month.
  int m, y;
  if (month < 3) {
    m = month + 9;
    y = year - 1;
  } else {
    m = month - 3;
    y = year;
  }
  long long c = y / 100, r = y % 100;
  long long n = (153LL * m + 2) / 5 + (146097LL * c) / 4 + (1461LL * r) / 4 + day;
  value_ = static_cast<std::int32_t>(n - 693537);
}

KvDate::KvDate(std::time_t t, bool utc) {
  std::tm fields{};
  if (utc)
    gmtime_r(&t, &fields);
  else
    localtime_r(&t, &fields);
  value_ = KvDate(fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900).value_;
}

void KvDate::Fields(int& day, int& month, int& year) const {
  // Reverses the constructor: it splits off the century, then the year, then the March-based
  // month. For 25932, c is 19, the year within the century 69, m 10 and the day 1; the last step
  // turns month 10 of 1969 into January 1970.
  long long j = 4LL * (value_ + 693537LL) - 1;
  long long c = j / 146097;
  j = (j - 146097 * c) / 4 * 4 + 3;
  long long t = 5 * ((j % 1461 + 4) / 4) - 3;
  long long m = t / 153;
  day = static_cast<int>((t - 153 * m + 5) / 5);
  long long y = 100 * c + j / 1461;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  month = static_cast<int>(m);
  year = static_cast<int>(static_cast<std::int16_t>(y));
}

int KvDate::GetDay() const {
  int d, m, y;
  Fields(d, m, y);
  return d;
}

int KvDate::GetMonth() const {
  int d, m, y;
  Fields(d, m, y);
  return m;
}

int KvDate::GetYear() const {
  int d, m, y;
  Fields(d, m, y);
  return y;
}

const char* KvDate::AsString(const char* format) const {
  int d, m, y;
  Fields(d, m, y);
  std::string text;
  char part[16];
  // Knows %Y, %m, %d, %y and %%; any other letter vanishes with its percent sign, and a lone % at
  // the end stops the loop. A null format gives the empty text, and the result is cut to 19
  // characters.
  for (const char* p = format; p && *p; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    if (!*++p) break;
    switch (*p) {
      case 'Y':
        std::snprintf(part, sizeof part, "%04d", y);
        text += part;
        break;
      case 'm':
        std::snprintf(part, sizeof part, "%02d", m);
        text += part;
        break;
      case 'd':
        std::snprintf(part, sizeof part, "%02d", d);
        text += part;
        break;
      case 'y':
        // The second remainder keeps the two digits non-negative for years below zero: -5 becomes
        // 95.
        std::snprintf(part, sizeof part, "%02d", ((y % 100) + 100) % 100);
        text += part;
        break;
      case '%':
        text += '%';
        break;
      default:
        break;
    }
  }
  char* b = NextDateBuffer();
  std::snprintf(b, 20, "%s", text.c_str());
  return b;
}

// --- KvDateException --------------------------------------------------------

KvDateException::KvDateException(KvDateTime value)
    : KvException(new std::runtime_error(value.AsString(kDefaultFormat)), true), value_(value) {}

// There is no time to report for unreadable text, so the exception carries Min as its value.
KvDateException::KvDateException(const std::string& text) : KvException(text, true), value_(KvDateTime::Min) {}

// --- free functions ---------------------------------------------------------

void KvPrintTime(std::ostream& out, KvDateTime t) { out << t.AsString(kDefaultFormat); }

std::ostream& operator<<(std::ostream& out, KvDateTime t) {
  KvPrintTime(out, t);
  return out;
}

std::istream& operator>>(std::istream& in, KvDateTime& t) {
  std::string line;
  // When no line can be read, t keeps its value. A line that does not parse raises KvDateException
  // out of the operator instead of setting the stream's fail state.
  if (std::getline(in, line)) {
    if (line.size() > 29) line.resize(29);
    t.Parse(line.c_str(), kDefaultFormat, false);
  }
  return in;
}

// Unlike KvDuration, this keeps parts of a second: 3661.5 gives "01:01:01.5". NaN and infinity
// give the empty text.
const char* KvFormatElapsed(double x) {
  if (!std::isfinite(x)) return Bounded("");
  double a = std::fabs(x);
  double days = std::floor(a / 86400);
  a -= days * 86400;
  double hours = std::floor(a / 3600);
  a -= hours * 3600;
  double minutes = std::floor(a / 60);
  double seconds = a - minutes * 60;

  std::ostringstream out;
  out.fill('0');
  if (x < 0) out << '-';
  if (days > 0) {
    char d[32];
    // Printed with %.0f because the stream would switch to exponent form from a million days on.
    std::snprintf(d, sizeof d, "%.0f", days);
    out << d << " days, ";
  }
  // A stream's width applies to the next output alone, so it is set again for the minutes.
  out.width(2);
  out << static_cast<int>(hours) << ':';
  out.width(2);
  out << static_cast<int>(minutes) << ':';
  // Padded by hand, since a width of 2 would add no zero to a value such as 1.5.
  if (seconds < 10) out << '0';
  out << seconds;
  return Bounded(out.str());
}

void KvScanTime(const char* text, const char* format, std::tm* tm) {
  if (!text || !format || !tm) return;
  char copy[52];
  // The copy is rewritten below, so the format must fit in it: 51 characters at most.
  if (std::strlen(format) > sizeof copy - 1) throw KvDateException(std::string("Invalid date format!"));
  std::strcpy(copy, format);

  int* fields[6];
  int values[6] = {};
  char letters[6];
  int count = 0;
  // Every conversion letter is noted with its target field and then overwritten with d, so that
  // one sscanf call reads them all as integers. Fields therefore need separators between them:
  // "20240131" with "%Y%m%d" gives a single number and is rejected.
  for (char* p = copy; *p; ++p) {
    if (*p != '%') continue;
    if (count == 6) throw KvDateException(std::string("Invalid date format!"));
    char letter = p[1];
    switch (letter) {
      case 'H':
        fields[count] = &tm->tm_hour;
        break;
      case 'M':
        fields[count] = &tm->tm_min;
        break;
      case 'S':
        fields[count] = &tm->tm_sec;
        break;
      case 'Y':
      case 'y':
        fields[count] = &tm->tm_year;
        break;
      case 'd':
        fields[count] = &tm->tm_mday;
        break;
      case 'm':
        fields[count] = &tm->tm_mon;
        break;
      default:
        throw KvDateException(std::string("Invalid date format !"));
    }
    letters[count++] = letter;
    *++p = 'd';
  }

  // The copy holds only %d conversions now.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int got = std::sscanf(text, copy, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]);
#pragma GCC diagnostic pop
  // Nothing has been written to tm yet, so a failed scan leaves it untouched.
  if (got != count) throw KvDateException(std::string("Invalid date format!"));

  for (int i = 0; i < count; ++i) {
    int v = values[i];
    // tm_mon counts from 0, so March, read as 3, becomes 2.
    if (letters[i] == 'm' && v > 0) v -= 1;
    if (letters[i] == 'Y' || letters[i] == 'y') {
      // Two-digit and four-digit years share this rule: 24 becomes 124 (2024), 99 stays 99 (1999),
      // and 2024 becomes 124.
      if (v < 70)
        v += 100;
      else if (v >= 138)
        v -= 1900;
    }
    *fields[i] = v;
  }
}

void KvSleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
