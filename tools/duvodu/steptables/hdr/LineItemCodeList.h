#pragma once
// The code of each line item that owns MO steps, kept by the line items'
// step for the MO steps' step of the same run: a step's code is its line
// item's, made of the line item's number and its order's code, and reading
// both for every step read the two files once more. The line items come
// in address order (their step scans them in slot order); an address out
// of that order gives the list up, and nothing is found any more.
#include <cstdint>
#include <string>
#include <string_view>

#include "KeptByAddress.h"

namespace duvodu {

class LineItemCodeList {
 public:
  void Clear() { *this = LineItemCodeList{}; }
  void Add(uint32_t lineItem, std::string_view code) {
    codes_.Add(lineItem, Piece{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(code.size())});
    if (codes_.Empty()) {
      texts_.clear();
      return;
    }
    texts_.append(code);
  }
  // The code kept for `lineItem`; false when none is.
  bool Find(uint32_t lineItem, std::string& code) const {
    const Piece* piece = codes_.Find(lineItem);
    if (!piece) return false;
    code.assign(texts_, piece->begin, piece->length);
    return true;
  }

 private:
  struct Piece {
    uint32_t begin = 0, length = 0;  // in texts_
  };
  KeptByAddress<Piece> codes_;
  std::string texts_;
};

}  // namespace duvodu
