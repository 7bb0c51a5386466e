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

namespace duvodu {

class OrderFactList {
 public:
  void Clear() { *this = OrderFactList{}; }
  void Add(uint32_t order, std::string_view code, int32_t type) {
    facts_.Add(order, Facts{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(code.size()), type});
    if (facts_.Empty()) {
      texts_.clear();
      return;
    }
    texts_.append(code);
  }
  // The code kept for `order`; false when none is.
  bool FindCode(uint32_t order, std::string& code) const {
    const Facts* facts = facts_.Find(order);
    if (!facts) return false;
    code.assign(texts_, facts->begin, facts->length);
    return true;
  }
  // The type kept for `order`; false when none is.
  bool FindType(uint32_t order, int32_t& type) const {
    const Facts* facts = facts_.Find(order);
    if (!facts) return false;
    type = facts->type;
    return true;
  }

 private:
  struct Facts {
    uint32_t begin = 0, length = 0;  // the code in texts_
    int32_t type = 0;
  };
  KeptByAddress<Facts> facts_;
  std::string texts_;
};

}  // namespace duvodu
