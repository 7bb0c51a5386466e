#pragma once
// The value mappers of the converters: a static table from old codes to new
// values, and a text for any other code that ends the run.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace duvodu {

// Raises the logged KvException with the format (a constant of the
// converter holding one %d) filled with the code.
[[noreturn]] void RaiseCodeError(const char* format, int32_t code);

template <class T = int32_t>
class CodeMap {
 public:
  struct Entry {
    int32_t old;
    T value;
  };
  // errorFormat: a constant holding one %d for the code, ending with
  // "Source database may be corrupted.".
  CodeMap(std::initializer_list<Entry> entries, const char* errorFormat) : entries_(entries), format_(errorFormat) {}
  T Map(int32_t old) const {
    for (const Entry& e : entries_)
      if (e.old == old) return e.value;
    RaiseCodeError(format_, old);
  }
  bool Knows(int32_t old) const {
    for (const Entry& e : entries_)
      if (e.old == old) return true;
    return false;
  }

 private:
  std::vector<Entry> entries_;
  const char* format_;
};

}  // namespace duvodu
