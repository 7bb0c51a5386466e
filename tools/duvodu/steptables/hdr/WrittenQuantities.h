#pragma once
// A quantity of each row of a step, kept for a later step of the same run:
// the value a row was written with, by its id. A step numbers its rows one
// after the other, so only the values are kept (8 bytes a row); an id out
// of that order gives the list up, and nothing is found any more.
#include <cstdint>
#include <vector>

namespace duvodu {

class WrittenQuantities {
 public:
  void Clear() {
    values_ = {};
    first_ = 0;
    usable_ = true;
  }
  void Add(int32_t id, double value) {
    if (values_.empty()) first_ = id;
    if (usable_ && static_cast<int64_t>(id) == first_ + static_cast<int64_t>(values_.size()))
      values_.push_back(value);
    else
      usable_ = false;
  }
  // The value written with id; null when it is not known.
  const double* Find(int32_t id) const {
    const int64_t at = static_cast<int64_t>(id) - first_;
    if (!usable_ || at < 0 || at >= static_cast<int64_t>(values_.size())) return nullptr;
    return &values_[static_cast<size_t>(at)];
  }

 private:
  std::vector<double> values_;
  int64_t first_ = 0;
  bool usable_ = true;
};

}  // namespace duvodu
