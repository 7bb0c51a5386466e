// Value comparisons by field type: the order in which key files are kept.
#include "engine_state.h"

#include <cstring>

namespace trv {
namespace {

template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int three_way(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compare_strings(const uint8_t* a, const uint8_t* b, int n) {
  if (engine().ctb) return collate(a, b, n);
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return int(a[i]) - int(b[i]);
    if (a[i] == 0) break;
  }
  return 0;
}

}  // namespace

int compare_dba(db_address a, db_address b) {
  int fa = int(a >> 24), fb = int(b >> 24);
  if (fa != fb) return fa - fb;
  return three_way(a & 0xFFFFFF, b & 0xFFFFFF);
}

int compare_field(int field_index, const uint8_t* a, const uint8_t* b) {
  const Engine& e = engine();
  const FieldEntry& f = e.fields[size_t(field_index)];
  const int count = element_count(f);
  const bool is_unsigned = (f.flags & 4) != 0;
  switch (f.type) {
    case 'F':
      for (int i = 0; i < count; ++i) {
        double x = load<double>(a + 8 * i), y = load<double>(b + 8 * i);
        if (x != y) return x < y ? -1 : 1;
      }
      return 0;
    case 'f':
      for (int i = 0; i < count; ++i) {
        float x = load<float>(a + 4 * i), y = load<float>(b + 4 * i);
        if (x != y) return x < y ? -1 : 1;
      }
      return 0;
    case 'c':
      if (f.dim[0] != 0 && f.dim[1] == 0) return compare_strings(a, b, f.length);
      for (int i = 0; i < count; ++i) {
        int d = is_unsigned ? int(a[i]) - int(b[i]) : int(static_cast<int8_t>(a[i])) - int(static_cast<int8_t>(b[i]));
        if (d != 0) return d;
      }
      return 0;
    case 'd':
      for (int i = 0; i < count; ++i) {
        int d = compare_dba(load<uint32_t>(a + 4 * i), load<uint32_t>(b + 4 * i));
        if (d != 0) return d;
      }
      return 0;
    case 's':
      for (int i = 0; i < count; ++i) {
        int d = is_unsigned ? three_way(load<uint16_t>(a + 2 * i), load<uint16_t>(b + 2 * i))
                            : int(load<int16_t>(a + 2 * i)) - int(load<int16_t>(b + 2 * i));
        if (d != 0) return d;
      }
      return 0;
    case 'i':
      for (int i = 0; i < count; ++i) {
        uint32_t x = load<uint32_t>(a + 4 * i), y = load<uint32_t>(b + 4 * i);
        // The stored order was made with the wrapping difference.
        int d = is_unsigned ? three_way(x, y) : three_way(static_cast<int32_t>(x - y), 0);
        if (d != 0) return d;
      }
      return 0;
    case 'l':
      for (int i = 0; i < count; ++i) {
        int d = is_unsigned ? three_way(load<uint32_t>(a + 4 * i), load<uint32_t>(b + 4 * i))
                            : three_way(load<int32_t>(a + 4 * i), load<int32_t>(b + 4 * i));
        if (d != 0) return d;
      }
      return 0;
    case 'g': {
      const int esize = f.length / count;
      for (int i = 0; i < count; ++i) {
        for (size_t m = size_t(field_index) + 1; m < e.fields.size() && (e.fields[m].flags & 2); ++m) {
          const int at = e.fields[m].offset - f.offset + i * esize;
          int d = compare_field(int(m), a + at, b + at);
          if (d != 0) return d;
        }
      }
      return 0;
    }
    case 'k':
      for (size_t k = size_t(f.offset); k < e.keys.size() && e.keys[k].compound_field == field_index; ++k) {
        const int at = e.keys[k].offset;
        int d = compare_field(e.keys[k].component_field, a + at, b + at);
        if (d != 0) return d;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace trv
