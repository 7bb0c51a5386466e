#include "OdbcText.h"

#include <cstdint>
#include <cstring>

namespace odbc {
namespace {

// Bytes 0x80-0x9F; the five the code page leaves unassigned keep their C1 value.
constexpr SQLWCHAR kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char NarrowOf(SQLWCHAR c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

namespace {

// Every byte's unit, so that widening a text is one look-up per byte.
struct WideOfByte {
  SQLWCHAR units[256];
  constexpr WideOfByte() : units() {
    for (int b = 0; b < 256; ++b) units[b] = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<SQLWCHAR>(b);
  }
};
constexpr WideOfByte kWide;

}  // namespace

void Cp1252ToWide(const char* text, size_t n, SQLWCHAR* out) {
  // Texts are mostly ASCII: eight bytes below 0x80 widen as they are, in a
  // loop the compiler makes wide; any other byte goes through the table.
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if ((word & kHighBits) == 0) {
      for (size_t j = 0; j < 8; ++j) out[i + j] = static_cast<unsigned char>(text[i + j]);
    } else {
      for (size_t j = 0; j < 8; ++j) out[i + j] = kWide.units[static_cast<unsigned char>(text[i + j])];
    }
  }
  for (; i < n; ++i) out[i] = kWide.units[static_cast<unsigned char>(text[i])];
}

void WideToCp1252(const SQLWCHAR* text, size_t n, char* out) {
  for (size_t i = 0; i < n; ++i) out[i] = NarrowOf(text[i]);
}

}  // namespace odbc
