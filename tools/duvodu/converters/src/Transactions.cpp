/*
 * Converts old transaction records (DBTRN) into M_TRANSACTION rows and afterwards flags some of
 * those rows as linked subassemblies. ConvertTransactions walks the records; one that the
 * AltRouting list does not exclude gets its item, step, order links, dates and allocations looked
 * up, then a new id, and its row goes to the writer. ConvertLinkedSubassembly must run later,
 * because it finds its rows through those ids. Both passes apply the same exclusion, as an
 * excluded transaction has no row to update. The firm quantity of a written row is also kept in
 * the run under the new id.
 */
#include "Transactions.h"

#include <string>
#include <utility>
#include <vector>

#include "AltRouting.h"
#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OrderRecords.h"
#include "RecordDates.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

constexpr size_t kUserInfoChars = 60;

// Several old codes share a new one, so the new type alone cannot tell them apart: 1 and 2 both
// become 0, and 7 and 8 both become 5. Rules that depend on the old type therefore test kTyptrn,
// not row.type.
const CodeMap<int32_t> kTransactionType({{1, 0},
                                         {2, 0},
                                         {3, 1},
                                         {4, 2},
                                         {5, 3},
                                         {6, 4},
                                         {7, 5},
                                         {8, 5},
                                         {9, 6},
                                         {10, 6},
                                         {11, 7},
                                         {12, 7},
                                         {13, 8},
                                         {14, 8}},
                                        "Invalid TransactionType : %d");

struct TransactionRow {
  SQLId id;
  SQLId itemId;
  SQLId uomId;
  double mulQtyUom = 0.0;
  SQLId moStepId;
  SQLId moId;
  SQLId coLineItemId;
  SQLId poLineItemId;
  SQLId purchaseRcmId;
  double qty = 0.0;
  double firmAllocation = 0.0;
  double tempAllocation = 0.0;
  double invFirmAllocation = 0.0;
  double invTempAllocation = 0.0;
  double orgFirmAllocation = 0.0;
  SQLId consumptionType;
  SQLTime date = 0;
  int32_t pctRequired = 0;
  int32_t type = 0;
  char userInfo[kUserInfoChars + 1] = {};
  SQLTime created = 0;
  SQLTime modified = 0;
  SQLId noteId;
};

void BindTransaction(TableWriter<TransactionRow>& w) {
  w.Id("TRANSACTIONID", &TransactionRow::id)
      .Id("ITEMID", &TransactionRow::itemId)
      .Id("UOMID", &TransactionRow::uomId)
      .Double("MULQTYUOM", &TransactionRow::mulQtyUom)
      .Id("MOSTEPID", &TransactionRow::moStepId)
      .Id("MOID", &TransactionRow::moId)
      .Id("COLINEITEMID", &TransactionRow::coLineItemId)
      .Id("POLINEITEMID", &TransactionRow::poLineItemId)
      .Id("PURCHASERCMID", &TransactionRow::purchaseRcmId)
      .Double("QTY", &TransactionRow::qty)
      .Double("FIRMALLOCATIONQTY", &TransactionRow::firmAllocation)
      .Double("TEMPALLOCATIONQTY", &TransactionRow::tempAllocation)
      .Double("INVFIRMALLOCQTY", &TransactionRow::invFirmAllocation)
      .Double("INVTEMPALLOCQTY", &TransactionRow::invTempAllocation)
      .Double("ORGFIRMALLOCQTY", &TransactionRow::orgFirmAllocation)
      .Id("CONSUMPTIONTYPE", &TransactionRow::consumptionType)
      .Time("TRANSACTIONDATE", &TransactionRow::date)
      .Int("PCTREQUIRED", &TransactionRow::pctRequired)
      .Int("TRANSACTIONTYPE", &TransactionRow::type)
      .Text("USERINFO", &TransactionRow::userInfo)
      .Time("CREATIONDATE", &TransactionRow::created)
      .Time("MODIFICATIONDATE", &TransactionRow::modified)
      .Id("NOTEID", &TransactionRow::noteId);
  // A new row starts with LINKEDSUBASSEMBLY at 0; ConvertLinkedSubassembly later sets it to 1
  // where it applies.
  w.Null("SOURCEREFCODE").Constant("ALTERNATEITEM", 0).Constant("LINKEDSUBASSEMBLY", 0);
}

// The user-info lines joined, or the program's name when there are none.
std::string UserInfo(ConversionRun& run) {
  std::string joined;
  AppendTextLines(run, dbtrn::kUsrtrnField, joined);
  if (joined.empty()) joined = "duvodu";
  // The same limit sizes TransactionRow::userInfo, which has one byte more for the closing null.
  return ColumnText(std::move(joined), kUserInfoChars, "M_TRANSACTION.USERINFO of DBTRN");
}

// Types 3 and 5 end the day after (no date stays no date); every other type
// keeps a missing date as the time value 1, which the target reads as none.
SQLTime TransactionDate(int32_t oldType, int32_t oldDate) {
  const int32_t date = CheckedOldValueIn(oldDate, {"DBTRN (transactionDate)"});
  if (oldType == 3 || oldType == 5) return ConvertOldDatePlusOne(date, false);
  // Zero is caught before ConvertOldDate, so a missing date does not go through the conversion
  // here.
  return date == 0 ? 1 : ConvertOldDate(date);
}

// The firm (flag 1) and other allocations the transaction consumes in.
void SumAllocations(db_address transaction, double& firm, double& temporary) {
  // Adds to the caller's totals without clearing them, so both must start at 0, as they do in a
  // new row.
  ForEachMember(transaction, kSetConsumerAllocations, [&](OldRecord& allocation) {
    double qty = allocation.F64(dbttc::kQtyttc);
    // Snapped one by one, so near-zero quantities drop out before they can pile up in the sum.
    SnapToZero(qty);
    (allocation.I32(dbttc::kFrmttc) == frmttc::kFirm ? firm : temporary) += qty;
  });
}

void FillAllocations(const OldRecord& transaction, int32_t oldType, TransactionRow& row) {
  // These types take both totals from the record's own fields; for the others the totals are added
  // up from the allocation records.
  if (oldType == 3 || oldType == 11 || oldType == 12) {
    row.firmAllocation = transaction.F64(dbtrn::kAl1trn);
    row.tempAllocation = transaction.F64(dbtrn::kAl2trn);
    SnapToZero(row.firmAllocation);
    SnapToZero(row.tempAllocation);
  } else {
    SumAllocations(transaction.Address(), row.firmAllocation, row.tempAllocation);
    // Type 5 uses both sources. With firm allocations of 4 and 6 and 3 in the record's field,
    // firmAllocation is 10, invFirmAllocation 3 and orgFirmAllocation 13.
    if (oldType == 5) row.invFirmAllocation = transaction.F64(dbtrn::kAl1trn);
  }
  row.orgFirmAllocation = row.firmAllocation + row.invFirmAllocation;
}

void ConvertTransaction(StepContext& shell, const OldRecord& transaction, int32_t& counter,
                        TableWriter<TransactionRow>& writer) {
  const db_address address = transaction.Address();
  // Left before the note and the id are made, so an excluded transaction uses up no number and
  // gets no entry in the id map.
  if (ExcludedTransaction(shell.Run().AltRouting(), address)) return;
  TransactionRow row{};
  CopyText(row.userInfo, UserInfo(shell.Run()));
  row.noteId = ConvertNote(shell.Run(), dbtrn::kNottrnField);
  // The owner lookups take a set but no record: they answer for the record the walk stands on, so
  // this must run inside the walk over DBTRN.
  row.itemId = shell.PrimaryId(RequiredOwnerAddr(kSetItemTransactions, "DBTRN item"), "DBTRN item");
  const db_address lineItem = OwnerAddr(kSetLineItemTransactions);
  const db_address step = OwnerAddr(kSetStepTransactions);
  if (step != 0) {
    row.moStepId = shell.PrimaryId(step, "DBTRN MO step");
    // The MO is filled only beside a step; a transaction with a line item but no step leaves both
    // columns unset.
    row.moId = shell.OptionalId(lineItem, IdKind::kLineItemMo);
  }
  const int32_t oldType = transaction.I32(dbtrn::kTyptrn);
  row.date = TransactionDate(oldType, transaction.I32(dbtrn::kDattrn));
  // Only old types 3 to 6 are linked to an order here. One line item address is looked up under
  // three kinds, and a kind the id map does not hold leaves its column without an id.
  if (oldType >= 3 && oldType <= 6 && lineItem != 0) {
    row.coLineItemId = shell.OptionalId(lineItem, IdKind::kCoLineItem);
    row.poLineItemId = shell.OptionalId(lineItem, IdKind::kPoLineItem);
    row.purchaseRcmId = shell.OptionalId(lineItem, IdKind::kPurchaseRcm);
  }
  // The unit comes first, since the factor is worked out for this item and this unit.
  row.uomId = ItemStockUomId(shell.Run().UnitTables(), row.itemId);
  row.mulQtyUom = ItemUomFactor(shell.Run().UnitTables(), row.itemId, row.uomId);
  row.qty = transaction.F64(dbtrn::kQtytrn);
  SnapToZero(row.qty);
  // Types 1 and 2 both become type 0, so the sign carries the difference: a type 2 quantity of 5
  // is written as -5.
  if (oldType == 2) row.qty = -row.qty;
  row.created = RecordStampDate(transaction, dbtrn::kCretrn, "creationDate");
  row.modified = RecordStampDate(transaction, dbtrn::kModtrn, "modificationDate");
  const int32_t consumption = TransactionConsumptionType(transaction);
  // A negative result means no consumption type; 0 is a real one, hence the comparison.
  if (consumption >= 0) row.consumptionType = SQLId(consumption);
  row.type = MapTransactionType(transaction);
  row.pctRequired = transaction.I16(dbtrn::kPcttrn);
  FillAllocations(transaction, oldType, row);
  row.id = NextIdOf(counter);
  writer.Add(row, address, row.id);
  shell.Run().WrittenFirmAllocations().Add(row.id.value, row.firmAllocation);
  // A second entry under the old address, of its own kind, leads to the new item id, so a
  // transaction's item can be found without reading its row.
  shell.AddId(address, row.itemId, IdKind::kTransactionItem);
  TickProgress(shell.Run());
}

// Holds just the key of an update; the value to set is a constant of the updater.
struct LinkedRow {
  SQLId transactionId;
};

}  // namespace

int32_t MapTransactionType(const OldRecord& transaction) {
  return kTransactionType.Map(transaction.I32(dbtrn::kTyptrn));
}

// Gives 0 to 2 for old types 7 and 8 and -1 for everything else: type 8 with code 2 gives 2, type
// 8 with code 3 gives -1, and type 9 gives -1 whatever its code.
int32_t TransactionConsumptionType(const OldRecord& transaction) {
  const int32_t type = transaction.I32(dbtrn::kTyptrn);
  if (type != 7 && type != 8) return -1;
  const int32_t consumption = transaction.I32(dbtrn::kCnstrn);
  return consumption >= 0 && consumption <= 2 ? consumption : -1;
}

void ConvertTransactions(StepContext& step) {
  int32_t& counter = step.Counter("M_TRANSACTION");
  TableWriter<TransactionRow> writer("M_TRANSACTION");
  BindTransaction(writer);
  step.Track(writer, IdKind::kPrimary);
  // Needed before the walk, since ConvertTransaction asks the list about a record before anything
  // else.
  EnsureAltRoutingList(step.Run().AltRouting());
  // Emptied first, so that it ends up with the quantities of the rows written now and no older
  // ones.
  step.Run().WrittenFirmAllocations().Clear();
  ForEachRecord(kDbtrn, [&](OldRecord& transaction) { ConvertTransaction(step, transaction, counter, writer); });
  step.Finish();
}

// For each phantom component of a block, flags the transactions of that component's item on the
// block's steps, and the producers those transactions are firmly allocated to.
void ConvertLinkedSubassembly(StepContext& step) {
  BatchUpdater<LinkedRow> updater("M_TRANSACTION");
  updater.Constant("M_TRANSACTION.LINKEDSUBASSEMBLY", 1);
  updater.WhereId("TRANSACTIONID", &LinkedRow::transactionId);
  AltRoutingList& altRouting = step.Run().AltRouting();
  EnsureAltRoutingList(altRouting);
  // One transaction can be marked more than once, for example a producer that serves two
  // consumers; the update then sets the same 1 again.
  const auto mark = [&](db_address transaction) { updater.Add(LinkedRow{step.PrimaryId(transaction, "DBTRN")}); };

  ForEachRecord(kDbbom, [&](OldRecord& block) {
    ForEachMember(block.Address(), kSetBlockComponents, [&](OldRecord& component) {
      if (component.I32(dbbpc::kTypbpc) != typbpc::kPhantom) return;
      // Read before the inner walks start, because they move on to other records and OwnerAddr
      // goes by the current one.
      const db_address item = OwnerAddr(kSetItemComponents);
      // In here step is the old step record and hides the StepContext; mark still uses the
      // context, which it captured outside.
      ForEachMember(block.Address(), kSetBlockSteps, [&](OldRecord& step) {
        // Steps of line items sent to the import files have no rows.
        if (ExcludedStep(altRouting, step.Address())) return;
        ForEachMember(step.Address(), kSetStepTransactions, [&](OldRecord& transaction) {
          if (OwnerAddr(kSetItemTransactions) != item) return;
          mark(transaction.Address());
          ForEachMember(transaction.Address(), kSetConsumerAllocations, [&](OldRecord& allocation) {
            if (allocation.I32(dbttc::kFrmttc) != frmttc::kFirm) return;
            const db_address producer = OwnerAddr(kSetProducerAllocations);
            // The producer needs its own test, because it can be excluded when the consumer is
            // not, and then it was given no id to look up.
            if (producer != 0 && !ExcludedTransaction(altRouting, producer)) mark(producer);
          });
        });
      });
    });
  });
  // Sends the updates still gathered in the updater.
  updater.Flush();
}

}  // namespace duvodu
