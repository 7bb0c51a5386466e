#pragma once
// Pairs of ids already written within a step, so that a composite unique key
// of the target is written once (the first row's values win).
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

namespace duvodu {

class SeenPairs {
 public:
  // True the first time the pair is seen.
  bool Insert(int32_t a, int32_t b) { return seen_.insert({a, b}).second; }
  bool Contains(int32_t a, int32_t b) const { return seen_.count({a, b}) != 0; }
  void Clear() { seen_.clear(); }
  size_t Size() const { return seen_.size(); }

 private:
  std::set<std::pair<int32_t, int32_t>> seen_;
};

}  // namespace duvodu
