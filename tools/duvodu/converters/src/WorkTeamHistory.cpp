/*
 * Sorts the old work team records (DBEBT) by kind and writes three tables: the history rows, the
 * resources of those rows, and the MO step each resource is on. ConvertWorkTeamHistory runs first
 * and calls the other two conversions itself, in the order they need. It leaves ids and marks in
 * the id map, by which ConvertHistoryResources decides what to do with each DBERC record. A
 * WorkTeamTable passes through all three: assignments enter it first, history dates come second,
 * and ConvertResourceMoSteps writes out what is left.
 */
#include "WorkTeamHistory.h"

#include <cstdio>
#include <string>

#include "AltRouting.h"
#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "LineItems.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "RecordDates.h"
#include "SeenPairs.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

const CodeMap<int32_t> kTeamStatus({{0, 0}, {1, 1}},
                                   "HstWorkTeam upgrade. TeamStatus invalid: %d. Source database may be corrupted.");

bool SameResource(const SQLId& a, const SQLId& b) {
  return static_cast<uint32_t>(a.value) == static_cast<uint32_t>(b.value);
}

// "[MOStep: CODE-NUMBER] " of a work team record's MO step, for date
// messages: the line item's code (order code and line number) and the step
// number.
std::string DateMessage(const char* field, db_address stepAddress) {
  const OldRecord step = OldRecord::Peek(stepAddress);
  std::string code;
  // Without a line item the code stays empty, so step 20 reads [MOStep: -20]; with the code A-10
  // it reads [MOStep: A-10-20].
  const db_address item = step.Owner(kSetLineItemSteps);
  if (item != 0) code = FormatMoStepCode(OldRecord::Peek(item));
  char tail[48];
  std::snprintf(tail, sizeof tail, "-%d] ", step.I32(dbbts::kNumbts));
  return std::string("DBEBT (") + field + ") [MOStep: " + code + tail;
}

int32_t CheckedWorkTeamDate(int32_t oldDate, const char* field, db_address stepAddress) {
  // A date in range returns before the message is built, which saves reading the step and its line
  // item for ordinary records.
  if (IsDateInRange(oldDate)) return oldDate;
  return CheckedOldValue(oldDate, DateMessage(field, stepAddress));
}

struct HstWorkTeamRow {
  SQLId id;
  SQLId moStepId;
  int32_t teamNumber = 0;
  double qty = 0.0;
  double rejectedQty = 0.0;
  SQLTime start = 0;
  SQLTime end = 0;
  int32_t duration = 0;
  int32_t status = 0;
  SQLTime created = 0;
  SQLTime modified = 0;
  SQLId noteId;
};

struct HstRscRow {
  SQLId historyId;
  SQLId resourceId;
};

struct RscMoStepRow {
  SQLId moStepId;
  SQLId resourceId;
  SQLTime followUp = 0;
};

// A current assignment: each resource of the team is on the record's MO step.
void EnterAssignment(StepContext& step, WorkTeamTable& table, const OldRecord& workTeam, const SQLId& moStepId,
                     db_address stepAddress) {
  // The team's start date serves all its resources, so it is checked once, before the walk.
  const int32_t start = CheckedWorkTeamDate(workTeam.I32(dbebt::kDebebt), "startDate", stepAddress);
  ForEachMember(workTeam.Address(), kSetWorkTeamResources, [&](OldRecord&) {
    const SQLId resourceId = step.OptionalId(OwnerAddr(kSetResourceHistoryEntries), IdKind::kResource);
    // A model is no resource a step can be on.
    if (!resourceId.IsNull()) UpdateWorkTeamTable(table, moStepId, resourceId, start, true, step.Run().MoStepBlocks());
  });
}

}  // namespace

int32_t MapTeamStatus(const OldRecord& workTeam) { return kTeamStatus.Map(workTeam.I32(dbebt::kStaebt)); }

// Keeps the table to one entry per resource, except on split operations. Between history entries
// the latest date holds: with 100 in the table, 90 or a second 100 is dropped, and 120 replaces
// it. The operation type comes as a function because finding it takes several reads and it is
// needed only when two assignments meet.
void UpdateWorkTeamEntries(std::vector<WorkTeamEntry>& table, const WorkTeamEntry& entry,
                           const std::function<int32_t()>& operationType) {
  for (WorkTeamEntry& e : table) {
    if (!SameResource(e.resourceId, entry.resourceId)) continue;
    if (!e.assignment) {
      if (entry.assignment || e.date < entry.date) {
        e.moStepId = entry.moStepId;
        e.date = entry.date;
      }
      // A resource with a history entry has no other entry, so the search can stop here.
      return;
    }
    // History does not displace an assignment. It also leaves before operationType is called,
    // which is why the step blocks can be cleared before the history resources are converted.
    if (!entry.assignment) return;
    // Two assignments of one resource at one moment stand side by side only
    // on a split operation; otherwise the first one holds.
    if (operationType() != typopn::kSplit || e.date != entry.date) return;
  }
  // Reached by a resource not yet in the table, or by an assignment that may stand beside all the
  // resource's present ones. Two assignments dated 100 on a split operation give two entries;
  // dated 100 and 101, only the first stays.
  table.push_back(entry);
}

// The operation type is found by climbing from the current DBERC record through work team, step
// and block to the operation. A caller that passes an assignment must therefore stand on a DBERC
// record, as EnterAssignment does inside its walk.
void UpdateWorkTeamTable(WorkTeamTable& table, SQLId moStepId, SQLId resourceId, int32_t oldDate, bool assignment,
                         const KeptByAddress<uint32_t>& stepBlocks) {
  WorkTeamEntry entry{resourceId, moStepId, oldDate, assignment};
  UpdateWorkTeamEntries(table, entry, [&stepBlocks] {
    const db_address workTeam = RequiredOwnerAddr(kSetWorkTeamResources, "DBERC work team record");
    const db_address step = RequiredOwnerOf(workTeam, kSetStepWorkTeams, "DBEBT MO step");
    // A step kept without a block is read all the same: the missing owner
    // ends the run as it does for a step not kept.
    const uint32_t* kept = stepBlocks.Find(step);
    const db_address block =
        kept && *kept != 0 ? *kept : RequiredOwnerOf(step, kSetBlockSteps, "DBBTS operation block");
    const db_address operation = RequiredOwnerOf(block, kSetOperationBlocks, "DBBOM operation");
    return OldRecord::Peek(operation).I32(dbopn::kTypopn);
  });
}

void ConvertWorkTeamHistory(StepContext& step) {
  StartProgress(step.Run(), "DBEBT", kDbebt);
  int32_t& counter = step.Counter("M_HSTWORKTEAM");
  TableWriter<HstWorkTeamRow> writer("M_HSTWORKTEAM");
  writer.Id("HSTWORKTEAMID", &HstWorkTeamRow::id)
      .Id("MOSTEPID", &HstWorkTeamRow::moStepId)
      .Int("TEAMNUMBER", &HstWorkTeamRow::teamNumber)
      .Double("QTY", &HstWorkTeamRow::qty)
      .Double("REJECTEDQTY", &HstWorkTeamRow::rejectedQty)
      .Time("STARTDATE", &HstWorkTeamRow::start)
      .Time("ENDDATE", &HstWorkTeamRow::end)
      .Int("DURATION", &HstWorkTeamRow::duration)
      .Int("TEAMSTATUS", &HstWorkTeamRow::status)
      .Time("CREATIONDATE", &HstWorkTeamRow::created)
      .Time("MODIFICATIONDATE", &HstWorkTeamRow::modified)
      .Id("NOTEID", &HstWorkTeamRow::noteId);
  step.Track(writer, IdKind::kWorkTeamHistory);
  WorkTeamTable table;  // the step's, from the work team records to the MO steps' resources
  EnsureAltRoutingList(step.Run().AltRouting());

  // Counts on over all history rows of the walk; it does not start again for each step.
  int32_t teamNumber = 0;
  ForEachRecord(kDbebt, [&](OldRecord& workTeam) {
    const db_address address = workTeam.Address();
    const db_address stepAddress = RequiredOwnerAddr(kSetStepWorkTeams, "DBEBT MO step");
    // Nothing enters the id map for such a record, so ConvertHistoryResources finds no history id
    // for its resources and writes no rows for them.
    if (ExcludedStep(step.Run().AltRouting(), stepAddress)) return;
    const SQLId moStepId = step.PrimaryId(stepAddress, "DBEBT MO step");
    const int32_t kind = workTeam.I32(dbebt::kKndebt);
    if (kind == typebt::kAssignment) {
      EnterAssignment(step, table, workTeam, moStepId, stepAddress);
      // The 1 is a mere mark: ConvertHistoryResources asks only whether an entry of this kind
      // exists.
      step.AddId(address, SQLId(1), IdKind::kWorkTeamAssignment);
      return;
    }
    if (kind == typebt::kOther) {
      step.AddId(address, SQLId(1), IdKind::kWorkTeamOther);
      return;
    }
    HstWorkTeamRow row{};
    row.created = RecordStampDate(workTeam, dbebt::kCreebt, "creationDate");
    row.modified = RecordStampDate(workTeam, dbebt::kModebt, "modificationDate");
    // Dates and status are read before the kind is tested again, so they are also checked for a
    // record of some further kind, though it gets no row.
    const int32_t start = CheckedWorkTeamDate(workTeam.I32(dbebt::kDebebt), "startDate", stepAddress);
    const int32_t end = CheckedWorkTeamDate(workTeam.I32(dbebt::kFinebt), "endDate", stepAddress);
    row.start = ConvertOldDate(start);
    // The end moves to the day after the old date, while the start is converted as it stands.
    row.end = ConvertOldDatePlusOne(end, false);
    row.status = MapTeamStatus(workTeam);
    if (kind == typebt::kHistory) {
      row.moStepId = moStepId;
      row.teamNumber = ++teamNumber;
      row.qty = workTeam.F64(dbebt::kQtyebt);
      row.rejectedQty = workTeam.F64(dbebt::kRejebt);
      row.duration = workTeam.I32(dbebt::kDurebt);
      row.noteId = ConvertNote(step.Run(), dbebt::kNotebtField);
      row.id = NextIdOf(counter);
      writer.Add(row, address, row.id);
      // Links the work team's old address to its new MO step, for ConvertHistoryResources to pick
      // up.
      step.AddId(address, moStepId, IdKind::kHistoryMoStep);
    }
    TickProgress(step.Run());
  });
  step.Run().MoStepBlocks().Clear();  // its last reader: history resources never ask for an operation
  step.AddSummary("HstWorkTeam", static_cast<int32_t>(writer.Rows()));
  // Finished before the calls below, because ConvertHistoryResources looks up the ids of these
  // rows.
  step.Finish();

  ConvertHistoryResources(step, table);
  ConvertResourceMoSteps(table);
}

// Needs the ids and marks that ConvertWorkTeamHistory entered, and a table that already holds the
// assignments, so that history decides only for resources without one.
void ConvertHistoryResources(StepContext& step, WorkTeamTable& table) {
  StartProgress(step.Run(), "DBERC", kDberc);
  TableWriter<HstRscRow> writer("M_HSTRSC");
  writer.Id("HSTWORKTEAMID", &HstRscRow::historyId).Id("RESOURCEID", &HstRscRow::resourceId);
  // Rows without ids: flushed here, the shell registers nothing for them.
  SeenPairs written;

  ForEachRecord(kDberc, [&](OldRecord& resource) {
    const db_address resourceAddress = OwnerAddr(kSetResourceHistoryEntries);
    const SQLId resourceId = step.OptionalId(resourceAddress, IdKind::kResource);
    // An owner known only as a model ends the entry here; one found under neither kind goes on
    // with a null resource id and is kept out of the table below.
    if (resourceId.IsNull() && !step.OptionalId(resourceAddress, IdKind::kRscModel).IsNull()) return;
    const db_address workTeam = OwnerAddr(kSetWorkTeamResources);
    if (!step.OptionalId(workTeam, IdKind::kWorkTeamOther).IsNull() ||
        !step.OptionalId(workTeam, IdKind::kWorkTeamAssignment).IsNull())
      return;
    HstRscRow row{};
    row.historyId = step.OptionalId(workTeam, IdKind::kWorkTeamHistory);
    // No history row was written for this work team, for example because its step is excluded;
    // only the progress moves on.
    if (row.historyId.IsNull()) {
      TickProgress(step.Run());
      return;
    }
    row.resourceId = resourceId;
    const SQLId moStepId = step.OptionalId(workTeam, IdKind::kHistoryMoStep);
    const int32_t date = CheckedOldValue(resource.I32(dberc::kDaterc), "DBERC (date)");
    if (!resourceId.IsNull()) UpdateWorkTeamTable(table, moStepId, resourceId, date, false, step.Run().MoStepBlocks());
    // A pair is refused the second time, so a resource entered twice under one work team gives one
    // row and one log line. The table has been offered both dates by then.
    if (written.Insert(resourceId.value, row.historyId.value)) {
      writer.Add(row, resource.Address(), SQLId());
    } else {
      LogMessage("\nHstRsc: resource given twice for work team record %d, DBERC %s written once\n", row.historyId.value,
                 AddressText(resource.Address()).c_str());
    }
    TickProgress(step.Run());
  });
  writer.Flush();
  step.AddSummary("HstRsc", static_cast<int32_t>(writer.Rows()));
  step.Finish();
}

// Writes what the table holds after both passes, so it must come last. Dates stay in their old
// form until here, because UpdateWorkTeamEntries compares the old numbers.
void ConvertResourceMoSteps(const WorkTeamTable& table) {
  TableWriter<RscMoStepRow> writer("M_RSCMOSTEP");
  writer.Id("MOSTEPID", &RscMoStepRow::moStepId)
      .Id("RESOURCEID", &RscMoStepRow::resourceId)
      .Time("FOLLOWUPDATE", &RscMoStepRow::followUp);
  for (const WorkTeamEntry& entry : table) {
    RscMoStepRow row{entry.moStepId, entry.resourceId, ConvertOldDate(entry.date)};
    writer.Add(row, 0, SQLId());
  }
  writer.Flush();
}

}  // namespace duvodu
