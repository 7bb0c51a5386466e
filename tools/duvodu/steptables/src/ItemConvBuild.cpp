// The item conversion entry of an old item, gathered from its unit records
// (DBPUC, kSetItemUnits), and the new item ids once step 7 moved them.
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "IdHashTable.h"
#include "OldSchema.h"
#include "ItemConv.h"
#include "ItemConvState.h"
#include "UomResumeFiles.h"
#include "UomTable.h"
#include "tdd_records.h"

using namespace oldrec;

ItemConvEntry& BuildItemConv() {
  RegisterUomResumeFiles();
  ItemConvEntry entry;
  entry.stockUomId = DefaultUomId();
  ForEachMember(CurrentAddress(), kSetItemUnits, [&](OldRecord& unit) {
    const int32_t kind = unit.I32(dbpuc::kTyppuc);
    if (kind == typpuc::kIgnored) return;
    const SQLId uom = OwnerIdOrDefaultUom(kSetUomUses, true);
    if (kind == typpuc::kStockUnit)
      entry.stockUomId = uom;
    else if (kind == typpuc::kSecondUnit)
      entry.oldUomId = uom;
    else
      entry.uoms.push_back(ItemConvUom{UomClassId(uom), uom, unit.F64(dbpuc::kMulpuc)});
  });
  ResolveItemConv(entry, DefaultUomId());
  return AppendItemConv(std::move(entry));
}

void SortItemConv() {
  SortItemConvBy([](uint32_t oldAddress) { return LookupNewId(oldAddress, IdKind::kPrimary); });
}
