/*
 * Turns a date text into seconds and accepts it as current when it lies close enough to the local
 * clock, before or after it.
 */
#include "RunDate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace duvodu {

namespace duvodutest {

std::optional<long long> DateSeconds(const std::string& text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  // Three fields suffice: "2024-05-01" alone reads as midnight, since the time fields start at 0.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) < 3)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<long long>(timegm(&tm));
}

bool IsCurrentDate(const std::string& text, long long windowSeconds) {
  const auto seconds = DateSeconds(text);
  if (!seconds) return false;
  // Local wall-clock time, read as if UTC like the date texts.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A distance of exactly windowSeconds still counts.
  return std::llabs(*seconds - static_cast<long long>(timegm(&local))) <= windowSeconds;
}

}  // namespace duvodutest

}  // namespace duvodu
