#pragma once
// Batched rows with their ids: each row tagged with its old address, a
// database error named by the row that was not written.
#include <cstdint>
#include <string>
#include <vector>

#include "OldAddress.h"
#include "SQLValue.h"

class SQLBatchInsert;

namespace duvodu {

// The addresses and new ids of one batched insert's rows, entry i of one
// belonging to entry i of the other.
class BatchIdHolder {
 public:
  void Add(db_address oldAddress, const SQLId& newId) {
    addresses_.push_back(oldAddress);
    ids_.push_back(newId);
  }
  void AddAddress(db_address oldAddress) { addresses_.push_back(oldAddress); }
  std::vector<SQLId>& Ids() { return ids_; }
  const std::vector<SQLId>& Ids() const { return ids_; }
  const std::vector<db_address>& Addresses() const { return addresses_; }
  size_t Size() const { return ids_.size(); }
  void Clear() {
    ids_.clear();
    addresses_.clear();
  }

 private:
  std::vector<SQLId> ids_;
  std::vector<db_address> addresses_;
};

// Rows per batched insert; every batched row of every converter uses it
// (the run's /BATCHSIZE:, set once before the first step).
extern int32_t BatchSize;

// Adds the row the converter has just set to the insert, tagged with the old
// address; the insert executes itself at BatchSize rows. The address goes to
// the holder, and the id too when it is not null. A database error becomes a
// logged KvException: the database's text and the element code of the first
// row that was not written.
void ExecuteBatchRow(BatchIdHolder& holder, SQLBatchInsert& insert, db_address oldAddress, const SQLId& newId);
// Flushes the insert with the same error text as ExecuteBatchRow.
void FlushBatchRows(BatchIdHolder& holder, SQLBatchInsert& insert);
// The row error text: message followed by the element code of the row tag at
// the insert's processed-row count.
std::string BatchRowErrorText(const std::string& message, const SQLBatchInsert& insert);
// The old address as the row tag of the batched insert, and back.
void* RowTagOf(db_address address);
db_address AddressOfRowTag(void* tag);

}  // namespace duvodu
