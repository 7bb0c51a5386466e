#pragma once
// The item conversion list's process state and the rule that settles an
// item's units, apart from the old-record walk that gathers them.
#include <functional>
#include <vector>

#include "ItemConv.h"

namespace duvodu {

struct UomTables;

// Steps 3-5 of building an entry: `entry` holds the stock unit (own unit
// record or the default unit), the old unit (second unit record or null)
// and the alternative units as read; `defaultUomId` is the default unit.
void ResolveItemConv(UomTables& units, ItemConvEntry& entry, SQLId defaultUomId);
ItemConvEntry& AppendItemConv(UomTables& units, ItemConvEntry entry);
// Sets every item id through `newItemId` (old address -> id), then sorts.
void SortItemConvBy(UomTables& units, const std::function<SQLId(uint32_t)>& newItemId);
// False between the first BuildItemConv and SortItemConv.
bool ItemConvSorted(UomTables& units);
// A reloaded list (already in item id order) replaces the current one.
void ReplaceItemConv(UomTables& units, std::vector<ItemConvEntry> list);

}  // namespace duvodu
