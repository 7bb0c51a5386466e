#pragma once
// Step 26: the allocations between a consuming and a producing transaction
// (DBTTC) become M_FIRMALLOCATION rows; every transaction taking part gets
// its FIRMALLOCATIONQTY recounted, and the rows are classified as make-to-
// order consumption (2) or production of a linked MO (3).
#include <cstdint>
#include <utility>
#include <vector>

#include "SQLValue.h"

namespace duvodu {

class StepContext;

void ConvertFirmAllocations(StepContext& step);
// Called only by ConvertFirmAllocations, after the rows and the recount.
void ClassifyMtoFirmAllocations();
void ClassifyLinkedMoFirmAllocations();

// One side of an allocation: two entries per converted DBTTC.
struct AllocationEntry {
  SQLId transactionId;
  double qty = 0.0;
  int32_t firmFlag = 0;
};

// Sorts the list (by the id's low 32 bits, then the firm flag) and gives per
// transaction, in that order, the sum of its entries of firm flag exactly 1;
// a transaction without such entries gets 0.
std::vector<std::pair<SQLId, double>> FirmAllocationSums(std::vector<AllocationEntry>& list);

}  // namespace duvodu
