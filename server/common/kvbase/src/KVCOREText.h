#pragma once

// Small text conversions shared by this library's sources.

#include <climits>
#include <cstdlib>
#include <string>

// atoi without its undefined behaviour on overflow: leading blanks, sign,
// digits, clamped to int.
inline int KvToIntClamped(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// ASCII lower case, whatever the locale.
inline char KvAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
