#pragma once
// What a step keeps of the old records it scans, by record address, for a
// later step of the same run that would otherwise read the records again.
// A slot-order scan meets the addresses rising; an address out of that
// order gives the list up, and nothing is found any more: the later step
// then reads the records, as it does in a run resumed after the step that
// keeps them. A list its scan ran through to the end says so (Complete):
// a later step may then walk the kept addresses in place of the records.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace duvodu {

template <class Value>
class KeptByAddress {
 public:
  void Clear() { *this = KeptByAddress{}; }
  void Add(uint32_t address, const Value& value) {
    if (!usable_ || (!addresses_.empty() && address <= addresses_.back())) {
      GiveUp();
      return;
    }
    addresses_.push_back(address);
    values_.push_back(value);
  }
  // The value kept for `address`; null when none is.
  const Value* Find(uint32_t address) const {
    if (!usable_) return nullptr;
    const auto at = std::lower_bound(addresses_.begin(), addresses_.end(), address);
    if (at == addresses_.end() || *at != address) return nullptr;
    return &values_[static_cast<size_t>(at - addresses_.begin())];
  }
  bool Empty() const { return !usable_ || addresses_.empty(); }
  // The scan that keeps the list met its last record: every address it
  // keeps is in. A list given up, or cleared, is not complete.
  void MarkComplete() { complete_ = usable_; }
  bool Complete() const { return usable_ && complete_; }
  // Every address kept with its value, rising; none once given up.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    if (!usable_) return;
    for (size_t k = 0; k < addresses_.size(); ++k) visit(addresses_[k], values_[k]);
  }

 private:
  void GiveUp() {
    *this = KeptByAddress{};
    usable_ = false;
  }

  std::vector<uint32_t> addresses_;
  std::vector<Value> values_;
  bool usable_ = true;
  bool complete_ = false;
};

}  // namespace duvodu
