#pragma once
// Steps 15 and 16: block setups (DBBAC) become M_OPRBLKSETUP rows, the
// bill-of-material entries of the blocks (DBBPC) M_BOMITEM rows. An entry on
// a list block gets a row for every operation block the list reaches.
#include <cstdint>

#include "SQLValue.h"
#include "TableWriter.h"

namespace duvodu {

class OldRecord;

class StepContext;

void ConvertOprBlkSetups(StepContext& step);
void ConvertBomItems(StepContext& step);

// DBBPC bytes 24-27 and 16-19: 0, 1 and 2 as they are; any other ends the run
// with "Invalid BOMItemType : %d" / "Invalid ConsumptionType : %d".
int32_t MapBomItemType(const OldRecord& bpc);
int32_t MapConsumptionType(const OldRecord& bpc);

// One M_BOMITEM row; the process items of step 17 use the same writer.
struct BomItemRow {
  SQLId id;
  SQLId block;
  SQLId uom;
  SQLId item;
  double quantity;
  SQLTime start;  // 0: NULL
  SQLTime end;
  int32_t percentRequired;
  double unitFactor;
  int32_t itemType;
  int32_t consumptionType;
};

// The writer of M_BOMITEM with every column bound (MULTIPLEITEMS and
// ALTSELTYPE 0 as literals).
class BomItemWriter : public TableWriter<BomItemRow> {
 public:
  BomItemWriter();
};

}  // namespace duvodu
