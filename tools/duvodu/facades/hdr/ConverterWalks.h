#pragma once
// Walks over old records that leave the walked record current again after
// each visit, whatever the visitor navigated, and the caller's current
// record current again when they end. A restore that fails ends the run.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "OldRecord.h"

namespace duvodu {

// The visitor of a walk, held by reference: a walk calls it and never keeps
// it, so a lambda of any size is passed without the heap copy a
// std::function makes of one that captures more than two words.
class RecordVisit {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RecordVisit>>>
  RecordVisit(F&& visit)  // NOLINT: any callable of an OldRecord&, as a std::function takes it
      : visitor_(const_cast<void*>(static_cast<const void*>(std::addressof(visit)))),
        call_([](void* visitor, OldRecord& record) { (*static_cast<std::remove_reference_t<F>*>(visitor))(record); }) {}
  void operator()(OldRecord& record) const { call_(visitor_, record); }

 private:
  void* visitor_;
  void (*call_)(void*, OldRecord&);
};

// Makes the record at the address current. An address the old database does
// not hold (0 included) ends the run with a logged KvException naming it.
void MakeCurrent(db_address address);
// The address of the current record; 0 when there is none.
db_address CurrentAddress();
// Makes the record saved before a read current again (nothing when none was
// current or it still is); a failure ends the run as MakeCurrent does.
void RestoreCurrent(db_address saved);
// Whether the current record owns at least one member in the set.
bool HasMembers(int32_t set);
// The address of the first record in the order of the key field; 0 when the
// key has no entry. The current record stays current.
db_address FirstByKey(int32_t keyField);
// The address as the logs print it.
std::string AddressText(db_address address);

// Every record of the type in slot order; the visitor gets it read.
void ForEachRecord(int32_t recordType, RecordVisit visit);
// Every record in the order of a key field (the visitor gets it read, of
// the type the key belongs to).
void ForEachRecordByKey(int32_t keyField, int32_t recordType, RecordVisit visit);
// Every member of the set owned by the record at ownerAddress, in set order.
// After each visit the member is the set's current member again, so a
// visitor may walk other sets (or this one from another owner). An owner
// the old database does not hold ends the run as MakeCurrent does.
void ForEachMember(db_address ownerAddress, int32_t set, RecordVisit visit);

}  // namespace duvodu
