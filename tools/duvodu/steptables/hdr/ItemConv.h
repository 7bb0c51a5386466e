#pragma once
// Item conversion table: per item its stock unit, the old unit its old
// quantities are in, the factor between them and its alternative units.
// Built by the item converter (step 7), used by the converters that bring
// quantities into stock units, written to M_ITEMUOM by step 28. Saved as
// "itemconv.bin" at save point 7 and reloaded on resume.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Status.h"
#include "SQLValue.h"

namespace duvodu {

struct UomTables;

struct ItemConvUom {
  SQLId classId;
  SQLId uomId;
  double multiplier = 0.0;
};

struct ItemConvEntry {
  SQLId itemId;             // null until SortItemConv
  uint32_t oldAddress = 0;  // the old item record; set by the item converter
  SQLId stockUomId;
  SQLId oldUomId;
  double factor = 0.0;
  std::vector<ItemConvUom> uoms;  // alternative units
};

// Builds the entry of the current old item from its unit records
// (kSetItemUnits), appends it and returns it. The reference stays valid until the
// next call. The current record is the item again on return.
ItemConvEntry& BuildItemConv(UomTables& units);
// Takes each entry's new item id from the id map (kind -1) and sorts by it;
// after the item converter's MovePendingIds.
void SortItemConv(UomTables& units);
void ClearItemConv(UomTables& units);
const std::vector<ItemConvEntry>& ItemConvList(UomTables& units);

// Null when the item has no entry; the lookups below raise KvException
// naming the item instead of using a neighbour's entry.
const ItemConvEntry* FindItemConv(UomTables& units, SQLId itemId);
SQLId ItemStockUomId(UomTables& units, SQLId itemId);
// The factor from `uom` into the item's stock unit terms; a null `uom`
// becomes the stock unit (the caller's value changes).
double ItemUomFactor(UomTables& units, SQLId itemId, SQLId& uom);

// "itemconv.bin": each entry, then its alternative units (resume/FILES.md).
std::vector<unsigned char> EncodeItemConvFile(const std::vector<ItemConvEntry>& list);
// A count beyond the bytes left or a cut record is refused: Corruption with
// the reason (the list left empty). Over raw bytes so that a fuzz target can
// drive it.
Status DecodeItemConvFile(const unsigned char* data, size_t size, std::vector<ItemConvEntry>& list);

// "itemconv.bin" of the current list: Ok or the error of the write; read
// back: Ok, the error of the read, or Corruption when it is refused.
Status WriteItemConvFile(UomTables& units);
Status ReadItemConvFile(UomTables& units);
// The run's reload after step 7, with its messages; Aborted on failure.
Status ReloadItemConv(UomTables& units);

}  // namespace duvodu
