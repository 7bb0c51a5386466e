// The item conversion list: how each item's units settle, the lookups of the
// converters that bring quantities into stock units, and the resume file's
// bytes.
#include "ItemConv.h"

#include <algorithm>
#include <cmath>

#include "ConversionError.h"
#include "UomTables.h"
#include "ItemConvState.h"
#include "ResumeIds.h"
#include "UomTable.h"

namespace duvodu {

namespace {

// Settles which unit an item is stocked in, keeps the entries in a list and answers factor lookups
// from it. Entries are appended unsorted, then given their new item ids and sorted; the lookups
// bisect, so they need that sort, or a reloaded list already in order, first. The encoder and
// decoder share one byte layout, a fixed part per entry followed by its units, and must change
// together.
constexpr double kUnitTolerance = 1e-5;
constexpr size_t kItemEntryBytes = 64;
constexpr size_t kUomBytes = 24;
// Ids take 8 bytes, so the count follows 8 + 4 + 8 + 8 + 4 + 8 + 4 = 44 bytes.
constexpr size_t kCountOffset = 44;

// Two nulls count as the same id, while a null never equals a set one.
bool SameId(const SQLId& a, const SQLId& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  return a.value == b.value;
}

bool NearOne(double m) { return std::fabs(m - 1.0) < kUnitTolerance; }

bool ByItem(const ItemConvEntry& a, const ItemConvEntry& b) { return a.itemId.value < b.itemId.value; }

const ItemConvEntry& RequireItemConv(UomTables& units, SQLId itemId) {
  const ItemConvEntry* e = FindItemConv(units, itemId);
  if (e == nullptr)
    RaiseConversionError("Item " + std::to_string(itemId.IsNull() ? -1 : itemId.value) +
                         " has no entry in the item conversion table. Source database may be corrupted.");
  return *e;
}

}  // namespace

// Keeps the found stock unit only if the item lists it with multiplier 1. Otherwise the first unit
// with multiplier 1, or else the default unit, becomes the stock unit and the found one the old
// unit. Example: S is found, the item lists B (class 2, multiplier 1) and T (class 1, multiplier
// 3), S is in class 1, F(T) = 10 and F(S) = 2. B becomes stock, the factor is 10 / 2 x 3 = 15, and
// only T is kept.
void ResolveItemConv(UomTables& units, ItemConvEntry& entry, SQLId defaultUomId) {
  const SQLId found = entry.stockUomId;
  SQLId class1 = UomClassId(units, found);
  auto own =
      std::find_if(entry.uoms.begin(), entry.uoms.end(), [&](const ItemConvUom& u) { return SameId(u.uomId, found); });
  if (own == entry.uoms.end() || !NearOne(own->multiplier)) {
    auto one =
        std::find_if(entry.uoms.begin(), entry.uoms.end(), [](const ItemConvUom& u) { return NearOne(u.multiplier); });
    entry.oldUomId = found;
    if (one != entry.uoms.end()) {
      entry.stockUomId = one->uomId;
      class1 = one->classId;
    } else {
      entry.stockUomId = defaultUomId;
      class1 = UomClassId(units, defaultUomId);
    }
  }
  SQLId class2;
  if (!entry.oldUomId.IsNull()) class2 = UomClassId(units, entry.oldUomId);

  std::vector<ItemConvUom> kept;
  // Units of the stock unit's class are dropped, since the unit table alone converts within a
  // class. If several units share the old unit's class, the last one sets the factor.
  for (const ItemConvUom& u : entry.uoms) {
    if (SameId(u.classId, class1)) {
      if (SameId(class2, class1)) entry.factor = UomConversionFactor(units, u.uomId, entry.oldUomId) * u.multiplier;
    } else {
      if (SameId(u.classId, class2)) entry.factor = UomConversionFactor(units, u.uomId, entry.oldUomId) * u.multiplier;
      kept.push_back(u);
    }
  }
  entry.uoms = std::move(kept);
}

// The first append reserves room; growth past it moves the entries, so a returned reference must
// not outlive the next append.
ItemConvEntry& AppendItemConv(UomTables& units, ItemConvEntry entry) {
  std::vector<ItemConvEntry>& list = units.items;
  if (list.capacity() == 0) list.reserve(10000);
  list.push_back(std::move(entry));
  units.itemsSorted = false;
  return list.back();
}

// Ids must be taken before sorting, as they are the sort key. Entries with equal ids keep their
// append order.
void SortItemConvBy(UomTables& units, const std::function<SQLId(uint32_t)>& newItemId) {
  std::vector<ItemConvEntry>& list = units.items;
  for (ItemConvEntry& e : list) e.itemId = newItemId(e.oldAddress);
  std::stable_sort(list.begin(), list.end(), ByItem);
  units.itemsSorted = true;
}

bool ItemConvSorted(UomTables& units) { return units.itemsSorted; }

void ClearItemConv(UomTables& units) {
  units.items.clear();
  units.items.shrink_to_fit();
  units.itemsSorted = true;
}

const std::vector<ItemConvEntry>& ItemConvList(UomTables& units) { return units.items; }

// Marks the list sorted without checking; the caller must pass it in item id order, which
// DecodeItemConvFile enforces.
void ReplaceItemConv(UomTables& units, std::vector<ItemConvEntry> list) {
  units.items = std::move(list);
  units.itemsSorted = true;
}

const ItemConvEntry* FindItemConv(UomTables& units, SQLId itemId) {
  if (itemId.IsNull()) return nullptr;
  ItemConvEntry probe;
  probe.itemId = itemId;
  const std::vector<ItemConvEntry>& list = units.items;
  auto it = std::lower_bound(list.begin(), list.end(), probe, ByItem);
  if (it == list.end() || it->itemId.IsNull() || it->itemId.value != itemId.value) return nullptr;
  return &*it;
}

SQLId ItemStockUomId(UomTables& units, SQLId itemId) { return RequireItemConv(units, itemId).stockUomId; }

// Within the stock unit's class the unit table gives the factor: F(stock) = 1 and F(uom) = 4 yield
// 0.25. Otherwise the first alternative unit of the same class bridges the two, and with none the
// factor is 1.
double ItemUomFactor(UomTables& units, SQLId itemId, SQLId& uom) {
  const ItemConvEntry& e = RequireItemConv(units, itemId);
  if (uom.IsNull()) uom = e.stockUomId;
  SQLId cls = UomClassId(units, uom);
  if (SameId(cls, UomClassId(units, e.stockUomId))) return UomConversionFactor(units, e.stockUomId, uom);
  for (const ItemConvUom& u : e.uoms)
    if (SameId(u.classId, cls)) return UomConversionFactor(units, u.uomId, uom) * u.multiplier;
  return 1.0;
}

std::vector<unsigned char> EncodeItemConvFile(const std::vector<ItemConvEntry>& list) {
  using namespace resumebytes;
  std::vector<unsigned char> out;
  for (const ItemConvEntry& e : list) {
    PutId(out, e.itemId);
    PutLE32(out, e.oldAddress);
    PutId(out, e.stockUomId);
    PutId(out, e.oldUomId);
    PutLE32(out, 0);
    PutLE64Double(out, e.factor);
    PutLE32(out, 0);
    PutLE32(out, static_cast<uint32_t>(e.uoms.size()));
    for (int i = 0; i < 4; ++i) PutLE32(out, 0);
    for (const ItemConvUom& u : e.uoms) {
      PutId(out, u.classId);
      PutId(out, u.uomId);
      PutLE64Double(out, u.multiplier);
    }
  }
  return out;
}

Status DecodeItemConvFile(const unsigned char* data, size_t size, std::vector<ItemConvEntry>& list) {
  using namespace resumebytes;
  list.clear();
  size_t at = 0;
  // The message is built before the list is cleared, because the list's size is the number of the
  // failing entry.
  auto fail = [&](const std::string& why) {
    Status refused =
        Status::Corruption("item entry " + std::to_string(list.size()) + " at byte " + std::to_string(at), why);
    list.clear();
    return refused;
  };
  while (at < size) {
    if (size - at < kItemEntryBytes) return fail("cut short");
    const unsigned char* p = data + at;
    ItemConvEntry e;
    e.itemId = GetId(p);
    e.oldAddress = GetLE32(p + 8);
    e.stockUomId = GetId(p + 12);
    e.oldUomId = GetId(p + 20);
    e.factor = GetLE64Double(p + 32);
    uint32_t count = GetLE32(p + kCountOffset);
    // Checked before the reserve, so a damaged count cannot ask for huge memory. Dividing avoids
    // overflow: with 100 bytes left, (100 - 64) / 24 allows 1 unit.
    if (count > (size - at - kItemEntryBytes) / kUomBytes)
      return fail("unit count " + std::to_string(count) + " beyond the end");
    // Equal ids pass; only a falling id is refused, as it would break the bisecting lookup.
    if (!list.empty() && e.itemId.value < list.back().itemId.value) return fail("out of item id order");
    at += kItemEntryBytes;
    e.uoms.reserve(count);
    for (uint32_t k = 0; k < count; ++k, at += kUomBytes) {
      const unsigned char* q = data + at;
      e.uoms.push_back(ItemConvUom{GetId(q), GetId(q + 8), GetLE64Double(q + 16)});
    }
    list.push_back(std::move(e));
  }
  return Status::Ok();
}

}  // namespace duvodu
