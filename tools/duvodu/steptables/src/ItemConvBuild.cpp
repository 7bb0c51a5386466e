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

namespace {

constexpr int32_t kOwnUnit = 1;
constexpr int32_t kSecondUnit = 2;
constexpr int32_t kIgnoredUnit = 3;

}  // namespace

ItemConvEntry& BuildItemConv() {
  RegisterUomResumeFiles();
  ItemConvEntry entry;
  entry.stockUomId = DefaultUomId();
  ForEachMember(CurrentAddress(), kSetItemUnits, [&](OldRecord& unit) {
    const int32_t kind = unit.I32(8);
    if (kind == kIgnoredUnit) return;
    const SQLId uom = OwnerIdOrDefaultUom(kSetUomUses, true);
    if (kind == kOwnUnit)
      entry.stockUomId = uom;
    else if (kind == kSecondUnit)
      entry.oldUomId = uom;
    else
      entry.uoms.push_back(ItemConvUom{UomClassId(uom), uom, unit.F64(0)});
  });
  ResolveItemConv(entry, DefaultUomId());
  return AppendItemConv(std::move(entry));
}

void SortItemConv() {
  SortItemConvBy([](uint32_t oldAddress) { return LookupNewId(oldAddress, IdKind::kPrimary); });
}
