// Step 20: purchase recommendations, purchase and customer order lines.
#include "ColumnText.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "ItemConv.h"
#include "LineItemRows.h"
#include "LineItems.h"
#include "OldSchema.h"
#include "OrderRecords.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Writes purchase recommendations, purchase order lines and customer order lines from a LineItem
// the caller has already read. Each writer takes the next id, fills its row, adds it under the
// line item's old address and counts it. FillOrderLine copies what both kinds of order line share,
// relying on equal member names in the two row types. WriteCoLine also reserves the id of an MO
// that is written after it, and passes both ids on through CoLineIds.
template <class Row>
void FillOrderLine(Row& row, const LineItem& line, const SQLId& note) {
  row.item = line.item;
  row.uom = line.uom;
  row.mulQtyUom = line.mulQtyUom;
  row.lineNumber = line.lineNumber;
  CopyText(row.description, line.description);
  row.total = line.total;
  row.requested = line.requested;
  row.status = line.statusDate;
  row.confirmed = line.confirmed;
  row.created = line.created;
  row.modified = line.modified;
  row.note = note;
}

// Quantity of the line item's first delivery transaction (type 5), in set order.
double FirstDeliveryQty(db_address lineItem) {
  // The walk visits every transaction, so the flag is what keeps a later one of type 5 from
  // replacing the first. A quantity of 0 could not serve as the flag, since the first delivery may
  // have that value. Without a delivery the result is 0.0.
  bool found = false;
  double qty = 0.0;
  ForEachMember(lineItem, kSetLineItemTransactions, [&](OldRecord& trn) {
    if (!found && trn.I32(dbtrn::kTyptrn) == 5) {
      qty = trn.F64(dbtrn::kQtytrn);
      found = true;
    }
  });
  return qty;
}

// Status, price and priority come from the row, so WriteCoLine sets them before this call. The
// result says whether an import line was written.
bool SendCoLineToImportFile(LineItemTables& out, const OldRecord& rec, const LineItem& line, const CoLineRow& row) {
  CoLineItemImportRow entry;
  // Needs no check for null: a line item counts as a customer order line only when it has a
  // header.
  entry.coHeaderId = line.header.value;
  entry.itemId = NullAsMinusOne(line.item);
  entry.uomId = NullAsMinusOne(line.uom);
  entry.lineNumber = line.lineNumber;
  entry.totalQty = line.total;
  entry.requestedDate = line.requested;
  entry.confirmedDate = line.confirmed;
  entry.status = row.lineStatus;
  entry.salesPrice = row.price;
  entry.priority = row.priority;
  entry.description = line.description;
  return out.importFiles.AddCoLineItem(line.status, entry, FormatLineItemElementCode(nullptr, rec));
}

}  // namespace

void WritePurchaseRcm(LineItemTables& out, const LineItem& line) {
  RcmRow row{};
  row.id = NextIdOf(out.rcmIds);
  row.qty = line.total;
  // Converted here from the checked old dates, because a recommendation is written before
  // ReadOrderLineValues fills the line's requested and confirmed dates.
  row.requested = ConvertOldDatePlusOne(line.requestedOld, false);
  row.orderRelease = ConvertOldDatePlusOne(line.confirmedOld, false);
  row.item = line.item;
  row.created = line.created;
  row.modified = line.modified;
  out.rcm.Add(row, line.address, row.id);
  ++out.rcmCount;
}

void WritePoLine(LineItemTables& out, const OldRecord& rec, LineItem& line) {
  PoLineRow row{};
  row.id = NextIdOf(out.poIds);
  row.header = line.header;
  row.received = SnappedF64(rec, dbitm::kRcvitm);
  // With 100 ordered and 30 received, 70 remain.
  row.toReceive = line.total - row.received;
  row.price = rec.F64(dbitm::kPxuitm);
  row.lineStatus = MapPoLineItemStatus(rec);
  FillOrderLine(row, line, line.note.Take(out.run));
  out.po.Add(row, line.address, row.id);
  ++out.poCount;
}

bool WriteCoLine(LineItemTables& out, const OldRecord& rec, LineItem& line, bool ownsSteps, bool altRouting,
                 CoLineIds& ids) {
  CoLineRow row{};
  row.lineStatus = MapCoLineItemStatus(rec);
  row.delivered = SnappedF64(rec, dbitm::kRcvitm);
  row.toDeliver = FirstDeliveryQty(line.address);
  row.price = rec.F64(dbitm::kPxuitm);
  row.priority = rec.I32(dbitm::kPriitm);
  // Decided before an id, the note or the count is taken, so a line sent to the import file uses
  // up none of them.
  if (ownsSteps && altRouting) {
    SayNotImported(SendCoLineToImportFile(out, rec, line, row), line.code);
    return false;
  }
  // The MO takes its id before the line, which refers to it.
  if (ownsSteps) ids.mo = NextIdOf(out.moIds);
  row.id = NextIdOf(out.coIds);
  row.header = line.header;
  row.mo = ids.mo;
  // Is 1 exactly when an MO id is set, which relies on the caller passing in empty ids.
  row.mto = ids.mo.IsNull() ? 0 : 1;
  FillOrderLine(row, line, line.note.Take(out.run));
  out.co.Add(row, line.address, row.id);
  // Handed back for WriteLineItemMo, so that the MO row names this line just as this row names the
  // MO.
  ids.coLine = row.id;
  ++out.coCount;
  return true;
}

}  // namespace duvodu
