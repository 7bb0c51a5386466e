#pragma once
// The converters' lookups of old records' new ids in a run's id map.
#include <cstdint>

#include "IdMapChains.h"
#include "OldAddress.h"
#include "OldSchema.h"
#include "SQLValue.h"

namespace duvodu {

// Ends the run with "<what>: record not connected".
[[noreturn, gnu::cold]] void RaiseRecordNotConnected(const char* what);

// The primary id (kind -1) of the converted record; address 0 ends the run
// with "not connected" naming what, a miss is the id map's fatal error.
// Inline, as the lookup is: a record's lookups are not calls of their own.
inline SQLId PrimaryId(const idmap::Chains& ids, db_address address, const char* what = "record") {
  if (address == 0) RaiseRecordNotConnected(what);
  return idmap::Find(ids, address, IdKind::kPrimary);
}
// The id of the kind; null for address 0 or when there is none.
inline SQLId OptionalId(const idmap::Chains& ids, db_address address, IdKind kind) {
  if (address == 0) return SQLId{};
  return idmap::Find(ids, address, kind);
}
// The primary id of the owner in the set; null when not connected.
SQLId OwnerId(const idmap::Chains& ids, int32_t set);

}  // namespace duvodu
