#pragma once
// The unit table's process state as step 6 and the reload set it.
#include <string>
#include <vector>

#include "UomTable.h"

namespace duvodu {

struct UomTables;

// Codes of the units, for messages that name one.
void RememberUomCode(UomTables& units, SQLId uomId, const std::string& code);
// A reloaded table (already in unit id order) replaces the current one.
void ReplaceUomTable(UomTables& units, std::vector<UomTableEntry> table);

}  // namespace duvodu
