#pragma once
// Owners and ids of old records for the converters.
#include <cstdint>
#include <string>

#include "OldSchema.h"
#include "SQLValue.h"
#include "OldAddress.h"

namespace duvodu {

// The owner of the current record in the set; 0 when not connected. The
// current record stays.
db_address OwnerAddr(int32_t set);
// As OwnerAddr; not connected ends the run with a logged KvException:
// "WHAT: record not connected through set N" and the current record's
// element code.
db_address RequiredOwnerAddr(int32_t set, const char* what);
// The owner in the set of the record at the address (OldRecord::Owner for a
// record not read); the current record stays current.
db_address OwnerOf(db_address record, int32_t set);
// As OwnerOf; not connected ends the run as RequiredOwnerAddr does, naming
// the record.
db_address RequiredOwnerOf(db_address record, int32_t set, const char* what);
// Where a run keeps its next-id counters, one per target table (its
// sequence table).
class SequenceCounters {
 public:
  // The counter of the table, or null.
  virtual int32_t* Counter(const std::string& table) = 0;

 protected:
  ~SequenceCounters() = default;
};
// The next-id counter of a target table; a table without an M_SEQUENCE row
// ends the run with a logged KvException naming it.
int32_t& Counter(SequenceCounters& counters, const std::string& table);
// Takes the counter's value as the new id and advances it.
SQLId NextIdOf(int32_t& counter);

}  // namespace duvodu
