// Step 20: the columns of its tables, and what its kinds of line item share.
#include "ConversionLog.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "LineItemRows.h"
#include "Notes.h"
#include "OldSchema.h"

namespace duvodu {

using namespace oldrec;

namespace {

// The columns that purchase and customer order lines share.
template <class Row>
void BindOrderLine(TableWriter<Row>& w) {
  // Works for any row type with these member names. STATUSDATE comes from the member called
  // status, which is a date; the status code is lineStatus, bound by the constructor under a
  // different column for each table.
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

// As with the order lines, status is the date and moStatus the code. Both are bound by name, so
// swapping them would put a value in the wrong column.
void BindMo(TableWriter<MoRow>& mo) {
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

}  // namespace

// The id counters are references to the step's own, so ids taken by the writers count on in the
// step. The columns are bound first and the writers handed to the step last. ConvertLineItems
// keeps this object alive until after step.Finish().
LineItemTables::LineItemTables(StepContext& step)
    : run(step.Run()),
      rcmIds(step.Counter("M_PURCHASERCM")),
      poIds(step.Counter("M_POLINEITEM")),
      coIds(step.Counter("M_COLINEITEM")),
      moIds(step.Counter("M_MO")) {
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
  BindMo(mo);
  // One line item can yield both a customer order line and an MO, added under the same old
  // address. A separate kind for each table keeps their ids apart.
  step.Track(rcm, IdKind::kPurchaseRcm);
  step.Track(po, IdKind::kPoLineItem);
  step.Track(co, IdKind::kCoLineItem);
  step.Track(mo, IdKind::kLineItemMo);
}

// The first call converts the note and later calls return the same id, so the first must come
// while the line item is the current record. A separate flag is kept because a null id could not
// tell "no note" from "not yet made".
SQLId LineNote::Take(ConversionRun& run) {
  if (!made_) {
    id_ = ConvertNote(run, dbitm::kNotitmField);
    made_ = true;
  }
  return id_;
}

// Takes the result of the import call directly and stays silent when it is true. Callers pass the
// line's full code, not the one cut for the MO column.
void SayNotImported(bool written, const std::string& code) {
  if (!written)
    LogMessage("\nLine item %s (line status 5) of a process with alternate routings: no row and no import line.\n",
               code.c_str());
}

}  // namespace duvodu
