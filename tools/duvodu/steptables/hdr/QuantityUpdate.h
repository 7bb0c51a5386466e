#pragma once
// After the last step: the items' quantity totals recomputed from their
// transactions, and the transactions' allocation totals from the firm and
// temporary allocations; only rows whose totals changed are written.
#include <cstdint>
#include <vector>

#include "SQLValue.h"

namespace duvodu {

struct QtyItem {
  SQLId itemId;
  double received = 0, consumed = 0, produced = 0, delivered = 0, firmAllocated = 0, tempAllocated = 0;
  double storedToReceive = 0, storedToConsume = 0, storedToProduce = 0, storedToDeliver = 0, storedFirmAllocation = 0,
         storedTempAllocation = 0;
};

struct QtyTransaction {
  SQLId transactionId;
  double quantity = 0;
  double firmAllocated = 0, tempAllocated = 0;
  double storedFirmAllocation = 0, storedTempAllocation = 0;
};

// Two quantities closer than this are equal.
constexpr double kQuantityTolerance = 1e-6;

// The whole phase, on the current connection; the caller's transaction scope
// commits it.
struct QuantityUpdateState;
void UpdateItemAndTransactionQuantities(QuantityUpdateState& q);

// What the last run found and wrote (tests and the log line).
struct QuantityUpdateCounts {
  int64_t itemsUpdated = 0;
  int64_t transactionsUpdated = 0;
  int64_t transactionsWithoutItem = 0;  // item not in M_ITEM: nothing added
  int64_t allocationsNotLoaded = 0;     // an allocation end naming no loaded transaction
};
const QuantityUpdateCounts& LastQuantityUpdateCounts(const QuantityUpdateState& q);

// The phase's working set: everything it read, and what it found.
struct QuantityUpdateState {
  std::vector<QtyItem> items;
  std::vector<QtyTransaction> transactions;
  QuantityUpdateCounts counts;
};

// The lookups of the phase (sorted arrays; null when absent).
QtyItem* FindQtyItem(QuantityUpdateState& q, const SQLId& id);
QtyTransaction* FindQtyTransaction(QuantityUpdateState& q, const SQLId& id);

}  // namespace duvodu
