#pragma once
// Step 20's own vocabulary, shared by its files: the target rows, the values
// every line item reads, and the tables one run of the step writes. The
// driver (LineItems.cpp) reads a line item and hands it to its kind:
// purchase recommendations and order lines (LineItemOrders.cpp) or MOs
// (LineItemMos.cpp).
#include <cstdint>
#include <string>

#include "ImportFiles.h"
#include "OldRecord.h"
#include "TableWriter.h"

namespace duvodu {

class StepContext;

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

// The note of the current line item, made once and only for a written row.
class LineNote {
 public:
  SQLId Take(ConversionRun& run);

 private:
  bool made_ = false;
  SQLId id_;
};

// What the driver reads of a line item before its kind decides; the values
// after `total` only for one that is no purchase recommendation.
struct LineItem {
  db_address address = 0;
  int32_t status = 0;
  db_address order = 0;
  SQLId header;
  std::string code;  // FormatMoStepCode's
  bool coLine = false;
  int32_t requestedOld = 0;  // checked
  int32_t confirmedOld = 0;  // checked
  SQLId item;
  db_address itemOwner = 0;  // in kSetItemLineItems, for the MOs' links
  std::string description;
  SQLTime statusDate = 0;
  SQLTime created = 0;
  SQLTime modified = 0;
  double total = 0.0;
  SQLTime requested = 0;
  SQLTime confirmed = 0;
  SQLId uom;
  double mulQtyUom = 0.0;
  int32_t lineNumber = 0;
  SQLId process;
  LineNote note;
};

// The tables of one run of the step, their id counters, import files and
// counts; the writers tracked by the step.
struct LineItemTables {
  explicit LineItemTables(StepContext& step);

  ConversionRun& run;  // the step's
  int32_t& rcmIds;
  int32_t& poIds;
  int32_t& coIds;
  int32_t& moIds;
  TableWriter<RcmRow> rcm{"M_PURCHASERCM"};
  TableWriter<PoLineRow> po{"M_POLINEITEM"};
  TableWriter<CoLineRow> co{"M_COLINEITEM"};
  TableWriter<MoRow> mo{"M_MO"};
  ImportFiles importFiles;
  int32_t rcmCount = 0, poCount = 0, coCount = 0, moCount = 0;
};

// The ids a customer order line gave its MO: the line's (null without one)
// and the MO's own when the line took it first.
struct CoLineIds {
  SQLId coLine;
  SQLId mo;
};

void WritePurchaseRcm(LineItemTables& out, const LineItem& line);
void WritePoLine(LineItemTables& out, const OldRecord& rec, LineItem& line);
// The customer order line of a line item that has one; false when the line
// went to an import file instead, and its MO gets no row.
bool WriteCoLine(LineItemTables& out, const OldRecord& rec, LineItem& line, bool ownsSteps, bool altRouting,
                 CoLineIds& ids);
// The MO of a line item that owns steps: a row, or an import line for one of
// a process with alternate routings that no customer order line carries.
void WriteLineItemMo(LineItemTables& out, const OldRecord& rec, LineItem& line, bool altRouting, const CoLineIds& ids);

// The import files take -1 for a missing id.
inline int32_t NullAsMinusOne(const SQLId& id) { return id.IsNull() ? -1 : id.value; }
// Line status 5 goes into no import file: say so, as it gets no row either.
void SayNotImported(bool written, const std::string& code);

}  // namespace duvodu
