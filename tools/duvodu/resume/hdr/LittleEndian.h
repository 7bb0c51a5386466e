#pragma once
// The one little-endian codec of duvodu's files and of the old records' bytes:
// fields are encoded one by one, no struct is written or read whole.
#include <cstdint>
#include <cstring>
#include <vector>

namespace duvodu {

inline uint16_t GetLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t GetLE64(const unsigned char* p) { return uint64_t{GetLE32(p)} | uint64_t{GetLE32(p + 4)} << 32; }

inline float GetLE32Float(const unsigned char* p) {
  const uint32_t bits = GetLE32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline double GetLE64Double(const unsigned char* p) {
  const uint64_t bits = GetLE64(p);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Into a buffer of at least 4 bytes.
inline void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void PutLE32(std::vector<unsigned char>& out, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

inline void PutLE64Double(std::vector<unsigned char>& out, double value) {
  uint64_t v;
  std::memcpy(&v, &value, 8);
  PutLE32(out, static_cast<uint32_t>(v));
  PutLE32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace duvodu
