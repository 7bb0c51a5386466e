// The item conversion entry of an old item, gathered from its unit records
// (DBPUC, kSetItemUnits), and the new item ids once step 7 moved them.
#include "ConverterFacades.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "OldSchema.h"
#include "ItemConv.h"
#include "ItemConvState.h"
#include "UomResumeFiles.h"
#include "UomTable.h"
#include "tdd_records.h"

namespace duvodu {

using namespace oldrec;

ItemConvEntry& BuildItemConv(UomTables& units) {
  RegisterUomResumeFiles(units);
  ItemConvEntry entry;
  entry.stockUomId = units.defaultUomId;
  ForEachMember(CurrentAddress(), kSetItemUnits, [&](OldRecord& unit) {
    const int32_t kind = unit.I32(dbpuc::kTyppuc);
    if (kind == typpuc::kIgnored) return;
    const SQLId uom = OwnerIdOrDefaultUom(units, kSetUomUses, true);
    if (kind == typpuc::kStockUnit)
      entry.stockUomId = uom;
    else if (kind == typpuc::kSecondUnit)
      entry.oldUomId = uom;
    else
      entry.uoms.push_back(ItemConvUom{UomClassId(units, uom), uom, unit.F64(dbpuc::kMulpuc)});
  });
  ResolveItemConv(units, entry, units.defaultUomId);
  return AppendItemConv(units, std::move(entry));
}

void SortItemConv(UomTables& units) {
  SortItemConvBy(units,
                 [&units](uint32_t oldAddress) { return LookupNewId(*units.ids, oldAddress, IdKind::kPrimary); });
}

}  // namespace duvodu
