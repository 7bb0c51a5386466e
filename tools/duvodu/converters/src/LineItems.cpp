// Step 20: line items.
#include "LineItems.h"

#include <cstdio>

#include "AltRouting.h"
#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionError.h"
#include "ConversionLog.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "ConverterStep.h"
#include "ConverterWalks.h"
#include "IdHashTable.h"
#include "ImportFiles.h"
#include "ItemConv.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OrderRecords.h"
#include "TableWriter.h"

using namespace oldrec;

namespace {

const CodeMap<> kPoLineItemStatus(
    {{4, 0}, {10, 1}, {19, 2}}, "POLineItem upgrade. POLineItemStatus invalid: %d, Source database may be corrupted.");
const CodeMap<> kCoLineItemStatus(
    {{3, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 1}, {18, 2}},
    "COLineItem upgrade.  COLineItemStatus is invalid: %d. Source database may be "
    "corrupted.");
const CodeMap<> kMoStatus(
    {{5, 10}, {6, 0}, {7, 1}, {8, 2}, {9, 3}, {11, 4}, {12, 5}, {13, 6}, {14, 7}, {15, 8}, {16, 9}, {17, 9}, {18, 9}},
    "MO status invalid %d.");

bool IsPurchaseLine(int32_t status) { return status == 4 || status == 10 || status == 19; }

struct RcmRow {
  SQLId id;
  double qty;
  SQLTime requested;
  SQLTime orderRelease;
  SQLId item;
  SQLTime created;
  SQLTime modified;
};

struct PoLineRow {
  SQLId id;
  SQLId header;
  SQLId item;
  SQLId uom;
  double mulQtyUom;
  int32_t lineNumber;
  char description[31];
  double total;
  double received;
  double toReceive;
  double price;
  SQLTime requested;
  SQLTime status;
  SQLTime confirmed;
  int32_t lineStatus;
  SQLTime created;
  SQLTime modified;
  SQLId note;
};

struct CoLineRow {
  SQLId id;
  SQLId header;
  SQLId item;
  SQLId uom;
  double mulQtyUom;
  SQLId mo;
  int32_t mto;
  int32_t lineNumber;
  char description[31];
  double total;
  double delivered;
  double toDeliver;
  double price;
  int32_t priority;
  SQLTime requested;
  SQLTime status;
  SQLTime confirmed;
  int32_t lineStatus;
  SQLTime created;
  SQLTime modified;
  SQLId note;
};

struct MoRow {
  SQLId id;
  char code[51];
  char description[31];
  SQLId process;
  SQLId item;
  SQLId uom;
  double mulQtyUom;
  SQLId coLine;
  double total;
  double toProcess;
  double processed;
  double inProcess;  // always 0
  SQLTime plannedStart;
  SQLTime plannedEnd;
  SQLTime schStart;
  SQLTime schEnd;
  SQLTime initial;
  SQLTime status;
  int32_t moStatus;
  int32_t priority;
  int32_t createdByRcm;
  int32_t modifiableByRcm;
  SQLTime created;
  SQLTime modified;
  SQLId note;
};

// The columns that purchase and customer order lines share.
template <class Row>
void BindOrderLine(TableWriter<Row>& w) {
  w.Id("ITEMID", &Row::item)
      .Id("UOMID", &Row::uom)
      .Double("MULQTYUOM", &Row::mulQtyUom)
      .Int("LINENUMBER", &Row::lineNumber)
      .Text("DESCRIPTION", &Row::description)
      .Double("TOTALQTY", &Row::total)
      .Time("REQUESTEDDATE", &Row::requested)
      .Time("STATUSDATE", &Row::status)
      .Time("CONFIRMEDDATE", &Row::confirmed)
      .Time("CREATIONDATE", &Row::created)
      .Time("MODIFICATIONDATE", &Row::modified)
      .Id("NOTEID", &Row::note);
}

// The values every converted line item computes.
struct LineValues {
  SQLId item;
  SQLId uom;
  double mulQtyUom = 0.0;
  int32_t lineNumber = 0;
  std::string description;
  double total = 0.0;
  SQLTime requested = 0;
  SQLTime status = 0;
  SQLTime confirmed = 0;
  SQLTime created = 0;
  SQLTime modified = 0;
};

template <class Row>
void FillOrderLine(Row& row, const LineValues& v, const SQLId& note) {
  row.item = v.item;
  row.uom = v.uom;
  row.mulQtyUom = v.mulQtyUom;
  row.lineNumber = v.lineNumber;
  CopyText(row.description, v.description);
  row.total = v.total;
  row.requested = v.requested;
  row.status = v.status;
  row.confirmed = v.confirmed;
  row.created = v.created;
  row.modified = v.modified;
  row.note = note;
}

struct Writers {
  TableWriter<RcmRow> rcm{"M_PURCHASERCM"};
  TableWriter<PoLineRow> po{"M_POLINEITEM"};
  TableWriter<CoLineRow> co{"M_COLINEITEM"};
  TableWriter<MoRow> mo{"M_MO"};

  Writers() {
    rcm.Id("PURCHASERCMID", &RcmRow::id)
        .Double("QTY", &RcmRow::qty)
        .Time("REQUESTEDDATE", &RcmRow::requested)
        .Time("ORDERRELEASEDATE", &RcmRow::orderRelease)
        .Id("ITEMID", &RcmRow::item)
        .Time("CREATIONDATE", &RcmRow::created)
        .Time("MODIFICATIONDATE", &RcmRow::modified);
    BindOrderLine(po);
    po.Id("POLINEITEMID", &PoLineRow::id)
        .Id("POHEADERID", &PoLineRow::header)
        .Double("RECEIVEDQTY", &PoLineRow::received)
        .Double("TORECEIVEQTY", &PoLineRow::toReceive)
        .Double("PURCHASEPRICE", &PoLineRow::price)
        .Int("POLINEITEMSTATUS", &PoLineRow::lineStatus);
    BindOrderLine(co);
    co.Id("COLINEITEMID", &CoLineRow::id)
        .Id("COHEADERID", &CoLineRow::header)
        .Id("MOID", &CoLineRow::mo)
        .Int("MTO", &CoLineRow::mto)
        .Double("DELIVEREDQTY", &CoLineRow::delivered)
        .Double("TODELIVERQTY", &CoLineRow::toDeliver)
        .Double("SALESPRICE", &CoLineRow::price)
        .Int("PRIORITY", &CoLineRow::priority)
        .Int("COLINEITEMSTATUS", &CoLineRow::lineStatus);
    mo.Id("MOID", &MoRow::id)
        .Text("CODE", &MoRow::code)
        .Text("DESCRIPTION", &MoRow::description)
        .Id("PROCESSID", &MoRow::process)
        .Id("ITEMID", &MoRow::item)
        .Id("UOMID", &MoRow::uom)
        .Double("MULQTYUOM", &MoRow::mulQtyUom)
        .Id("COLINEITEMID", &MoRow::coLine)
        .Double("TOTALQTY", &MoRow::total)
        .Double("TOPROCESSQTY", &MoRow::toProcess)
        .Double("PROCESSEDQTY", &MoRow::processed)
        .Double("INPROCESSQTY", &MoRow::inProcess)
        .Time("PLANNEDSTARTDATE", &MoRow::plannedStart)
        .Time("PLANNEDENDDATE", &MoRow::plannedEnd)
        .Time("SCHSTARTDATE", &MoRow::schStart)
        .Time("SCHENDDATE", &MoRow::schEnd)
        .Time("INITIALDATE", &MoRow::initial)
        .Time("STATUSDATE", &MoRow::status)
        .Int("MOSTATUS", &MoRow::moStatus)
        .Int("PRIORITY", &MoRow::priority)
        .Int("CREATEDBYRCM", &MoRow::createdByRcm)
        .Int("MODIFIABLEBYRCM", &MoRow::modifiableByRcm)
        .Time("CREATIONDATE", &MoRow::created)
        .Time("MODIFICATIONDATE", &MoRow::modified)
        .Id("NOTEID", &MoRow::note);
  }
};

// Quantity of the line item's first delivery transaction (type 5), in set order.
double FirstDeliveryQty(db_address lineItem) {
  CurrencyGuard keep;
  bool found = false;
  double qty = 0.0;
  ForEachMember(lineItem, kSetLineItemTransactions, [&](OldRecord& trn) {
    if (!found && trn.I32(kTrnType) == 5) {
      qty = trn.F64(kTrnQty);
      found = true;
    }
  });
  return qty;
}

// Whether the order's partner is the reference partner (its supplier id of kind 6).
bool OrderOfReferencePartner(db_address order) {
  if (order == 0) return false;
  CurrencyGuard keep;
  MakeCurrent(order);
  const db_address partner = OwnerAddr(kSetPartnerOrders);
  return !OptionalId(partner, IdKind::kReferenceSupplier).IsNull();
}

// Line status 5 goes into no import file: say so, as it gets no row either.
void SendToImportFile(bool written, const std::string& code) {
  if (!written)
    LogMessage("\nLine item %s (line status 5) of a process with alternate routings: no row and no import line.\n",
               code.c_str());
}

int32_t NullAsMinusOne(const SQLId& id) { return id.IsNull() ? -1 : id.value; }

// The type of the line item's order (0 customer order, 1 purchase order, 2
// other).
int32_t OrderTypeOf(db_address order) {
  CurrencyGuard keep;
  return OldRecord::ReadAt(order).I32(kCmdType);
}

// The header the lookup found belongs to an order of the other kind: its id
// would name an unrelated header of the line's own table.
bool UnderTheOtherKind(bool purchaseLine, int32_t kind, int32_t orderType, const SQLId& header,
                       const std::string& code) {
  if (header.IsNull()) return false;
  if (purchaseLine && orderType == 0) {
    LogMessage("\nLine item %s: a purchase order line under a customer order: no row.\n", code.c_str());
    return true;
  }
  if (!purchaseLine && kind == 0 && orderType == 1) {
    LogMessage("\nLine item %s: a customer order line under a purchase order: no row.\n", code.c_str());
    return true;
  }
  return false;
}

// The note of the current line item, made once and only for a written row.
class LineNote {
 public:
  SQLId Take() {
    if (!made_) {
      id_ = ConvertNote(kLineItemNote);
      made_ = true;
    }
    return id_;
  }

 private:
  bool made_ = false;
  SQLId id_;
};

}  // namespace

std::string FormatMoStepCode(const OldRecord& lineItem) {
  std::string orderCode;
  const db_address order = lineItem.Addr(kItmOrderAddress);
  if (order != 0) {
    CurrencyGuard keep;
    const OldRecord cmd = OldRecord::ReadAt(order);
    orderCode = ColumnText(cmd.RawText(kCmdCode, kCmdCodeSize), kCmdCodeSize);
  }
  return orderCode + "-" + std::to_string(lineItem.I32(kItmLineNumber));
}

std::string MoCodeForColumn(const std::string& code, const char* what) {
  constexpr size_t kMax = 50;
  if (code.size() <= kMax) return code;
  const std::string cut = code.substr(0, kMax);
  LogMessage("\nText cut to %zu characters in %s: %s\n", kMax, what, cut.c_str());
  return cut;
}

int32_t MapPoLineItemStatus(const OldRecord& lineItem) { return kPoLineItemStatus.Map(lineItem.I32(kItmLineStatus)); }
int32_t MapCoLineItemStatus(const OldRecord& lineItem) { return kCoLineItemStatus.Map(lineItem.I32(kItmLineStatus)); }

int32_t MapMoStatus(const OldRecord& lineItem, const std::string& moCode) {
  const int32_t status = lineItem.I32(kItmLineStatus);
  if (kMoStatus.Knows(status)) return kMoStatus.Map(status);
  char text[64];
  std::snprintf(text, sizeof text, "%d", int(status));
  RaiseConversionError("MO: " + moCode + ". MO status invalid " + text + ". Source database may be corrupted.");
}

void ConvertLineItems(ConverterStep& step) {
  CollectAltRoutingLineItems(Options().resume);
  StartProgress("DBITM", kDbitm);
  int32_t& rcmIds = Counter("M_PURCHASERCM");
  int32_t& poIds = Counter("M_POLINEITEM");
  int32_t& coIds = Counter("M_COLINEITEM");
  int32_t& moIds = Counter("M_MO");
  Writers w;
  step.Track(w.rcm, IdKind::kPurchaseRcm);
  step.Track(w.po, IdKind::kPoLineItem);
  step.Track(w.co, IdKind::kCoLineItem);
  step.Track(w.mo, IdKind::kLineItemMo);
  ImportFiles importFiles;
  int32_t rcmCount = 0, poCount = 0, coCount = 0, moCount = 0;

  ForEachRecord(kDbitm, [&](OldRecord& rec) {
    TickProgress();
    const db_address address = rec.Address();
    const int32_t status = rec.I32(kItmLineStatus);
    if (status == 0) {
      step.AddId(address, SQLId(), IdKind::kPrimary);
      return;
    }
    LineValues v;
    v.description = ColumnText(rec.RawText(kItmDescription, kItmDescriptionSize), 30, "DESCRIPTION of DBITM");
    const db_address order = OwnerAddr(kSetOrderLineItems);
    v.item = OwnerId(kSetItemLineItems);
    const SQLId header = OwnerId(kSetOrderLineItems);
    const std::string code = FormatMoStepCode(rec);
    const int32_t kind = rec.I32(kItmLineKind);
    const int32_t orderType = order != 0 ? OrderTypeOf(order) : 2;
    if (orderType < 0 || orderType > 2)
      LogMessage("\nLine item %s: its order is of type %d, which makes no header.\n", code.c_str(), int(orderType));
    if (status != 2 && UnderTheOtherKind(IsPurchaseLine(status), kind, orderType, header, code)) return;
    const bool coLine = !header.IsNull() && kind == 0;
    const std::string prefix = IsPurchaseLine(status) ? "POLineItem:" : coLine ? "COLineItem:" : "";
    const std::string where = " [" + prefix + " " + code + "]";
    const int32_t statusOld = CheckedOldValue(rec.I32(kItmStatusDate), "DBITM (statusDate)" + where);
    const int32_t requestedOld = CheckedOldValue(rec.I32(kItmRequestedDate), "DBITM (requestedDate)" + where);
    const int32_t confirmedOld = CheckedOldValue(rec.I32(kItmConfirmedDate), "DBITM (confirmedDate)" + where);
    v.status = ConvertOldDate(statusOld);
    v.created = ConvertOldDateOrNow(rec.I32(kCreated));
    v.modified = ConvertOldDateOrNow(rec.I32(kModified));
    v.total = SnappedF64(rec, kItmOrderedQty);

    if (status == 2) {
      RcmRow row{};
      row.id = NextIdOf(rcmIds);
      row.qty = v.total;
      row.requested = ConvertOldDatePlusOne(requestedOld, false);
      row.orderRelease = ConvertOldDatePlusOne(confirmedOld, false);
      row.item = v.item;
      row.created = v.created;
      row.modified = v.modified;
      w.rcm.Add(row, address, row.id);
      ++rcmCount;
      return;
    }
    v.requested = ConvertOldDatePlusOne(requestedOld, true);
    v.confirmed = ConvertOldDatePlusOne(confirmedOld, false);
    v.uom = OwnerIdOrDefaultUom(kSetUomUses, false);
    v.mulQtyUom = ItemUomFactor(v.item, v.uom);  // no unit: the item's stock unit
    v.lineNumber = rec.I32(kItmLineNumber);
    const SQLId process = OwnerId(kSetProcessLineItems);
    LineNote note;

    if (IsPurchaseLine(status)) {
      PoLineRow row{};
      row.id = NextIdOf(poIds);
      row.header = header;
      row.received = SnappedF64(rec, kItmReceivedQty);
      row.toReceive = v.total - row.received;
      row.price = rec.F64(kItmPrice);
      row.lineStatus = MapPoLineItemStatus(rec);
      FillOrderLine(row, v, note.Take());
      w.po.Add(row, address, row.id);
      ++poCount;
      return;
    }

    const bool ownsSteps = HasMembers(kSetLineItemSteps);
    const bool altRouting = FindAltRoutingLineItem(address);
    SQLId coLineId;
    SQLId moId;
    bool noteTaken = false;
    if (coLine) {
      CoLineRow row{};
      row.lineStatus = MapCoLineItemStatus(rec);
      row.delivered = SnappedF64(rec, kItmReceivedQty);
      row.toDeliver = FirstDeliveryQty(address);
      row.price = rec.F64(kItmPrice);
      row.priority = rec.I32(kItmPriority);
      if (ownsSteps && altRouting) {
        CoLineItemImportRow line;
        line.coHeaderId = header.value;
        line.itemId = NullAsMinusOne(v.item);
        line.uomId = NullAsMinusOne(v.uom);
        line.lineNumber = v.lineNumber;
        line.totalQty = v.total;
        line.requestedDate = v.requested;
        line.confirmedDate = v.confirmed;
        line.status = row.lineStatus;
        line.salesPrice = row.price;
        line.priority = row.priority;
        line.description = v.description;
        SendToImportFile(importFiles.AddCoLineItem(status, line, FormatLineItemElementCode(nullptr, rec)), code);
        return;
      }
      // The MO takes its id before the line, which refers to it.
      if (ownsSteps) moId = NextIdOf(moIds);
      row.id = NextIdOf(coIds);
      row.header = header;
      row.mo = moId;
      row.mto = moId.IsNull() ? 0 : 1;
      FillOrderLine(row, v, note.Take());
      noteTaken = true;
      w.co.Add(row, address, row.id);
      coLineId = row.id;
      ++coCount;
    }
    if (!ownsSteps) return;

    const std::string moCode = MoCodeForColumn(code, ("M_MO.CODE of DBITM " + code).c_str());
    const std::string moWhere = " [MO: " + moCode + "]";
    const int32_t plannedStartOld =
        CheckedOldValue(rec.I32(kItmPlannedStartDate), "DBITM (plannedStartDate)" + moWhere);
    const int32_t plannedEndOld = CheckedOldValue(confirmedOld, "DBITM (plannedEndDate)" + moWhere);
    const int32_t schStartOld = CheckedOldValue(rec.I32(kItmSchStartDate), "DBITM (schStartDate)" + moWhere);
    const int32_t schEndOld = CheckedOldValue(rec.I32(kItmSchEndDate), "DBITM (schEndDate)" + moWhere);
    MoRow mo{};
    mo.plannedStart = ConvertOldDate(plannedStartOld);
    mo.plannedEnd = ConvertOldDatePlusOne(plannedEndOld, false);
    mo.schStart = ConvertOldDate(schStartOld);
    mo.schEnd = ConvertOldDatePlusOne(schEndOld, false);
    mo.moStatus = MapMoStatus(rec, moCode);
    mo.modifiableByRcm = OrderOfReferencePartner(order) ? 1 : 0;
    if (altRouting && !coLine) {
      // Also for a line of an order with a header: an MO row here would lose
      // the steps, histories and transactions that the exclusion leaves out.
      MoImportRow line;
      line.code = moCode;
      line.processId = NullAsMinusOne(process);
      line.itemId = NullAsMinusOne(v.item);
      line.uomId = NullAsMinusOne(v.uom);
      line.toProcessQty = rec.F64(kItmOrderedQty);
      line.plannedStartDate = mo.plannedStart;
      line.plannedEndDate = mo.plannedEnd;
      line.modifiableByRcm = mo.modifiableByRcm;
      line.description = v.description;
      SendToImportFile(importFiles.AddMo(status, line, FormatLineItemElementCode(nullptr, rec)), code);
      return;
    }
    mo.id = moId.IsNull() ? NextIdOf(moIds) : moId;
    CopyText(mo.code, moCode);
    CopyText(mo.description, v.description);
    mo.process = process;
    mo.item = v.item;
    mo.uom = v.uom;
    mo.mulQtyUom = v.mulQtyUom;
    mo.coLine = coLineId;
    mo.toProcess = SnappedF64(rec, kItmToProcessQty);
    mo.processed = SnappedF64(rec, kItmProcessedQty);
    mo.total = mo.processed + mo.toProcess;
    mo.inProcess = 0.0;
    mo.initial = mo.plannedEnd;
    mo.status = v.status;
    mo.priority = rec.I32(kItmPriority);
    mo.createdByRcm = status == 5 ? 1 : 0;
    mo.created = v.created;
    mo.modified = v.modified;
    mo.note = noteTaken ? SQLId() : note.Take();
    w.mo.Add(mo, address, mo.id);
    ++moCount;
  });

  step.AddSummary("PurchaseRcm", rcmCount);
  step.AddSummary("MO", moCount);
  step.AddSummary("POLineItem", poCount);
  step.AddSummary("COLineItem", coCount);
  step.Finish();
}
