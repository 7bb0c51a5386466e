#pragma once
// What a converter reads back from the target, on the current connection.
#include <cstdint>
#include <string>
#include <vector>

#include "SQLValue.h"

namespace duvodu {

// The ids of idColumn (qualified) over the tables joined by the condition,
// all fetched before the caller changes any row.
std::vector<SQLId> SelectTargetIds(const std::vector<const char*>& tables, const std::string& idColumn,
                                   const std::string& where);
// The server's clock, read once per call.
SQLTime TargetServerTime();
// The target's system parameter as a number (a missing row is a logged error).
int32_t TargetSysParamInt(int32_t number);

}  // namespace duvodu
