// Step 13: DBPCD -> M_PROCESS, then M_ITEM.PROCESSID.
#include "Processes.h"

#include <string>

#include "ColumnText.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "RecordDates.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

// The text buffers have the size of the old fields, and ColumnText is limited to one character
// less to leave room for the terminator.
struct ProcessRow {
  SQLId processId, itemId, noteId;
  char code[kCodeSize];
  char description[kDescriptionSize];
  int32_t operationCount;
  SQLTime created, modified;
  double stdCost;
};

struct ItemProcessRow {
  SQLId processId, itemId;
};

}  // namespace

// M_PROCESS refers to items and M_ITEM refers back to a process, so the link is made in two
// passes: process rows are written first with the ids of items converted earlier, then the items
// are updated with the process ids.
void ConvertProcesses(StepContext& step) {
  int32_t& counter = step.Counter("M_PROCESS");
  TableWriter<ProcessRow> processes("M_PROCESS");
  processes.Id("PROCESSID", &ProcessRow::processId)
      .Id("ITEMID", &ProcessRow::itemId)
      .Id("NOTEID", &ProcessRow::noteId)
      .Text("CODE", &ProcessRow::code)
      .Text("DESCRIPTION", &ProcessRow::description)
      .Int("OPRCOUNT", &ProcessRow::operationCount)
      .Time("CREATIONDATE", &ProcessRow::created)
      .Time("MODIFICATIONDATE", &ProcessRow::modified)
      .Double("STDCOST", &ProcessRow::stdCost);
  // These columns have no source in the old record and get the same value in every row.
  processes.Constant("VALIDATED", 1)
      .Constant("MINIMUMQTY", 1.0)
      .Constant("MAXIMUMQTY", 0.0)
      .Constant("DEFAULTRANGE", 0);

  ForEachRecord(kDbpcd, [&](OldRecord& process) {
    ProcessRow row{};
    row.itemId = step.PrimaryId(OwnerAddr(kSetItemProcesses), "item of a process");
    CopyText(row.code, ColumnText(process.RawText(kCode, kCodeSize), kCodeSize - 1, "M_PROCESS.CODE"));
    CopyText(row.description, ColumnText(process.RawText(kDescription, kDescriptionSize), kDescriptionSize - 1,
                                         "M_PROCESS.DESCRIPTION"));
    row.created = CreationDateOf(process);
    row.modified = ModificationDateOf(process);
    // The old count is a 16-bit field, so it has to be read as one and widened.
    row.operationCount = process.I16(dbpcd::kNbopcd);
    row.stdCost = process.F64(dbpcd::kCstpcd);
    row.noteId = ConvertNote(step.Run(), dbpcd::kNotpcdField);
    row.processId = NextIdOf(counter);
    processes.Add(row, process.Address(), row.processId);
    TickProgress(step.Run());
  });

  // The process ids must be findable for the item update below.
  step.RegisterNow(processes, IdKind::kPrimary);

  BatchUpdater<ItemProcessRow> itemProcesses("M_ITEM");
  itemProcesses.Id("PROCESSID", &ItemProcessRow::processId).WhereId("ITEMID", &ItemProcessRow::itemId);
  step.TrackUpdate(itemProcesses);
  ForEachRecord(kDbpce, [&](OldRecord& item) {
    // The order of the set decides: an item with three processes gets the id of the first. An item
    // without processes adds no update, and its PROCESSID stays as it was.
    bool first = true;
    ForEachMember(item.Address(), kSetItemProcesses, [&](OldRecord& process) {
      if (!first) return;
      first = false;
      // The values follow the member order of ItemProcessRow, process before item; swapping them
      // would still compile.
      itemProcesses.Add({step.PrimaryId(process.Address(), "first process of an item"),
                         step.PrimaryId(item.Address(), "item with processes")});
    });
  });

  step.Finish();
}

}  // namespace duvodu
