#pragma once
// Old texts on their way into a target column: high characters translated,
// trailing blanks removed, cut to the column with a log line when cut.
#include <cstddef>
#include <cstring>
#include <string>

namespace duvodu {

// what names the column and record for the log line of a cut
// ("M_CALENDAR.CODE of DBHOR C1"); no line when it is null.
std::string ColumnText(std::string raw, size_t maxChars, const char* what = nullptr);

// Copies a text into a fixed row buffer, always terminated (at most N - 1
// characters).
template <size_t N>
void CopyText(char (&destination)[N], const std::string& text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
}

// Trailing blanks removed.
std::string RightTrim(const std::string& text);
// Trailing blanks removed in place.
void TrimRight(std::string& text);

}  // namespace duvodu
