/*
 * Turns a set's owner into its new id, and words the not-connected error.
 */
#include "IdLookups.h"

#include <string>

#include "ConversionError.h"
#include "ConverterIds.h"
#include "IdMap.h"

namespace duvodu {

void RaiseRecordNotConnected(const char* what) { RaiseConversionError(std::string(what) + ": record not connected"); }

SQLId OwnerId(const idmap::Chains& ids, int32_t set) {
  const db_address owner = OwnerAddr(set);
  // Address 0 would otherwise go on to a primary lookup, where a miss is fatal.
  if (owner == 0) return SQLId{};
  return LookupNewId(ids, owner, IdKind::kPrimary);
}

}  // namespace duvodu
