#include "StepContext.h"
#include "ItemConv.h"
#include "ItemUoms.h"
#include "TableWriter.h"
#include "UomTable.h"

namespace duvodu {

namespace {

struct ItemUomRow {
  SQLId item, uom;
  double multiplier;
};

}  // namespace

void ConvertItemUoms(StepContext& step) {
  TableWriter<ItemUomRow> rows("M_ITEMUOM");
  rows.Id("ITEMID", &ItemUomRow::item).Id("UOMID", &ItemUomRow::uom).Double("MULTIPLIER", &ItemUomRow::multiplier);
  for (const ItemConvEntry& e : ItemConvList(step.Run().UnitTables()))
    for (const ItemConvUom& u : e.uoms) rows.Add(ItemUomRow{e.itemId, u.uomId, u.multiplier}, e.oldAddress, SQLId());
  // The rows have no ids of their own: flushed here rather than tracked.
  rows.Flush();
  step.Finish();
  ClearItemConv(step.Run().UnitTables());
  ClearUomTable(step.Run().UnitTables());
}

}  // namespace duvodu
