#pragma once
// The dates a run writes from its current time ("now", the server's time)
// differ from run to run; checks recognise them by their distance from the
// moment of checking.
#include <optional>
#include <string>

namespace duvodu {

namespace duvodutest {

// Seconds of a "YYYY-MM-DD HH:MM:SS" text read as if UTC; nullopt if none.
std::optional<long long> DateSeconds(const std::string& text);
// Whether the date text lies within windowSeconds of the local time now.
bool IsCurrentDate(const std::string& text, long long windowSeconds = 2 * 24 * 3600);

}  // namespace duvodutest

}  // namespace duvodu
