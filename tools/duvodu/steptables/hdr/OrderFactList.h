#pragma once
// What the line items' step reads of each order, kept by the order headers'
// step of the same run, which scans every order anyway: the order's code as
// a line item's code begins with it, the order's type and its partner (the
// owner in the partner's orders, 0 for none). Reading the
// order of every line item read the orders' file once more. The orders come
// in address order (their step scans them in slot order); an address out of
// that order gives the list up, and nothing is found any more.
#include <cstdint>
#include <string>
#include <string_view>

#include "KeptByAddress.h"
#include "KeptCodes.h"

namespace duvodu {

class OrderFactList {
 public:
  struct Facts {
    int32_t type = 0;
    uint32_t partner = 0;
  };
  void Clear() { *this = OrderFactList{}; }
  void Add(uint32_t order, std::string_view code, int32_t type, uint32_t partner) {
    codes_.Add(order, code);
    facts_.Add(order, Facts{type, partner});
  }
  // The code kept for `order`; false when none is.
  bool FindCode(uint32_t order, std::string& code) const { return codes_.Find(order, code); }
  // The type and partner kept for `order`; null when none are.
  const Facts* FindFacts(uint32_t order) const { return facts_.Find(order); }

 private:
  KeptCodes codes_;
  KeptByAddress<Facts> facts_;
};

}  // namespace duvodu
