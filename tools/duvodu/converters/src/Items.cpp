// Step 7: DBPCE -> M_ITEM, the item conversion table, the long descriptions.
#include "Items.h"

#include <optional>
#include <string>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "RecordDates.h"
#include "TableWriter.h"
#include "TargetReads.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Makes one M_ITEM row from each DBPCE record and builds the item's unit conversion entry along
// the way. ConvertItems maps the record's codes, dates and quantities, adds the row under the next
// id, and remembers which old address got which id. Only when those ids are registered does
// ConvertItemLongDescription walk DBPCE a second time, finding each row again through the old
// address and updating its text. The Map functions and CorrectRcmType work on the values they are
// given and touch no table.
constexpr int32_t kMtoParameter = 50;
constexpr size_t kLongDescriptionMax = 2000;

// Both maps hand a listed code back unchanged, so what they add is the list itself: 0 to 2 for the
// item type, 0 to 4 for the recommendation type.
const CodeMap<> kItemTypes({{0, 0}, {1, 1}, {2, 2}}, "ItemType : %d");
const CodeMap<> kRcmTypes({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, "Invalid RcmType : %d");
// Item type -> the offset of its lead time.
const CodeMap<size_t> kLeadTimeOffsets({{0, dbpce::kLt0pce}, {1, dbpce::kLt1pce}, {2, dbpce::kLt0pce}},
                                       "Invalid LeadTime : %d");

// The values of one update: the text to set and the id that picks the M_ITEM row.
struct LongDescriptionRow {
  // One character more than the limit, for the terminating zero.
  char text[kLongDescriptionMax + 1];
  SQLId itemId;
};

// The values of one M_ITEM row. ConvertItems starts a zeroed one for each record, so nothing
// carries over from the item before.
struct ItemRow {
  SQLId itemId;
  SQLId uomId;
  SQLId alternativeUomId;
  char code[kCodeSize];
  char description[kDescriptionSize];
  double onHand, firmAllocated, tempAllocated, toDeliver, toReceive, toConsume;
  double minLevel, maxLevel, minLot, maxLot;
  int32_t mto;
  double toProduce;
  int32_t schTransaction;
  double stdCost;
  int32_t leadTime;
  double leadTimeLotSize;
  int32_t maxGrouping, lowLevelCode, itemType, rcmType;
  SQLTime created, modified;
  SQLId noteId;
  double altMulQtyUom;
};

// Ties columns to row members through member pointers. A new column needs a member in ItemRow, a
// binding here and an assignment in ConvertItems; without the assignment it is written as zero.
void BindItemColumns(TableWriter<ItemRow>& w) {
  w.Id("ITEMID", &ItemRow::itemId)
      .Id("UOMID", &ItemRow::uomId)
      .Id("ALTERNATIVEUOMID", &ItemRow::alternativeUomId)
      .Text("CODE", &ItemRow::code)
      .Text("DESCRIPTION", &ItemRow::description)
      .Double("ONHANDQTY", &ItemRow::onHand)
      .Double("FIRMALLOCATIONQTY", &ItemRow::firmAllocated)
      .Double("TEMPALLOCATIONQTY", &ItemRow::tempAllocated)
      .Double("TODELIVERQTY", &ItemRow::toDeliver)
      .Double("TORECEIVEQTY", &ItemRow::toReceive)
      .Double("TOCONSUMEQTY", &ItemRow::toConsume)
      .Double("MINIMUMLEVEL", &ItemRow::minLevel)
      .Double("MAXIMUMLEVEL", &ItemRow::maxLevel)
      .Double("MINIMUMLOT", &ItemRow::minLot)
      .Double("MAXIMUMLOT", &ItemRow::maxLot)
      .Int("MTO", &ItemRow::mto)
      .Double("TOPRODUCEQTY", &ItemRow::toProduce)
      .Int("SCHTRANSACTION", &ItemRow::schTransaction)
      .Double("STDCOST", &ItemRow::stdCost)
      .Int("LEADTIME", &ItemRow::leadTime)
      .Double("LEADTIMELOTSIZE", &ItemRow::leadTimeLotSize)
      .Int("MAXIMUMGROUPING", &ItemRow::maxGrouping)
      .Int("LOWLEVELCODE", &ItemRow::lowLevelCode)
      .Int("ITEMTYPE", &ItemRow::itemType)
      .Int("RCMTYPE", &ItemRow::rcmType)
      .Time("CREATIONDATE", &ItemRow::created)
      .Time("MODIFICATIONDATE", &ItemRow::modified)
      .Id("NOTEID", &ItemRow::noteId)
      .Double("ALTMULQTYUOM", &ItemRow::altMulQtyUom);
  // These columns get the same value in every row added. LONGDESCRIPTION starts as null because
  // its text comes in the later update, and an item without such text keeps the null.
  w.Null("ITEMCLASSID")
      .Null("BUYERPLANNER")
      .Constant("LOTMULTIPLIER", 0.0)
      .Constant("BATCHINGMAXDELAY", 0)
      .Null("LONGDESCRIPTION")
      .Null("ITEMQUOTABYBATCH")
      .Constant("USEUP", 0);
}

// Quantities go through SnapToZero, while the standard cost and the lead time lot size are read as
// they are.
double Quantity(const OldRecord& item, size_t offset) {
  double value = item.F64(offset);
  return SnapToZero(value);
}

}  // namespace

int32_t MapItemType(const OldRecord& item) { return kItemTypes.Map(item.I32(dbpce::kTyppce)); }

int32_t MapRcmType(const OldRecord& item) { return kRcmTypes.Map(item.I32(dbpce::kRcmpce)); }

// The lead time is found in two steps: the item type picks an offset, and the value is read there.
// Type 1 reads kLt1pce, types 0 and 2 read kLt0pce. ConvertItems calls this before MapItemType, so
// an unlisted type meets the lead time map first.
int32_t MapLeadTimeType(const OldRecord& item) { return item.I32(kLeadTimeOffsets.Map(item.I32(dbpce::kTyppce))); }

// Changes the type only for items of type 0, where 3 becomes 1 and 4 becomes 2; an item of type 1
// with 3 keeps its 3. The message is emptied first, so a text in it afterwards tells the caller
// that a correction was made. The pointer must not be null.
int32_t CorrectRcmType(int32_t itemType, int32_t rcmType, const std::string& itemCode, std::string* message) {
  message->clear();
  if (itemType != 0 || (rcmType != 3 && rcmType != 4)) return rcmType;
  *message = "Item '" + itemCode + "' has an invalid recommendation type it was changed to: '" +
             (rcmType == 3 ? "Production with firm allocation'." : "Production with temp allocation'.") + "\n";
  return rcmType == 3 ? 1 : 2;
}

void ConvertItems(StepContext& step) {
  TableWriter<ItemRow> items("M_ITEM");
  BindItemColumns(items);
  int32_t& counter = step.Counter("M_ITEM");
  // Read on the first item that needs it: a database of purchased items only
  // never asks for the parameter.
  std::optional<int32_t> mtoParameter;

  ForEachRecord(kDbpce, [&](OldRecord& item) {
    ItemRow row{};
    // The limit of kCodeSize - 1 leaves room for the terminating zero in the row. The string is
    // kept as well, since a correction message names the item by it.
    const std::string code = ColumnText(item.RawText(kCode, kCodeSize), kCodeSize - 1, "M_ITEM.CODE");
    CopyText(row.code, code);
    CopyText(row.description,
             ColumnText(item.RawText(kDescription, kDescriptionSize), kDescriptionSize - 1, "M_ITEM.DESCRIPTION"));
    row.onHand = Quantity(item, dbpce::kOhnpce);
    row.firmAllocated = Quantity(item, dbpce::kFrmpce);
    row.tempAllocated = Quantity(item, dbpce::kTmppce);
    row.toDeliver = Quantity(item, dbpce::kDlvpce);
    row.toReceive = Quantity(item, dbpce::kRcvpce);
    row.minLevel = Quantity(item, dbpce::kMinpce);
    row.maxLevel = Quantity(item, dbpce::kMaxpce);
    row.minLot = Quantity(item, dbpce::kMlopce);
    row.maxLot = Quantity(item, dbpce::kXlopce);
    row.created = CreationDateOf(item);
    row.modified = ModificationDateOf(item);
    // The target counts from one lower: an old 1 becomes 0 and an old 0 becomes -1. The value is
    // widened from 16 bits before the subtraction.
    row.lowLevelCode = static_cast<int32_t>(item.I16(dbpce::kLlcpce)) - 1;

    row.leadTime = MapLeadTimeType(item);
    const int32_t rcmType = MapRcmType(item);
    row.itemType = MapItemType(item);
    // The item is not passed, so this has to run while the walk still stands on its record.
    row.noteId = ConvertNote(step.Run(), dbpce::kNotpceField);
    std::string correction;
    row.rcmType = CorrectRcmType(row.itemType, rcmType, code, &correction);
    // The correction is for the operator watching the run, not for the log.
    if (!correction.empty()) ConsoleText(correction);

    // The old record splits this quantity over two fields. Each part is snapped before the
    // addition, not the sum, and the same holds for the quantity to produce.
    row.toConsume = Quantity(item, dbpce::kCs2pce) + Quantity(item, dbpce::kCs1pce);
    row.toProduce = Quantity(item, dbpce::kPr2pce) + Quantity(item, dbpce::kPr1pce);
    row.schTransaction = item.I32(dbpce::kSchpce);
    row.stdCost = item.F64(dbpce::kCstpce);
    row.leadTimeLotSize = item.F64(dbpce::kLtlpce);
    // A negative value becomes 0: -1 gives 0, while 5 stays 5.
    row.maxGrouping = item.I32(dbpce::kGrppce) < 0 ? 0 : item.I32(dbpce::kGrppce);

    // The entry is held by reference, so the address set next lands in the entry itself. Its stock
    // unit, old unit and factor are then copied into the row.
    ItemConvEntry& units = BuildItemConv(step.Run().UnitTables());
    units.oldAddress = item.Address();
    row.uomId = units.stockUomId;
    row.alternativeUomId = units.oldUomId;
    row.altMulQtyUom = units.factor;
    // Type 1 gets 0 whatever the parameter says; the other types share the one value read from it.
    if (row.itemType == 1) {
      row.mto = 0;
    } else {
      if (!mtoParameter) mtoParameter = TargetSysParamInt(kMtoParameter);
      row.mto = *mtoParameter;
    }

    row.itemId = NextIdOf(counter);
    // Passing the old address with the new id is what lets PrimaryId find the row's id in the
    // second walk.
    items.Add(row, item.Address(), row.itemId);
    TickProgress(step.Run());
  });

  // The item ids must be findable before the table is sorted by them and
  // before the long descriptions look them up.
  step.RegisterNow(items, IdKind::kPrimary);
  SortItemConv(step.Run().UnitTables());
  ConvertItemLongDescription(step);
  // The step's end writes "itemconv.bin" with the other resume files.
  step.Finish();
}

// Runs after the primary ids are registered, since each update looks its item up by old address.
// It sends one update per item with text and leaves the other rows alone.
void ConvertItemLongDescription(StepContext& step) {
  RowUpdater<LongDescriptionRow> update("M_ITEM");
  update.Text("LONGDESCRIPTION", &LongDescriptionRow::text).Where("ITEMID", &LongDescriptionRow::itemId);

  ForEachRecord(kDbpce, [&](OldRecord& item) {
    // Without trailing blanks, which one target would keep and the other not.
    std::string joined = RightTrim(JoinNoteLines(ReadNoteLines(step.Run(), dbpce::kLdspceField)));
    if (joined.empty()) return;
    if (joined.size() > kLongDescriptionMax) {
      LogMessage("M_ITEM.LONGDESCRIPTION of item %s cut from %zu to %zu characters\n",
                 RightTrim(item.RawText(kCode, kCodeSize)).c_str(), joined.size(), kLongDescriptionMax);
      // Trimmed a second time because the cut can fall just behind a blank. A text of 2100
      // characters is cut to 2000, and if the last of those is a blank, 1999 or fewer are stored.
      joined = RightTrim(joined.substr(0, kLongDescriptionMax));
    }
    LongDescriptionRow row{};
    CopyText(row.text, joined);
    row.itemId = step.PrimaryId(item.Address(), "item");
    update.Execute(row);
  });
}

}  // namespace duvodu
