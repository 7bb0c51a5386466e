#include "CrossReferences.h"

#include <string>
#include <unordered_set>

#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "OldRecord.h"
#include "OrderRecords.h"
#include "RecordDates.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

constexpr size_t kCrossRefCodeChars = 99;

struct CrossRefCustRow {
  SQLId id;
  SQLId customerId;
  char code[kCrossRefCodeChars + 1] = {};
  SQLId itemId;
  SQLTime created = 0;
  SQLTime modified = 0;
};

struct CrossRefSupRow {
  SQLId id;
  SQLId supplierId;
  SQLId itemId;
  char code[kCrossRefCodeChars + 1] = {};
  int32_t leadTime = 0;
  double cost = 0.0;
  int32_t defaultSupplier = 0;
  SQLTime created = 0;
  SQLTime modified = 0;
};

// What both rows of one link share: the item and the partner's code and dates.
struct Link {
  SQLId itemId;
  db_address item = 0;
  db_address partner = 0;
  int32_t partnerType = 0;
  std::string code;
  SQLTime created = 0;
  SQLTime modified = 0;
};

// Of the current DBSPC.
Link ReadLink(StepContext& step) {
  Link link;
  link.item = RequiredOwnerAddr(kSetItemCrossReferences, "DBSPC item");
  link.itemId = step.PrimaryId(link.item, "DBSPC item");
  link.partner = RequiredOwnerAddr(kSetPartnerCrossReferences, "DBSPC partner");
  const OldRecord partner = OldRecord::Peek(link.partner);
  link.partnerType = partner.I32(dbcli::kTypcli);
  link.code =
      ColumnText(partner.RawText(dbcli::kCodcli, dbcli::kCodcliSize), kCrossRefCodeChars, "CROSSREFCODE of DBSPC");
  link.created = RecordStampDate(partner, dbcli::kCrecli, "creationDate");
  link.modified = RecordStampDate(partner, dbcli::kModcli, "modificationDate");
  return link;
}

}  // namespace

void ConvertCrossReferences(StepContext& step) {
  int32_t& customerCounter = step.Counter("M_CROSSREFCUST");
  int32_t& supplierCounter = step.Counter("M_CROSSREFSUP");
  TableWriter<CrossRefCustRow> customers("M_CROSSREFCUST");
  customers.Id("CROSSREFCUSTID", &CrossRefCustRow::id)
      .Id("CUSTOMERID", &CrossRefCustRow::customerId)
      .Text("CROSSREFCODE", &CrossRefCustRow::code)
      .Id("ITEMID", &CrossRefCustRow::itemId)
      .Time("CREATIONDATE", &CrossRefCustRow::created)
      .Time("MODIFICATIONDATE", &CrossRefCustRow::modified);
  TableWriter<CrossRefSupRow> suppliers("M_CROSSREFSUP");
  suppliers.Id("CROSSREFSUPID", &CrossRefSupRow::id)
      .Id("SUPPLIERID", &CrossRefSupRow::supplierId)
      .Id("ITEMID", &CrossRefSupRow::itemId)
      .Text("CROSSREFCODE", &CrossRefSupRow::code)
      .Int("LEADTIME", &CrossRefSupRow::leadTime)
      .Double("COST", &CrossRefSupRow::cost)
      .Int("DEFAULTSUPPLIER", &CrossRefSupRow::defaultSupplier)
      .Time("CREATIONDATE", &CrossRefSupRow::created)
      .Time("MODIFICATIONDATE", &CrossRefSupRow::modified);
  step.Track(customers, IdKind::kCustomerCrossReference);
  step.Track(suppliers, IdKind::kSupplierCrossReference);
  std::unordered_set<db_address> itemsWithDefault;
  StartProgress(step.Run(), "DBSPC", kDbspc);

  ForEachRecord(kDbspc, [&](OldRecord& crossReference) {
    const Link link = ReadLink(step);
    if (link.partnerType == 1 || link.partnerType == 3) {
      CrossRefCustRow row{};
      // The reference partner has only a supplier id, which is no customer.
      row.customerId = step.OptionalId(link.partner, IdKind::kCustomer);
      if (row.customerId.IsNull())
        LogMessage("\nCrossRefCust: partner %s of DBSPC %s has no customer id; CUSTOMERID set to NULL\n",
                   link.code.c_str(), AddressText(crossReference.Address()).c_str());
      CopyText(row.code, link.code);
      row.itemId = link.itemId;
      row.created = link.created;
      row.modified = link.modified;
      row.id = NextIdOf(customerCounter);
      customers.Add(row, crossReference.Address(), row.id);
    }
    if (link.partnerType == 2 || link.partnerType == 3) {
      CrossRefSupRow row{};
      row.supplierId = step.OptionalId(link.partner, IdKind::kSupplier);
      if (row.supplierId.IsNull()) row.supplierId = step.OptionalId(link.partner, IdKind::kReferenceSupplier);
      row.itemId = link.itemId;
      CopyText(row.code, link.code);
      row.leadTime = crossReference.I32(dbspc::kLtmspc);
      row.cost = crossReference.F64(dbspc::kCstspc);
      row.defaultSupplier = itemsWithDefault.insert(link.item).second ? 1 : 0;
      row.created = link.created;
      row.modified = link.modified;
      row.id = NextIdOf(supplierCounter);
      suppliers.Add(row, crossReference.Address(), row.id);
    }
    TickProgress(step.Run());
  });
  step.AddSummary("CrossRefCust", static_cast<int32_t>(customers.Rows()));
  step.AddSummary("CrossRefSup", static_cast<int32_t>(suppliers.Rows()));
  step.Finish();
}

}  // namespace duvodu
