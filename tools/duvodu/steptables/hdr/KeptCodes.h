#pragma once
// A code text kept by record address (KeptByAddress.h), all texts in one
// string: the line items' codes for the MO steps' step, the orders' codes
// for the line items' step. The addresses come rising (their step scans
// the records in slot order); one out of that order gives the list up,
// and nothing is found any more.
#include <cstdint>
#include <string>
#include <string_view>

#include "KeptByAddress.h"

namespace duvodu {

class KeptCodes {
 public:
  void Clear() { *this = KeptCodes{}; }
  void Add(uint32_t address, std::string_view code) {
    codes_.Add(address, Piece{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(code.size())});
    if (codes_.Empty()) {
      texts_.clear();
      return;
    }
    texts_.append(code);
  }
  // The code kept for `address`; false when none is.
  bool Find(uint32_t address, std::string& code) const {
    const Piece* piece = codes_.Find(address);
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
