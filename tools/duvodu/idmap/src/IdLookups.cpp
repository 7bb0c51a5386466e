#include "IdLookups.h"

#include <string>

#include "ConversionError.h"
#include "ConverterIds.h"
#include "IdMap.h"

namespace duvodu {

SQLId PrimaryId(const idmap::Chains& ids, db_address address, const char* what) {
  if (address == 0) RaiseConversionError(std::string(what) + ": record not connected");
  return LookupNewId(ids, address, IdKind::kPrimary);
}

SQLId OptionalId(const idmap::Chains& ids, db_address address, IdKind kind) {
  if (address == 0) return SQLId{};
  return LookupNewId(ids, address, kind);
}

SQLId OwnerId(const idmap::Chains& ids, int32_t set) {
  const db_address owner = OwnerAddr(set);
  if (owner == 0) return SQLId{};
  return LookupNewId(ids, owner, IdKind::kPrimary);
}

}  // namespace duvodu
