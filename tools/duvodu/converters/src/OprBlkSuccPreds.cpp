// Step 17: operation block successors and the processes' own items.
#include "OprBlkSuccPreds.h"

#include "BomItems.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "ItemConv.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "OperationBlocks.h"
#include "RoutingTree.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

struct SuccPredRow {
  SQLId id;
  SQLId process;
  SQLId predecessor;
  SQLId successor;
};

}  // namespace

// Runs WalkSuccession over the routing tree of each DBPCD record and turns the result into rows:
// its pairs go to M_OPRBLKSUCCPRED, its last blocks to M_BOMITEM. Processes, items and operation
// blocks are looked up here by old address, so the steps that register their ids have to run
// first.
void ConvertOprBlkSuccPreds(StepContext& step) {
  int32_t& bomIds = step.Counter("M_BOMITEM");
  int32_t& pairIds = step.Counter("M_OPRBLKSUCCPRED");
  BomItemWriter items;
  TableWriter<SuccPredRow> pairs("M_OPRBLKSUCCPRED");
  pairs.Id("OPRBLKSUCCPREDID", &SuccPredRow::id)
      .Id("PROCESSID", &SuccPredRow::process)
      .Id("OPRBLKPREDID", &SuccPredRow::predecessor)
      .Id("OPRBLKSUCCID", &SuccPredRow::successor);
  // Both writers are flushed and committed before the save point.
  step.TrackIf(pairs, false, IdKind::kOperationBlock);
  step.TrackIf(items, false, IdKind::kOperationBlock);
  int32_t pairCount = 0;
  ForEachRecord(kDbpcd, [&](OldRecord& process) {
    // RequiredOwnerAddr takes no record and answers for the process the walk stands on, so ask it
    // before the routing tree is read.
    db_address item = RequiredOwnerAddr(kSetItemProcesses, "process");
    SQLId itemId = step.PrimaryId(item, "item of a process");
    SQLId processId = step.PrimaryId(process.Address(), "process");
    RoutingTree tree = LoadRoutingTree(process.Address());
    SuccessionResult result = WalkSuccession(tree, item);
    for (const auto& [predecessor, successor] : result.pairs) {
      SuccPredRow row{};
      row.id = NextIdOf(pairIds);
      row.process = processId;
      row.predecessor = step.OptionalId(predecessor, IdKind::kOperationBlock);
      row.successor = step.OptionalId(successor, IdKind::kOperationBlock);
      // A pair has no old record of its own, hence the address 0.
      pairs.Add(row, 0, row.id);
      ++pairCount;
    }
    // A process with two last blocks gives two M_BOMITEM rows for the same item, both added under
    // the process's old address.
    for (db_address last : result.lastBlocks) {
      BomItemRow row{};
      row.id = NextIdOf(bomIds);
      row.block = step.OptionalId(last, IdKind::kOperationBlock);
      row.item = itemId;
      // The unit has to be set before the factor, which is worked out from it.
      row.uom = ItemStockUomId(step.Run().UnitTables(), itemId);
      row.unitFactor = ItemUomFactor(step.Run().UnitTables(), itemId, row.uom);
      row.quantity = 1.0;
      row.percentRequired = 100;
      row.itemType = 1;
      row.consumptionType = 2;
      items.Add(row, process.Address(), row.id);
    }
    TickProgress(step.Run());
  });
  step.AddSummary("OprBlkSuccPred", pairCount);
  step.Finish();
}

}  // namespace duvodu
