#pragma once
// The unit table and the item conversion list of a run, kept across steps:
// what the unit and item steps build and the later steps convert by.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "IdMapChains.h"
#include "ItemConv.h"
#include "SQLValue.h"
#include "UomTable.h"

namespace duvodu {

struct UomTables {
  std::vector<UomTableEntry> table;
  std::map<int32_t, std::string> codes;  // for messages only
  std::vector<ItemConvEntry> items;
  bool itemsSorted = true;  // item ids taken and the list in their order
  SQLId defaultUomId;
  bool writersRegistered = false;  // their resume files' writers, once per run
  // The run's id map: the item list is sorted by the items' new ids, the
  // owner unit looked up in it.
  const idmap::Chains* ids = nullptr;
};

}  // namespace duvodu
