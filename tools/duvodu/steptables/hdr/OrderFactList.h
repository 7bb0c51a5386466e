#pragma once
// What the line items' step reads of each order, kept by the order headers'
// step of the same run, which scans every order anyway: the order's code as
// a line item's code begins with it, and the order's type. Reading the
// order of every line item read the orders' file once more. The orders come
// in address order (their step scans them in slot order); an address out of
// that order gives the list up, and nothing is found any more.
#include <cstdint>
#include <string>
#include <string_view>

#include "KeptByAddress.h"
#include "LineItemCodeList.h"

namespace duvodu {

class OrderFactList {
 public:
  void Clear() { *this = OrderFactList{}; }
  void Add(uint32_t order, std::string_view code, int32_t type) {
    codes_.Add(order, code);
    types_.Add(order, type);
  }
  // The code kept for `order`; false when none is.
  bool FindCode(uint32_t order, std::string& code) const { return codes_.Find(order, code); }
  // The type kept for `order`; false when none is.
  bool FindType(uint32_t order, int32_t& type) const {
    const int32_t* kept = types_.Find(order);
    if (!kept) return false;
    type = *kept;
    return true;
  }

 private:
  LineItemCodeList codes_;  // texts by address, as the line items' codes are kept
  KeptByAddress<int32_t> types_;
};

}  // namespace duvodu
