#include "ConverterWalks.h"

#include "ConversionError.h"
#include "tdd_records.h"

namespace duvodu {

void MakeCurrent(db_address address) {
  if (address == 0 || tdd_set_current_dba(address) != 0)
    RaiseConversionError("Unable to make the old record at " + AddressText(address) + " current");
}

db_address CurrentAddress() { return tdd_current_dba(); }

bool HasMembers(int32_t set) { return tdd_has_members(set); }

db_address FirstByKey(int32_t keyField) {
  const db_address caller = tdd_current_dba();
  const db_address first = tdd_key_first(keyField) ? tdd_current_dba() : 0;
  RestoreCurrent(caller);
  return first;
}

std::string AddressText(db_address address) { return tdd_dba_text(address); }

// Asking for the current record also clears the status a failed find left,
// as making it current again would.
void RestoreCurrent(db_address saved) {
  if (saved != 0 && tdd_current_dba() != saved) MakeCurrent(saved);
}

namespace {

// Visits the records of the type that first() and next() make current in
// turn; each visit goes on from its own record, and the caller's stays current.
template <class First, class Next>
void WalkRecords(int32_t recordType, First first, Next next, RecordVisit visit) {
  const db_address caller = tdd_current_dba();
  for (bool ok = first(); ok && tdd_ok(); ok = next()) {
    const db_address address = tdd_current_dba();
    OldRecord record = OldRecord::ReadCurrent(recordType);
    visit(record);
    RestoreCurrent(address);
  }
  RestoreCurrent(caller);
}

}  // namespace

void ForEachRecord(int32_t recordType, RecordVisit visit) {
  WalkRecords(
      recordType, [&] { return tdd_rec_first(recordType); }, [] { return tdd_rec_next(); }, visit);
}

void ForEachRecordByKey(int32_t keyField, int32_t recordType, RecordVisit visit) {
  WalkRecords(
      recordType, [&] { return tdd_key_first(keyField); }, [&] { return tdd_key_next(keyField); }, visit);
}

void ForEachMember(db_address ownerAddress, int32_t set, RecordVisit visit) {
  const db_address caller = tdd_current_dba();
  // Most walks start from the current record: it stays current.
  const bool fromCaller = ownerAddress != 0 && caller == ownerAddress;
  if (!fromCaller) MakeCurrent(ownerAddress);
  bool visited = false;
  if (tdd_owner_from_current(set) == 0) {
    for (bool ok = tdd_find_first(set); ok; ok = tdd_find_next(set)) {
      const db_address member = tdd_current_dba();
      OldRecord record = OldRecord::ReadCurrentAnyType();
      visited = true;
      visit(record);
      // The walk goes on from this member, whatever the visitor did to the set.
      RestoreCurrent(member);
      tdd_member_from_current(set);
    }
  }
  if (caller != 0 && (visited || !fromCaller)) MakeCurrent(caller);
}

}  // namespace duvodu
