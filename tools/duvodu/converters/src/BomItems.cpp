// Steps 15 and 16: block setups and bill-of-material items.
#include "BomItems.h"

#include <string>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "ItemConv.h"
#include "OldRecord.h"
#include "OperationBlocks.h"
#include "OrderRecords.h"
#include "RoutingTree.h"
#include "SeenPairs.h"

namespace duvodu {

using namespace oldrec;

namespace {

struct BlockSetupRow {
  SQLId block;
  SQLId setup;
};

// The code of the record at the address from byte 8 (an operation, an item,
// a setup), for messages; empty for address 0.
std::string CodeAt(db_address address, size_t offset, size_t size) {
  if (address == 0) return std::string();
  const OldRecord record = OldRecord::Peek(address);
  return ColumnText(record.RawText(offset, size), size);
}

// "[OprBlock: <operation code> Item: <item description>]" of the current DBBPC.
std::string ComponentNames(db_address block, db_address item) {
  std::string operationCode;
  if (block != 0) operationCode = CodeAt(OwnerOf(block, kSetOperationBlocks), 8, 51);
  return "[OprBlock: " + operationCode + " Item: " + CodeAt(item, 59, 31) + "]";
}

SQLTime CheckedDate(int32_t old, const char* field, db_address block, db_address item, bool plusOne) {
  std::string where;
  if (!IsDateInRange(old)) where = std::string("DBBPC (") + field + ") " + ComponentNames(block, item);
  int32_t value = CheckedOldValue(old, where);
  return plusOne ? ConvertOldDatePlusOne(value, false) : ConvertOldDate(value);
}

}  // namespace

int32_t MapBomItemType(const OldRecord& bpc) {
  static const CodeMap<> kTypes({{0, 0}, {1, 1}, {2, 2}}, "Invalid BOMItemType : %d");
  return kTypes.Map(bpc.I32(dbbpc::kTypbpc));
}

int32_t MapConsumptionType(const OldRecord& bpc) {
  static const CodeMap<> kTypes({{0, 0}, {1, 1}, {2, 2}}, "Invalid ConsumptionType : %d");
  return kTypes.Map(bpc.I32(dbbpc::kCnsbpc));
}

BomItemWriter::BomItemWriter() : TableWriter<BomItemRow>("M_BOMITEM") {
  Id("BOMITEMID", &BomItemRow::id)
      .Id("OPERATIONBLOCKID", &BomItemRow::block)
      .Id("UOMID", &BomItemRow::uom)
      .Id("ITEMID", &BomItemRow::item)
      .Double("QTY", &BomItemRow::quantity)
      .Time("EFFECSTARTDATE", &BomItemRow::start)
      .Time("EFFECENDDATE", &BomItemRow::end)
      .Int("PCTREQUIRED", &BomItemRow::percentRequired)
      .Double("MULQTYUOM", &BomItemRow::unitFactor)
      .Int("BOMITEMTYPE", &BomItemRow::itemType)
      .Int("CONSUMPTIONTYPE", &BomItemRow::consumptionType)
      .Constant("MULTIPLEITEMS", 0)
      .Constant("ALTSELTYPE", 0);
}

void ConvertOprBlkSetups(StepContext& step) {
  TableWriter<BlockSetupRow> setups("M_OPRBLKSETUP");
  setups.Id("OPERATIONBLOCKID", &BlockSetupRow::block).Id("SETUPID", &BlockSetupRow::setup);
  step.TrackIf(setups, false, IdKind::kOperationBlock);
  SeenPairs written;
  ForEachRecord(kDbbac, [&](OldRecord& bac) {
    db_address setup = OwnerAddr(kSetSetupBlockSetups);
    db_address block = OwnerAddr(kSetBlockBlockSetups);
    BlockSetupRow row{};
    row.setup = step.PrimaryId(setup, "setup of a block setup");
    row.block = step.OptionalId(block, IdKind::kOperationBlock);
    if (row.block.IsNull()) return;  // a list block, or a block of no converted list
    // Two setups standing for their class on one block are one NULL pair.
    if (!written.Insert(row.block.value, row.setup.IsNull() ? -1 : row.setup.value)) {
      LogMessage("\nBlock setup DBBAC of setup %s repeats a setup of operation block %d: written once.\n",
                 CodeAt(setup, 8, 60).c_str(), row.block.value);
      return;
    }
    setups.Add(row, bac.Address(), row.block);
    TickProgress(step.Run());
  });
  step.Finish();
}

void ConvertBomItems(StepContext& step) {
  int32_t& ids = step.Counter("M_BOMITEM");
  BomItemWriter items;
  step.TrackIf(items, false, IdKind::kOperationBlock);
  ForEachRecord(kDbbpc, [&](OldRecord& bpc) {
    const db_address address = bpc.Address();
    db_address block = RequiredOwnerAddr(kSetBlockComponents, "bill-of-material item");
    db_address item = OwnerAddr(kSetItemComponents);
    BomItemRow row{};
    row.item = step.PrimaryId(item, "item of a bill-of-material item");
    row.uom = step.OwnerId(kSetUomUses);
    row.unitFactor = ItemUomFactor(step.Run().UnitTables(), row.item, row.uom);
    row.quantity = bpc.F64(dbbpc::kQtybpc);
    SnapToZero(row.quantity);
    row.itemType = MapBomItemType(bpc);
    row.consumptionType = MapConsumptionType(bpc);
    row.percentRequired = bpc.I16(dbbpc::kPctbpc);
    if (row.itemType != 1) {
      row.start = CheckedDate(bpc.I32(dbbpc::kDebbpc), "effecStartDate", block, item, false);
      row.end = CheckedDate(bpc.I32(dbbpc::kFinbpc), "effecEndDate", block, item, true);
    }
    // Every row carries its own entry's tag, so a refused batch names it.
    int written = 0;
    auto add = [&](const SQLId& blockId) {
      row.block = blockId;
      row.id = NextIdOf(ids);
      items.Add(row, address, row.id);
      ++written;
    };
    SQLId blockId = step.OptionalId(block, IdKind::kOperationBlock);
    if (!blockId.IsNull()) {
      add(blockId);
      TickProgress(step.Run());
    } else {
      const OldRecord bom = OldRecord::Peek(block);
      if (bom.I32(dbbom::kTypbom) == typbom::kListBlock) {
        RoutingTree tree = LoadBlockRouting(block);
        BomListTargets targets = WalkBomList(tree, tree.root);
        for (const std::string& line : targets.console) ConsoleText(line + "\n");
        for (db_address target : targets.blocks) add(step.OptionalId(target, IdKind::kOperationBlock));
      }
    }
    if (written == 0)
      LogMessage("\nBill of material item of item %s %s reaches no operation block: no row written.\n",
                 CodeAt(item, 8, 51).c_str(), ComponentNames(block, item).c_str());
  });
  step.Finish();
}

}  // namespace duvodu
