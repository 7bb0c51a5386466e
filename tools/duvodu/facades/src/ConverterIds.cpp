#include "ConverterIds.h"

#include "ConversionError.h"
#include "ElementCodes.h"
#include "ConverterWalks.h"
#include "tdd_records.h"

namespace duvodu {

namespace {

// The owner of the current record in the set, then the saved record current
// again: a found owner is current, so it is made current without asking.
db_address FindOwnerAndReturnTo(int32_t set, db_address saved) {
  if (!tdd_find_owner(set)) {
    RestoreCurrent(saved);
    return 0;
  }
  const db_address owner = CurrentAddress();
  if (saved != 0) MakeCurrent(saved);
  return owner;
}

}  // namespace

db_address OwnerAddr(int32_t set) { return FindOwnerAndReturnTo(set, CurrentAddress()); }

db_address OwnerOf(db_address record, int32_t set) {
  const db_address saved = CurrentAddress();
  if (saved != record) MakeCurrent(record);
  return FindOwnerAndReturnTo(set, saved);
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

int32_t& Counter(SequenceCounters& counters, const std::string& table) {
  int32_t* counter = counters.Counter(table);
  if (!counter) RaiseConversionError("No M_SEQUENCE counter for table " + table + ": the target is incomplete");
  return *counter;
}

SQLId NextIdOf(int32_t& counter) {
  SQLId id;
  id.value = counter++;
  id.indicator = 0;
  return id;
}

}  // namespace duvodu
