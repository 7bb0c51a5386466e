// Step 20: the MOs of line items that own steps.
#include "ColumnText.h"
#include "ConversionRun.h"
#include "IdLookups.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "LineItemRows.h"
#include "LineItems.h"
#include "OldSchema.h"
#include "OrderFactList.h"
#include "OrderRecords.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Whether the order's partner is the reference partner (its supplier id of
// kind 6); the order is read unless its partner is kept.
bool OrderOfReferencePartner(ConversionRun& run, db_address order) {
  if (order == 0) return false;
  const OrderFactList::Facts* facts = run.OrderFacts().FindFacts(order);
  const db_address partner = facts ? facts->partner : OwnerOf(order, kSetPartnerOrders);
  return !OptionalId(run.IdChains(), partner, IdKind::kReferenceSupplier).IsNull();
}

// The values an MO row and an MO import line share, dates checked in the
// order they are reported.
MoRow MoBasics(const LineItemTables& out, const OldRecord& rec, const LineItem& line, const std::string& moCode) {
  const auto checked = [&](int32_t old, std::string_view field) {
    return CheckedOldValueIn(old, {"DBITM (", field, ") [MO: ", moCode, "]"});
  };
  const int32_t plannedStartOld = checked(rec.I32(dbitm::kPsditm), "plannedStartDate");
  const int32_t plannedEndOld = checked(line.confirmedOld, "plannedEndDate");
  const int32_t schStartOld = checked(rec.I32(dbitm::kSsditm), "schStartDate");
  const int32_t schEndOld = checked(rec.I32(dbitm::kSeditm), "schEndDate");
  MoRow mo{};
  mo.plannedStart = ConvertOldDate(plannedStartOld);
  mo.plannedEnd = ConvertOldDatePlusOne(plannedEndOld, false);
  mo.schStart = ConvertOldDate(schStartOld);
  mo.schEnd = ConvertOldDatePlusOne(schEndOld, false);
  mo.moStatus = MapMoStatus(rec, moCode);
  mo.modifiableByRcm = OrderOfReferencePartner(out.run, line.order) ? 1 : 0;
  return mo;
}

void SendMoToImportFile(LineItemTables& out, const OldRecord& rec, const LineItem& line, const MoRow& mo,
                        const std::string& moCode) {
  MoImportRow entry;
  entry.code = moCode;
  entry.processId = NullAsMinusOne(line.process);
  entry.itemId = NullAsMinusOne(line.item);
  entry.uomId = NullAsMinusOne(line.uom);
  entry.toProcessQty = rec.F64(dbitm::kQtyitm);
  entry.plannedStartDate = mo.plannedStart;
  entry.plannedEndDate = mo.plannedEnd;
  entry.modifiableByRcm = mo.modifiableByRcm;
  entry.description = line.description;
  SayNotImported(out.importFiles.AddMo(line.status, entry, FormatLineItemElementCode(nullptr, rec)), line.code);
}

}  // namespace

void WriteLineItemMo(LineItemTables& out, const OldRecord& rec, LineItem& line, bool altRouting, const CoLineIds& ids) {
  const std::string moCode = MoCodeForColumn(line.code, "M_MO.CODE of DBITM ");
  MoRow mo = MoBasics(out, rec, line, moCode);
  if (altRouting && !line.coLine) {
    // Also for a line of an order with a header: an MO row here would lose
    // the steps, histories and transactions that the exclusion leaves out.
    SendMoToImportFile(out, rec, line, mo, moCode);
    return;
  }
  mo.id = ids.mo.IsNull() ? NextIdOf(out.moIds) : ids.mo;
  CopyText(mo.code, moCode);
  CopyText(mo.description, line.description);
  mo.process = line.process;
  mo.item = line.item;
  mo.uom = line.uom;
  mo.mulQtyUom = line.mulQtyUom;
  mo.coLine = ids.coLine;
  mo.toProcess = SnappedF64(rec, dbitm::kTpritm);
  mo.processed = SnappedF64(rec, dbitm::kPrcitm);
  mo.total = mo.processed + mo.toProcess;
  mo.inProcess = 0.0;
  mo.initial = mo.plannedEnd;
  mo.status = line.statusDate;
  mo.priority = rec.I32(dbitm::kPriitm);
  mo.createdByRcm = line.status == 5 ? 1 : 0;
  mo.created = line.created;
  mo.modified = line.modified;
  // A customer order line took the note before.
  mo.note = line.coLine ? SQLId() : line.note.Take(out.run);
  out.mo.Add(mo, line.address, mo.id);
  ++out.moCount;
}

}  // namespace duvodu
