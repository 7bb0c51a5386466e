#include "sqlengine/DateText.h"

namespace sqlengine {
namespace {

char* Digits(char* at, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  return at + width;
}

}  // namespace

std::size_t DateText(int year, unsigned month, unsigned day, bool withTime, unsigned hour, unsigned minute,
                     unsigned second, int millis, char (&out)[kDateTextSize]) {
  if (year < 0 || year > 9999 || month > 99 || day > 99 || hour > 99 || minute > 99 || second > 99 || millis > 999)
    return 0;
  char* p = Digits(out, static_cast<unsigned>(year), 4);
  *p++ = '-';
  p = Digits(p, month, 2);
  *p++ = '-';
  p = Digits(p, day, 2);
  if (withTime) {
    *p++ = ' ';
    p = Digits(p, hour, 2);
    *p++ = ':';
    p = Digits(p, minute, 2);
    *p++ = ':';
    p = Digits(p, second, 2);
    if (millis >= 0) {
      *p++ = '.';
      p = Digits(p, static_cast<unsigned>(millis), 3);
    }
  }
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

}  // namespace sqlengine
