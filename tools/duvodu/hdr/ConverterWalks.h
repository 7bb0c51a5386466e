#pragma once
// Walks over old records that leave the walked record current again after
// each visit, whatever the visitor navigated.
#include <cstdint>
#include <functional>

#include "OldRecord.h"

// Every record of the type in slot order; the visitor gets it read.
void ForEachRecord(int32_t recordType, const std::function<void(OldRecord&)>& visit);
// Every record in the order of a key field (the visitor gets it read, of
// the type the key belongs to).
void ForEachRecordByKey(int32_t keyField, int32_t recordType, const std::function<void(OldRecord&)>& visit);
// Every member of the set owned by the record at ownerAddress, in set order.
// After each visit the member is the set's current member again, so a
// visitor may walk other sets (or this one from another owner).
void ForEachMember(db_address ownerAddress, int32_t set, const std::function<void(OldRecord&)>& visit);

// Keeps the current record: restores it when the scope ends.
class CurrencyGuard {
 public:
  CurrencyGuard();
  ~CurrencyGuard();
  CurrencyGuard(const CurrencyGuard&) = delete;
  CurrencyGuard& operator=(const CurrencyGuard&) = delete;
  db_address Saved() const { return saved_; }

 private:
  db_address saved_;
};
