#pragma once
// Owners and ids of old records for the converters.
#include <cstdint>
#include <string>

#include "IdMapChains.h"
#include "OldSchema.h"
#include "SQLValue.h"
#include "OldAddress.h"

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
// The primary id (kind -1) of the converted record; address 0 ends the run
// with "not connected" naming what, a miss is the id map's fatal error.
SQLId PrimaryId(const idmap::Chains& ids, db_address address, const char* what = "record");
// The id of the kind; null for address 0 or when there is none.
SQLId OptionalId(const idmap::Chains& ids, db_address address, IdKind kind);
// The primary id of the owner in the set; null when not connected.
SQLId OwnerId(const idmap::Chains& ids, int32_t set);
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
