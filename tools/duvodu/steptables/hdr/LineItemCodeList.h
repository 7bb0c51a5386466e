#pragma once
// The code of each line item that owns MO steps, kept by the line items'
// step for the MO steps' step of the same run: a step's code is its line
// item's, made of the line item's number and its order's code, and reading
// both for every step read the two files once more. The line items come
// in address order (their step scans them in slot order); an address out
// of that order gives the list up, and nothing is found any more.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duvodu {

class LineItemCodeList {
 public:
  void Clear() { *this = LineItemCodeList{}; }
  void Add(uint32_t lineItem, std::string_view code) {
    if (!usable_ || (!lines_.empty() && lineItem <= lines_.back())) {
      usable_ = false;
      return;
    }
    lines_.push_back(lineItem);
    ends_.push_back(static_cast<uint32_t>(texts_.size() + code.size()));
    texts_.append(code);
  }
  // The code kept for `lineItem`; false when none is.
  bool Find(uint32_t lineItem, std::string& code) const {
    if (!usable_) return false;
    const auto at = std::lower_bound(lines_.begin(), lines_.end(), lineItem);
    if (at == lines_.end() || *at != lineItem) return false;
    const size_t k = static_cast<size_t>(at - lines_.begin());
    const uint32_t begin = k == 0 ? 0 : ends_[k - 1];
    code.assign(texts_, begin, ends_[k] - begin);
    return true;
  }

 private:
  std::vector<uint32_t> lines_;
  std::vector<uint32_t> ends_;  // where each code ends in texts_
  std::string texts_;
  bool usable_ = true;
};

}  // namespace duvodu
