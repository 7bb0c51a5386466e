/*
 * Represents a wall-clock time as 32-bit seconds in which 1986-01-01 00:00:00 is 1, leaving 0 free
 * to mean no time. Local clock fields go through timegm as if they were UTC, so converting back
 * with gmtime_r restores them with no time zone involved.
 */
#include "KVCOREBaseTime.h"

#include <cstdio>
#include <cstring>

namespace {

std::int64_t g_baseTime = 0;
char g_texts[6][40];
int g_nextText = 0;

}  // namespace

std::int64_t KvInitBaseTime() {
  std::tm start{};
  start.tm_year = 86;
  start.tm_mon = 0;
  start.tm_mday = 1;
  g_baseTime = static_cast<std::int64_t>(timegm(&start)) - 1;
  return g_baseTime;
}

std::int64_t KvGetBaseTime() { return g_baseTime ? g_baseTime : KvInitBaseTime(); }

std::int32_t KvBaseSecondsOf(std::time_t instant) {
  std::tm local{};
  localtime_r(&instant, &local);
  return static_cast<std::int32_t>(static_cast<std::int64_t>(timegm(&local)) - KvGetBaseTime());
}

std::int32_t KvCurrentBaseSeconds(bool exact) {
  std::int32_t v = KvBaseSecondsOf(std::time(nullptr));
  // Rounds down to the minute: 125 becomes 121, two minutes past the base day's midnight.
  return exact ? v : ((v - 1) / 60) * 60 + 1;
}

std::tm KvBaseSecondsToTm(std::int32_t value) {
  std::tm fields{};
  if (value == 0) return fields;
  std::time_t wall = static_cast<std::time_t>(KvGetBaseTime() + value);
  gmtime_r(&wall, &fields);
  fields.tm_isdst = -1;
  return fields;
}

const char* KvBaseSecondsText(std::int32_t value) {
  // Six buffers rotate, so a returned text lasts until the sixth later call.
  char* text = g_texts[g_nextText];
  g_nextText = (g_nextText + 1) % 6;
  text[0] = '\0';
  if (value != 0) {
    std::tm fields = KvBaseSecondsToTm(value);
    std::strftime(text, sizeof g_texts[0], "%Y.%m.%d %H:%M:%S", &fields);
  }
  return text;
}
