#pragma once
// Ids in the resume files: {i32 value, i32 null indicator} (FILES.md).
#include <cstdint>
#include <vector>

#include "LittleEndian.h"
#include "SQLValue.h"

namespace duvodu {

namespace resumebytes {

// Writers write -1 / 0 indicators whatever the id carried.
inline void PutId(std::vector<unsigned char>& out, const SQLId& id) {
  bool null = id.IsNull();
  PutLE32(out, static_cast<uint32_t>(null ? -1 : id.value));
  PutLE32(out, static_cast<uint32_t>(null ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE));
}

// An older file may carry 2-byte Oracle indicators: nullness as the SQL
// layer tests it; the id comes back with a -1 / 0 indicator.
inline SQLId GetId(const unsigned char* p) {
  SQLId id;
  if (!SQLIsNull(static_cast<int32_t>(GetLE32(p + 4)), SQLDbms::Oracle))
    id.AssignNotNull(static_cast<int32_t>(GetLE32(p)));
  return id;
}

}  // namespace resumebytes

}  // namespace duvodu
