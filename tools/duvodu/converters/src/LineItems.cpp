// Step 20: line items. Each is read here and written by its kind.
#include "LineItems.h"

#include <string_view>

#include "AltRouting.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "RunOptions.h"
#include "ConverterFacades.h"
#include "ConversionRun.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "ItemConv.h"
#include "LineItemRows.h"
#include "OldSchema.h"
#include "OrderFactList.h"
#include "OrderRecords.h"
#include "RecordDates.h"

namespace duvodu {

using namespace oldrec;

namespace {

bool IsPurchaseLine(int32_t status) { return status == 4 || status == 10 || status == 19; }

// The type of the line item's order (0 customer order, 1 purchase order, 2
// other); the order is read unless its type is kept.
int32_t OrderTypeOf(db_address order, const OrderFactList& kept) {
  const OrderFactList::Facts* facts = kept.FindFacts(order);
  return facts ? facts->type : OldRecord::Peek(order).I32(dbcmd::kTypcmd);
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

// What every kind of line item needs, read with the line item current;
// false for a line under an order of the other kind, which gets no row.
bool ReadLineItem(StepContext& step, const OldRecord& rec, LineItem& line) {
  line.description = ColumnText(rec.RawText(dbitm::kDesitm, dbitm::kDesitmSize), 30, "DESCRIPTION of DBITM");
  line.order = OwnerAddr(kSetOrderLineItems);
  line.itemOwner = OwnerAddr(kSetItemLineItems);
  line.item = step.OptionalId(line.itemOwner, IdKind::kPrimary);
  line.header = step.OwnerId(kSetOrderLineItems);
  const OrderFactList& kept = step.Run().OrderFacts();
  line.code = FormatMoStepCode(rec, &kept);
  const int32_t kind = rec.I32(dbitm::kKnditm);
  const int32_t orderType = line.order != 0 ? OrderTypeOf(line.order, kept) : 2;
  if (orderType < 0 || orderType > 2)
    LogMessage("\nLine item %s: its order is of type %d, which makes no header.\n", line.code.c_str(), int(orderType));
  const bool purchaseLine = IsPurchaseLine(line.status);
  if (line.status != 2 && UnderTheOtherKind(purchaseLine, kind, orderType, line.header, line.code)) return false;
  line.coLine = !line.header.IsNull() && kind == 0;
  const std::string_view prefix = purchaseLine ? "POLineItem:" : line.coLine ? "COLineItem:" : "";
  const std::string_view code = line.code;
  const int32_t statusOld =
      CheckedOldValueIn(rec.I32(dbitm::kStditm), {"DBITM (statusDate)", " [", prefix, " ", code, "]"});
  line.requestedOld =
      CheckedOldValueIn(rec.I32(dbitm::kRqditm), {"DBITM (requestedDate)", " [", prefix, " ", code, "]"});
  line.confirmedOld =
      CheckedOldValueIn(rec.I32(dbitm::kCfditm), {"DBITM (confirmedDate)", " [", prefix, " ", code, "]"});
  line.statusDate = ConvertOldDate(statusOld);
  line.created = CreationDateOf(rec);
  line.modified = ModificationDateOf(rec);
  line.total = SnappedF64(rec, dbitm::kQtyitm);
  return true;
}

// The values of an order line or an MO, read with the line item current.
void ReadOrderLineValues(StepContext& step, const OldRecord& rec, LineItem& line) {
  UomTables& units = step.Run().UnitTables();
  line.requested = ConvertOldDatePlusOne(line.requestedOld, true);
  line.confirmed = ConvertOldDatePlusOne(line.confirmedOld, false);
  line.uom = OwnerIdOrDefaultUom(units, kSetUomUses, false);
  line.mulQtyUom = ItemUomFactor(units, line.item, line.uom);  // no unit: the item's stock unit
  line.lineNumber = rec.I32(dbitm::kLinitm);
  const db_address process = OwnerAddr(kSetProcessLineItems);
  line.process = step.OptionalId(process, IdKind::kPrimary);
  // The MOs' links take a parent's process from here (SubAssemblyList.h).
  if (HasMembers(kSetParentLineItem)) step.Run().SubAssemblies().processes.Add(line.address, process);
}

// Converts the line item by its kind; true when it made an MO that the
// links to the parents' steps consider (an MO row, not an import line).
bool ConvertLineItem(StepContext& step, LineItemTables& out, const OldRecord& rec, LineItem& line) {
  line.address = rec.Address();
  line.status = rec.I32(dbitm::kStaitm);
  if (line.status == 0) {
    step.AddId(line.address, SQLId(), IdKind::kPrimary);
    return false;
  }
  if (!ReadLineItem(step, rec, line)) return false;
  if (line.status == 2) {
    WritePurchaseRcm(out, line);
    return false;
  }
  ReadOrderLineValues(step, rec, line);
  if (IsPurchaseLine(line.status)) {
    WritePoLine(out, rec, line);
    return false;
  }
  const bool ownsSteps = HasMembers(kSetLineItemSteps);
  if (ownsSteps) step.Run().LineItemCodes().Add(line.address, line.code);
  const bool altRouting = FindAltRoutingLineItem(step.Run().AltRouting(), line.address);
  CoLineIds ids;
  if (line.coLine && !WriteCoLine(out, rec, line, ownsSteps, altRouting, ids)) return false;
  if (!ownsSteps) return false;
  WriteLineItemMo(out, rec, line, altRouting, ids);
  return !altRouting;
}

// Every sub-assembly is kept for the MOs' links (SubAssemblyList.h), with
// its item and, when it made an MO here, its parent: the links' step asks
// for the parent of those only, and here the line item is current.
void KeepSubAssembly(StepContext& step, const OldRecord& rec, const LineItem& line, bool linkedMo) {
  if (rec.I32(dbitm::kKnditm) != knditm::kSubAssembly) return;
  SubAssemblyOwners owners;
  if (linkedMo) {
    owners.item = line.itemOwner;
    owners.parent = OwnerAddr(kSetParentLineItem);
  }
  step.Run().SubAssemblies().subAssemblies.Add(rec.Address(), owners);
}

}  // namespace

void ConvertLineItems(StepContext& step) {
  step.Run().LineItemCodes().Clear();
  SubAssemblyList& subAssemblies = step.Run().SubAssemblies();
  subAssemblies.Clear();
  CollectAltRoutingLineItems(step.Run().AltRouting(), step.Run().Options().resume);
  StartProgress(step.Run(), "DBITM", kDbitm);
  LineItemTables out(step);
  ForEachRecord(kDbitm, [&](OldRecord& rec) {
    TickProgress(step.Run());
    LineItem line;
    const bool linkedMo = ConvertLineItem(step, out, rec, line);
    KeepSubAssembly(step, rec, line, linkedMo);
  });
  subAssemblies.subAssemblies.MarkComplete();
  step.Run().OrderFacts().Clear();  // its last reader
  step.AddSummary("PurchaseRcm", out.rcmCount);
  step.AddSummary("MO", out.moCount);
  step.AddSummary("POLineItem", out.poCount);
  step.AddSummary("COLineItem", out.coCount);
  step.Finish();
}

}  // namespace duvodu
