#pragma once
// The line items of processes with alternate routings, their MO steps and
// their transactions, as sorted old addresses: the list the converters of
// steps 17 to 23 leave out (converters/hdr/AltRouting.h builds and asks it).
// The run keeps it across those steps.
#include <vector>

#include "OldAddress.h"

namespace duvodu {

struct AltRoutingList {
  bool built = false;
  std::vector<db_address> lineItems;
  std::vector<db_address> steps;
  std::vector<db_address> transactions;
};

}  // namespace duvodu
