/*
 * Converts UTF-16 text to code page 1252 and back. Both ways share kHigh for the bytes 0x80-0x9F,
 * searched when narrowing and indexed when widening, while the remaining bytes equal their code
 * points. WideToNarrow passes through WideToNarrowInto, which does its work in the caller's
 * string.
 */
#include "WideText.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace odbcstandin {
namespace {

// Code page 1252 bytes 0x80-0x9F; the unassigned ones keep their C1 value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char NarrowOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

char16_t UnitAt(const char* bytes, size_t i) {
  char16_t unit;
  std::memcpy(&unit, bytes + i * sizeof unit, sizeof unit);
  return unit;
}

}  // namespace

void WideToNarrowInto(const char* bytes, size_t units, std::string& out) {
  out.resize(units);  // at most one byte a unit
  char* to = out.data();
  size_t n = 0, i = 0;
  // Most texts are all ASCII: four units at a time, up to the first that is not.
  if constexpr (std::endian::native == std::endian::little)
    for (std::uint64_t four; i + 4 <= units; i += 4, n += 4) {
      std::memcpy(&four, bytes + i * sizeof(char16_t), sizeof four);
      // The mask covers bits 7 to 15 of the four units. On a hit nothing of the block is written,
      // and the loop below takes it over from the same i and n.
      if (four & 0xFF80FF80FF80FF80u) break;
      to[n] = static_cast<char>(four);
      to[n + 1] = static_cast<char>(four >> 16);
      to[n + 2] = static_cast<char>(four >> 32);
      to[n + 3] = static_cast<char>(four >> 48);
    }
  for (; i < units; ++i) {
    char32_t c = UnitAt(bytes, i);
    if (c < 0x80) {
      to[n++] = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const char16_t low = UnitAt(bytes, i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
        // partner skips this and becomes a '?' of its own.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    to[n++] = NarrowOf(c);
  }
  // A pair took two units and gave one byte, so n can be below units.
  out.resize(n);
}

std::string WideToNarrow(const char16_t* text, size_t units) {
  std::string out;
  WideToNarrowInto(reinterpret_cast<const char*>(text), units, out);
  return out;
}

std::u16string NarrowToWide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char b : text) out += b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
  return out;
}

}  // namespace odbcstandin
