// Little-endian byte strings for building resume files by hand in tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace duvodu {

namespace duvodutest {

inline std::string Le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
inline std::string Le64(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return Le32(static_cast<uint32_t>(bits)) + Le32(static_cast<uint32_t>(bits >> 32));
}
// An id with a value indicator.
inline std::string LeId(int32_t v) { return Le32(static_cast<uint32_t>(v)) + Le32(0); }

}  // namespace duvodutest

}  // namespace duvodu
