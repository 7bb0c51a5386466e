#include "BatchRows.h"

#include <cstdint>

#include "ConversionError.h"
#include "ElementCodes.h"
#include "KVCOREException.h"
#include "KillHook.h"
#include "SQLBatch.h"

namespace duvodu {

int32_t BatchSize = 1000;

void* RowTagOf(db_address address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }
db_address AddressOfRowTag(void* tag) { return static_cast<db_address>(reinterpret_cast<uintptr_t>(tag)); }

std::string BatchRowErrorText(const std::string& message, const SQLBatchInsert& insert) {
  std::string text = message;
  AppendElementCode(text, AddressOfRowTag(insert.RowTag(static_cast<size_t>(insert.FailedRow()))));
  return text;
}

void ExecuteBatchRow(BatchIdHolder& holder, SQLBatchInsert& insert, db_address oldAddress, const SQLId& newId) {
  KillRowTick();
  try {
    insert.AddRowTag(RowTagOf(oldAddress));
    insert.AddRow(BatchSize, &holder.Ids());
  } catch (const KvException& e) {
    RaiseConversionError(BatchRowErrorText(e.what(), insert));
  }
  holder.AddAddress(oldAddress);
  if (newId.value != -1) holder.Ids().push_back(newId);
}

void FlushBatchRows(BatchIdHolder& holder, SQLBatchInsert& insert) {
  try {
    insert.Flush(&holder.Ids());
  } catch (const KvException& e) {
    RaiseConversionError(BatchRowErrorText(e.what(), insert));
  }
}

}  // namespace duvodu
