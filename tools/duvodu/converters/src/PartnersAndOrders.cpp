// Steps 18 and 19: trading partners and order headers.
#include "PartnersAndOrders.h"

#include <string_view>
#include <vector>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "KVCOREString.h"
#include "LineItems.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OrderRecords.h"
#include "RecordDates.h"
#include "TableWriter.h"
#include "TargetReads.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Shared by the customer and purchase order status maps below; %d takes the old status that has no
// entry.
constexpr const char* kInvalidStatus =
    "COLineItem or POLineItem upgrade. Invalid status: %d. Source database may be corrupted.";

// One layout for both partner tables. The text sizes are the column limits plus a terminator: 50
// characters for the code, 30 for the others, the same limits ColumnText is given when the row is
// filled.
struct PartnerRow {
  SQLId id;
  char code[51];
  char name[31];
  char contact[31];
  char title[31];
  SQLTime created;
  SQLTime modified;
  SQLId noteId;
};

void BindPartner(TableWriter<PartnerRow>& w, const char* idColumn) {
  w.Id(idColumn, &PartnerRow::id)
      .Text("CODE", &PartnerRow::code)
      .Text("NAME", &PartnerRow::name)
      .Text("CONTACT", &PartnerRow::contact)
      .Text("CONTACTTITLE", &PartnerRow::title)
      .Time("CREATIONDATE", &PartnerRow::created)
      .Time("MODIFICATIONDATE", &PartnerRow::modified)
      .Id("NOTEID", &PartnerRow::noteId);
}

// The ADDRESS of a written row; set after the inserts, as the text can be
// long and most partners have none.
struct PendingAddress {
  // The table and id column travel with the text so that one list can serve customers and
  // suppliers alike.
  std::string table;
  std::string idColumn;
  SQLId id;
  std::string text;
};

struct AddressRow {
  char address[kNoteMaxLength + 1];
  SQLId id;
};

// Runs one UPDATE per entry, with a new updater each time because the table can change from one
// entry to the next. The rows must already have been flushed, or the UPDATE finds nothing to
// change.
void WriteAddresses(const std::vector<PendingAddress>& addresses) {
  for (const PendingAddress& a : addresses) {
    AddressRow row{};
    CopyText(row.address, a.text);
    row.id = a.id;
    RowUpdater<AddressRow> update(a.table);
    update.Text("ADDRESS", &AddressRow::address).Where(a.table + "." + a.idColumn, &AddressRow::id);
    update.Execute(row);
  }
}

std::string What(const char* column, const std::string& code) { return std::string(column) + " of DBCLI " + code; }

}  // namespace

// Gives the code of the first member of the system record's reference partner set. It is empty
// when there is no system record or the set has no members, and the caller then treats no partner
// as the reference.
std::string ReferencePartnerCode() {
  const db_address system = FirstByKey(dbsys::kIdtsysField);
  if (system == 0) return "";
  // The first member's text from byte 0, however long its record is.
  std::string code;
  // The walk goes on through the remaining members, so the flag keeps a later one from replacing
  // the first code.
  bool first = true;
  ForEachMember(system, kSetSysReferencePartner, [&](OldRecord& clt) {
    if (first) code = ColumnText(clt.TextFrom(dbclt::kCodclt), dbclt::kCodcltSize - 1);
    first = false;
  });
  return code;
}

// Makes a customer row, a supplier row or both from a DBCLI record, depending on its type and on
// whether it is the reference partner. Addresses are collected during the walk and written once
// both tables are flushed. The supplier kind registered here decides later how ConvertOrderHeaders
// treats the partner's orders.
void ConvertCustomersAndSuppliers(StepContext& step) {
  const std::string reference = ReferencePartnerCode();
  int32_t& customerIds = step.Counter("M_CUSTOMER");
  int32_t& supplierIds = step.Counter("M_SUPPLIER");
  TableWriter<PartnerRow> customers("M_CUSTOMER");
  TableWriter<PartnerRow> suppliers("M_SUPPLIER");
  BindPartner(customers, "CUSTOMERID");
  BindPartner(suppliers, "SUPPLIERID");
  step.Track(customers, IdKind::kCustomer);
  step.TrackIf(suppliers, false, IdKind::kSupplier);  // kinds 5 and 6 go in one by one
  std::vector<PendingAddress> addresses;
  int32_t customerCount = 0, supplierCount = 0;

  ForEachRecord(kDbcli, [&](OldRecord& partner) {
    const int32_t type = partner.I32(dbcli::kTypcli);
    PartnerRow row{};
    const std::string code =
        ColumnText(partner.RawText(dbcli::kCodcli, dbcli::kCodcliSize), 50, "M_CUSTOMER.CODE of DBCLI");
    // The comparison ignores case. Without the test for an empty reference, a partner with a blank
    // code would count as the reference partner.
    const bool isReference = !reference.empty() && KvStrICmp(code.c_str(), reference.c_str()) == 0;
    // Type 1 is a customer, type 2 a supplier, type 3 both. The reference partner is not made a
    // customer: with type 3 it yields a supplier row alone, with type 1 no row at all.
    const bool customer = (type == 1 || type == 3) && !isReference;
    const bool supplier = type == 2 || type == 3;
    TickProgress(step.Run());
    if (!customer && !supplier) return;

    CopyText(row.code, code);
    CopyText(row.name, ColumnText(partner.RawText(dbcli::kNomcli, dbcli::kNomcliSize), 30, What("NAME", code).c_str()));
    CopyText(row.contact,
             ColumnText(partner.RawText(dbcli::kCtccli, dbcli::kCtccliSize), 30, What("CONTACT", code).c_str()));
    CopyText(row.title,
             ColumnText(partner.RawText(dbcli::kTtlcli, dbcli::kTtlcliSize), 30, What("CONTACTTITLE", code).c_str()));
    row.created = CreationDateOf(partner);
    row.modified = ModificationDateOf(partner);
    // The note is converted once, so the two rows of a type 3 partner share one NOTEID.
    row.noteId = ConvertNote(step.Run(), dbcli::kNotcliField);
    const std::string address = NoteText(step.Run(), dbcli::kAdrcliField, kNoteMaxLength);

    if (customer) {
      row.id = NextIdOf(customerIds);
      customers.Add(row, partner.Address(), row.id);
      if (!address.empty()) addresses.push_back({"M_CUSTOMER", "CUSTOMERID", row.id, address});
      ++customerCount;
    }
    if (supplier) {
      // The row is reused for a type 3 partner, so the customer's id has to be replaced before the
      // supplier is added.
      row.id = NextIdOf(supplierIds);
      suppliers.Add(row, partner.Address(), row.id);
      // The id goes in under one kind or the other, not both. Looking up the reference partner as
      // a plain supplier therefore finds nothing, and ConvertOrderHeaders has to ask for both
      // kinds.
      step.AddId(partner.Address(), row.id, isReference ? IdKind::kReferenceSupplier : IdKind::kSupplier);
      // The reference partner's supplier gets no address.
      if (!address.empty() && !isReference) addresses.push_back({"M_SUPPLIER", "SUPPLIERID", row.id, address});
      ++supplierCount;
    }
  });

  // Buffered rows must reach the tables before WriteAddresses updates them by id.
  customers.Flush();
  suppliers.Flush();
  WriteAddresses(addresses);
  step.AddSummary("Customer", customerCount);
  step.AddSummary("Supplier", supplierCount);
  step.Finish();
}

// ---- Order headers ---------------------------------------------------------

namespace {

// Old statuses 17 and 18 become 1 and 2, the others listed become 0. Status 4 or 10 has no entry
// here, as those belong to the purchase order map.
const CodeMap<> kCoHeaderStatus(
    {{3, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 1}, {18, 2}},
    kInvalidStatus);
const CodeMap<> kPoHeaderStatus({{4, 0}, {6, 2}, {10, 1}, {19, 2}}, kInvalidStatus);

// Here status is the date for STATUSDATE, while headerStatus is the mapped code.
struct HeaderRow {
  SQLId id;
  SQLId partnerId;
  char code[51];
  SQLTime requested;
  SQLTime confirmed;
  SQLTime status;
  int32_t headerStatus;
  SQLTime created;
  SQLTime modified;
  SQLId noteId;
};

void BindHeader(TableWriter<HeaderRow>& w, const char* idColumn, const char* partnerColumn, const char* statusColumn) {
  w.Id(idColumn, &HeaderRow::id)
      .Id(partnerColumn, &HeaderRow::partnerId)
      .Text("CODE", &HeaderRow::code)
      .Time("REQUESTEDDATE", &HeaderRow::requested)
      .Time("CONFIRMEDDATE", &HeaderRow::confirmed)
      .Time("STATUSDATE", &HeaderRow::status)
      .Int(statusColumn, &HeaderRow::headerStatus)
      .Time("CREATIONDATE", &HeaderRow::created)
      .Time("MODIFICATIONDATE", &HeaderRow::modified)
      .Id("NOTEID", &HeaderRow::noteId);
}

// Whether a transaction of the type with a date above 0 hangs on an MO step
// of a line item of the order.
bool OrderHasDatedTransaction(db_address order, int32_t transactionType) {
  // The three nested walks run to their end even after a match; found is only ever set to true, so
  // later transactions can't undo it.
  bool found = false;
  ForEachMember(order, kSetOrderLineItems, [&](OldRecord& item) {
    ForEachMember(item.Address(), kSetLineItemSteps, [&](OldRecord& step) {
      ForEachMember(step.Address(), kSetStepTransactions, [&](OldRecord& trn) {
        if (trn.I32(dbtrn::kTyptrn) == transactionType && trn.I32(dbtrn::kDattrn) > 0) found = true;
      });
    });
  });
  return found;
}

// The server's time, asked once per step.
class ServerNow {
 public:
  // The server is not asked until an order needs the time, and all orders that do get the same
  // value.
  SQLTime Get() {
    if (!known_) {
      now_ = TargetServerTime();
      known_ = true;
    }
    return now_;
  }

 private:
  bool known_ = false;
  SQLTime now_ = 0;
};

bool In(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (s == v) return true;
  return false;
}

// Supplies a status date for an order whose stored one converts to 0. Early statuses get the
// server's time. For the later ones a dated transaction, type 6 for customer orders and type 4 for
// purchase orders, leaves the date at 0. For example, a purchase order with status 10 gets the
// server's time if it has no dated type 4 transaction, and 0 if it has one. Statuses in none of
// the lists also give 0.
SQLTime DerivedStatusDate(db_address order, bool customerOrder, int32_t oldStatus, ServerNow& now) {
  if (customerOrder) {
    if (In(oldStatus, {3, 6, 7, 8, 9, 13, 14, 15})) return now.Get();
    if (In(oldStatus, {11, 12, 16, 17, 18})) return OrderHasDatedTransaction(order, 6) ? 0 : now.Get();
  } else {
    if (In(oldStatus, {4, 6})) return now.Get();
    if (In(oldStatus, {10, 19})) return OrderHasDatedTransaction(order, 4) ? 0 : now.Get();
  }
  return 0;
}

}  // namespace

int32_t MapCoHeaderStatus(const OldRecord& order) { return kCoHeaderStatus.Map(order.I32(dbcmd::kStacmd)); }
int32_t MapPoHeaderStatus(const OldRecord& order) { return kPoHeaderStatus.Map(order.I32(dbcmd::kStacmd)); }

// Sends each DBCMD record to M_COHEADER or M_POHEADER, or registers a NULL id for it. A new path
// out of the loop must do one or the other, because line items look their order up later. Partners
// have to be converted first.
void ConvertOrderHeaders(StepContext& step) {
  int32_t& coIds = step.Counter("M_COHEADER");
  int32_t& poIds = step.Counter("M_POHEADER");
  TableWriter<HeaderRow> coHeaders("M_COHEADER");
  TableWriter<HeaderRow> poHeaders("M_POHEADER");
  BindHeader(coHeaders, "COHEADERID", "CUSTOMERID", "COHEADERSTATUS");
  BindHeader(poHeaders, "POHEADERID", "SUPPLIERID", "POHEADERSTATUS");
  // Both tables can register under the same kind because an order makes at most one header, so its
  // address gets one id.
  step.Track(coHeaders, IdKind::kPrimary);
  step.Track(poHeaders, IdKind::kPrimary);
  ServerNow now;
  int32_t coCount = 0, poCount = 0;
  // Every order, those that make no header too: a line item may name any.
  OrderFactList& kept = step.Run().OrderFacts();
  kept.Clear();

  ForEachRecord(kDbcmd, [&](OldRecord& order) {
    const db_address address = order.Address();
    const db_address partner = OwnerAddr(kSetPartnerOrders);
    KeepOrderFacts(kept, order, partner);
    const SQLId none;
    if (!HasMembers(kSetOrderLineItems)) {
      step.AddId(address, none, IdKind::kPrimary);
      return;
    }
    const int32_t oldStatus = order.I32(dbcmd::kStacmd);
    const SQLId referenceSupplier = step.OptionalId(partner, IdKind::kReferenceSupplier);
    // An order with the reference supplier gets a header only in status 4, 10 or 19.
    if (!referenceSupplier.IsNull() && !In(oldStatus, {4, 10, 19})) {
      step.AddId(address, none, IdKind::kPrimary);
      return;
    }
    const int32_t type = order.I32(dbcmd::kTypcmd);
    const std::string rawCode = order.RawText(dbcmd::kCodcmd, dbcmd::kCodcmdSize);
    const std::string_view kind = type == 0 ? "COHeader:" : type == 1 ? "POHeader:" : "";
    const std::string_view code = rawCode;
    // The three dates are checked before the type is looked at, so orders that end up without a
    // header are checked as well. The kind and code only label the messages.
    const int32_t confirmed = CheckedOldValueIn(order.I32(dbcmd::kCfdcmd), {"DBCMD (confirmedDate) ", kind, code});
    const int32_t requested = CheckedOldValueIn(order.I32(dbcmd::kRqdcmd), {"DBCMD (requestedDate) ", kind, code});
    const int32_t statusDate = CheckedOldValueIn(order.I32(dbcmd::kStdcmd), {"DBCMD (statusDate) ", kind, code});

    const bool customerOrder = type == 0;
    // Status 2 has no entry in the purchase order map, so this case must be caught before the
    // mapping below.
    if (type == 1 && oldStatus == 2) {
      step.AddId(address, none, IdKind::kPrimary);
    } else if (type == 0 || type == 1) {
      HeaderRow row{};
      row.headerStatus = customerOrder ? MapCoHeaderStatus(order) : MapPoHeaderStatus(order);
      CopyText(row.code, ColumnText(rawCode, 50, ("CODE of DBCMD " + rawCode).c_str()));
      // The requested and confirmed dates go through the plus-one conversion, the status date does
      // not.
      row.requested = ConvertOldDatePlusOne(requested, false);
      row.confirmed = ConvertOldDatePlusOne(confirmed, false);
      row.status = ConvertOldDate(statusDate);
      if (row.status == 0) row.status = DerivedStatusDate(address, customerOrder, oldStatus, now);
      row.created = CreationDateOf(order);
      row.modified = ModificationDateOf(order);
      row.noteId = ConvertNote(step.Run(), dbcmd::kNotcmdField);
      if (customerOrder) {
        row.partnerId = step.OptionalId(partner, IdKind::kCustomer);
        row.id = NextIdOf(coIds);
        coHeaders.Add(row, address, row.id);
        ++coCount;
      } else {
        // The reference supplier's id is registered under its own kind, so it is used directly and
        // the plain supplier lookup serves the rest.
        row.partnerId = referenceSupplier.IsNull() ? step.OptionalId(partner, IdKind::kSupplier) : referenceSupplier;
        row.id = NextIdOf(poIds);
        poHeaders.Add(row, address, row.id);
        ++poCount;
      }
    } else {
      // No header; a NULL id keeps its line items from ending the run.
      step.AddId(address, none, IdKind::kPrimary);
      // Type 2 is passed over silently; other unknown types are logged.
      if (type != 2)
        LogMessage("\nOrder %s of type %d is neither customer nor purchase order: no header.\n",
                   ColumnText(rawCode, 50).c_str(), type);
    }
    TickProgress(step.Run());
  });

  step.AddSummary("COHeader", coCount);
  step.AddSummary("POHeader", poCount);
  step.Finish();
}

}  // namespace duvodu
