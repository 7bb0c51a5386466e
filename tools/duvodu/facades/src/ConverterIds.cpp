#include "ConverterIds.h"

#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "IdHashTable.h"
#include "SequenceTable.h"
#include "tdd_records.h"

db_address OwnerAddr(int32_t set) {
  const db_address saved = CurrentAddress();
  const db_address owner = tdd_find_owner(set) ? CurrentAddress() : 0;
  RestoreCurrent(saved);
  return owner;
}

db_address OwnerOf(db_address record, int32_t set) {
  const db_address saved = CurrentAddress();
  if (saved != record) MakeCurrent(record);
  const db_address owner = tdd_find_owner(set) ? CurrentAddress() : 0;
  RestoreCurrent(saved);
  return owner;
}

namespace {

[[noreturn]] void RaiseNotConnected(db_address record, int32_t set, const char* what) {
  std::string text = std::string(what) + ": record not connected through set " + std::to_string(set);
  AppendElementCode(text, record);
  RaiseConversionError(text);
}

}  // namespace

db_address RequiredOwnerAddr(int32_t set, const char* what) {
  const db_address owner = OwnerAddr(set);
  if (owner == 0) RaiseNotConnected(CurrentAddress(), set, what);
  return owner;
}

db_address RequiredOwnerOf(db_address record, int32_t set, const char* what) {
  const db_address owner = OwnerOf(record, set);
  if (owner == 0) RaiseNotConnected(record, set, what);
  return owner;
}

SQLId PrimaryId(db_address address, const char* what) {
  if (address == 0) RaiseConversionError(std::string(what) + ": record not connected");
  return LookupNewId(address, IdKind::kPrimary);
}

SQLId OptionalId(db_address address, IdKind kind) {
  if (address == 0) return SQLId{};
  return LookupNewId(address, kind);
}

SQLId OwnerId(int32_t set) {
  const db_address owner = OwnerAddr(set);
  if (owner == 0) return SQLId{};
  return LookupNewId(owner, IdKind::kPrimary);
}

int32_t& Counter(const std::string& table) {
  int32_t* counter = TheSequenceTable().Counter(table);
  if (!counter) RaiseConversionError("No M_SEQUENCE counter for table " + table + ": the target is incomplete");
  return *counter;
}

SQLId NextIdOf(int32_t& counter) {
  SQLId id;
  id.value = counter++;
  id.indicator = 0;
  return id;
}
