// A batched insert's (address, id) pairs into the id map as pending entries.
#include <string>

#include "IdMap.h"
#include "ConversionError.h"
#include "SQLBatch.h"

namespace duvodu {

namespace {

void AddRegistered(IdMapStore& ids, BatchIdHolder& holder, SQLBatchInsert& insert, bool flag, IdKind kind) {
  // Comes first, with the holder's id list, because the check below expects an id for every
  // address.
  insert.Flush(&holder.Ids());
  if (holder.Ids().size() != holder.Addresses().size())
    RaiseConversionError("Batch id holder out of step: " + std::to_string(holder.Ids().size()) + " ids for " +
                         std::to_string(holder.Addresses().size()) + " rows.");
  // Ids and addresses pair by index, hence the check above; lookups find them only after
  // MovePendingIds.
  if (flag) AddPendingIds(ids, holder.Addresses().data(), holder.Ids().data(), holder.Ids().size(), kind);
  // Emptied even when flag is false, so that these rows are not registered with the next batch.
  holder.Clear();
}

}  // namespace

void RegisterBatchIds(IdMapStore& ids, BatchIdHolder& holder, SQLBatchInsert& insert, IdKind kind) {
  AddRegistered(ids, holder, insert, true, kind);
}

void RegisterBatchIdsIf(IdMapStore& ids, BatchIdHolder& holder, SQLBatchInsert& insert, bool flag, IdKind kind) {
  AddRegistered(ids, holder, insert, flag, kind);
}

}  // namespace duvodu
