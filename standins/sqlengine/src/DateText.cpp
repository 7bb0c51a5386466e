#include "sqlengine/DateText.h"

#include <array>
#include <cstring>

namespace sqlengine {
namespace {

// "00" to "99": every value is bound through here, a pair is a copy.
constexpr auto kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Two digits of a value below 100.
char* Two(char* at, unsigned value) {
  std::memcpy(at, &kPairs[2 * value], 2);
  return at + 2;
}

}  // namespace

std::size_t DateText(int year, unsigned month, unsigned day, bool withTime, unsigned hour, unsigned minute,
                     unsigned second, int millis, char (&out)[kDateTextSize]) {
  if (year < 0 || year > 9999 || month > 99 || day > 99 || hour > 99 || minute > 99 || second > 99 || millis > 999)
    return 0;
  char* p = Two(Two(out, static_cast<unsigned>(year) / 100), static_cast<unsigned>(year) % 100);
  *p++ = '-';
  p = Two(p, month);
  *p++ = '-';
  p = Two(p, day);
  if (withTime) {
    *p++ = ' ';
    p = Two(p, hour);
    *p++ = ':';
    p = Two(p, minute);
    *p++ = ':';
    p = Two(p, second);
    if (millis >= 0) {
      *p++ = '.';
      *p++ = static_cast<char>('0' + millis / 100);
      p = Two(p, static_cast<unsigned>(millis) % 100);
    }
  }
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

}  // namespace sqlengine
