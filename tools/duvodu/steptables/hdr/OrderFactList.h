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
#include "LineItemCodeList.h"

namespace duvodu {

class OrderFactList {
 public:
  void Clear() { *this = OrderFactList{}; }
  void Add(uint32_t order, std::string_view code, int32_t type, uint32_t partner) {
    codes_.Add(order, code);
    facts_.Add(order, Facts{type, partner});
  }
  // The code kept for `order`; false when none is.
  bool FindCode(uint32_t order, std::string& code) const { return codes_.Find(order, code); }
  // The type kept for `order`; false when none is.
  bool FindType(uint32_t order, int32_t& type) const {
    const Facts* facts = facts_.Find(order);
    if (!facts) return false;
    type = facts->type;
    return true;
  }
  // The partner kept for `order`; false when none is.
  bool FindPartner(uint32_t order, uint32_t& partner) const {
    const Facts* facts = facts_.Find(order);
    if (!facts) return false;
    partner = facts->partner;
    return true;
  }

 private:
  struct Facts {
    int32_t type = 0;
    uint32_t partner = 0;
  };
  LineItemCodeList codes_;  // texts by address, as the line items' codes are kept
  KeptByAddress<Facts> facts_;
};

}  // namespace duvodu
