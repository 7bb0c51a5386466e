// Steps 8 to 10: DBOPN -> M_OPERATION, DBGRS -> M_QUALIFIEDTEAM,
// DBOGC -> M_QUALTEAMLIST.
#include "Operations.h"

#include <string>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionLog.h"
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
#include "SeenPairs.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Converts operations, work teams and the links between them, each with one scan that fills a row
// per old record and hands it to a table writer. The first two converters register each new id
// under the address of its old record. The link converter finds both ends through those entries,
// so it must run after them. It also drops repeated pairs, while the team converter reduces each
// team's requirement by what its entries already ask for.
const CodeMap<> kOperationTypes({{0, 0}, {1, 1}, {2, 1}, {4, 2}}, "Operation type invalid: %d");

// The text arrays include the terminator, so the texts copied into them are limited to one
// character less than the array size.
struct OperationRow {
  SQLId operationId;
  char code[kCodeSize];
  char description[kDescriptionSize];
  double rejectMultiplier, rejectConstant, stdCost;
  int32_t perishWithin, perishBetween, transferLotQty, transferDelay, stdRateQty, stdRateDuration;
  int32_t fixedDuration, workTeamLotSize, workTeamMinQty, maxParallelTeams;
  int32_t operationType, delayType, saveSetup, cycleTypeRate;
  SQLTime created, modified;
  SQLId noteId;
};

struct TeamRow {
  SQLId teamId;
  char code[kCodeSize];
  char description[kDescriptionSize];
  int32_t employeesRequired, toolsRequired;
  SQLTime created, modified;
  SQLId noteId;
};

// A link has no id of its own: the pair of operation and team identifies it.
struct TeamLinkRow {
  SQLId operationId, teamId;
  int32_t prodRateQty, prodRateDuration, fixedDuration, setupDuration;
};

// Code and description of a DBOPN or DBGRS into a row.
template <class Row>
void CopyCodeAndDescription(const OldRecord& record, const char* table, Row& row) {
  // Kept as a string so that the column names can be appended. Each joined name is a temporary
  // that lives until the end of its statement, long enough for the ColumnText call that takes its
  // pointer.
  const std::string t(table);
  // The same offsets serve both record kinds, so this works only for records that keep code and
  // description at kCode and kDescription.
  CopyText(row.code, ColumnText(record.RawText(kCode, kCodeSize), kCodeSize - 1, (t + ".CODE").c_str()));
  CopyText(row.description, ColumnText(record.RawText(kDescription, kDescriptionSize), kDescriptionSize - 1,
                                       (t + ".DESCRIPTION").c_str()));
  row.created = CreationDateOf(record);
  row.modified = ModificationDateOf(record);
}

// The code of an owning DBOPN or DBGRS as stored, for the duplicate warning.
std::string OwnerCodeAsStored(int32_t set) { return OldRecord::Peek(OwnerAddr(set)).RawText(kCode, kCodeSize); }

}  // namespace

int32_t MapOperationType(const OldRecord& operation) {
  const int32_t code = operation.I32(dbopn::kTypopn);
  // Tested before the map, so that a conditional operation gets a message of its own instead of
  // the general one for invalid types.
  if (code == typopn::kConditional) RaiseCodeError("Conditional operations are not supported", code);
  // Old types 1 and 2 both become 1, so the difference between them is not kept; 0 stays 0 and 4
  // becomes 2.
  return kOperationTypes.Map(code);
}

int32_t RemainingRequirement(int32_t teamNumber, int32_t requiredByEntries) {
  // Subtracted in 64 bits, because the difference of two int32_t values may not fit in 32.
  const int64_t left = static_cast<int64_t>(teamNumber) - requiredByEntries;
  // Never below zero: a team number of 5 with 3 required by entries leaves 2, while 2 with 3
  // required leaves 0, not -1.
  return left < 0 ? 0 : static_cast<int32_t>(left);
}

void ConvertOperations(StepContext& step) {
  int32_t& counter = step.Counter("M_OPERATION");
  TableWriter<OperationRow> operations("M_OPERATION");
  operations.Id("OPERATIONID", &OperationRow::operationId)
      .Text("CODE", &OperationRow::code)
      .Text("DESCRIPTION", &OperationRow::description)
      .Double("REJECTMULTIPLIER", &OperationRow::rejectMultiplier)
      .Double("REJECTCONSTANT", &OperationRow::rejectConstant)
      .Double("STDCOST", &OperationRow::stdCost)
      .Int("PERISHWITHINOPR", &OperationRow::perishWithin)
      .Int("PERISHBETWEENOPR", &OperationRow::perishBetween)
      .Int("TRANSFERLOTQTY", &OperationRow::transferLotQty)
      .Int("TRANSFERDELAY", &OperationRow::transferDelay)
      .Int("STDRATEQTY", &OperationRow::stdRateQty)
      .Int("STDRATEDURATION", &OperationRow::stdRateDuration)
      .Int("FIXEDDURATION", &OperationRow::fixedDuration)
      .Int("WORKTEAMLOTSIZE", &OperationRow::workTeamLotSize)
      .Int("WORKTEAMMINQTY", &OperationRow::workTeamMinQty)
      .Int("MAXPRLLWORKTEAM", &OperationRow::maxParallelTeams)
      .Int("OPRTYPE", &OperationRow::operationType)
      .Int("DELAYTYPE", &OperationRow::delayType)
      .Int("SAVESETUP", &OperationRow::saveSetup)
      .Int("CYCLETYPERATE", &OperationRow::cycleTypeRate)
      .Time("CREATIONDATE", &OperationRow::created)
      .Time("MODIFICATIONDATE", &OperationRow::modified)
      .Id("NOTEID", &OperationRow::noteId);
  // These columns are given the same value on every row; nothing is read from the old record for
  // them.
  operations.Constant("QTYEACHLOT", 0)
      .Constant("WHOLEQTYLOT", 0)
      .Constant("COUNTPOINT", 0)
      .Constant("NUMBEROFLOTS", 1)
      .Constant("ERPRATES", 1)
      .Constant("CAPACITYUSED", 1);
  // Registers each operation's id under its old address, which the team links and the operation
  // blocks look up later.
  step.Track(operations, IdKind::kPrimary);

  ForEachRecord(kDbopn, [&](OldRecord& operation) {
    OperationRow row{};
    CopyCodeAndDescription(operation, "M_OPERATION", row);
    // An unsupported or invalid type is raised here, before the note is converted and an id is
    // drawn.
    row.operationType = MapOperationType(operation);
    row.rejectMultiplier = operation.F64(dbopn::kRjmopn);
    row.rejectConstant = operation.F64(dbopn::kRjcopn);
    row.stdCost = operation.F64(dbopn::kCstopn);
    row.perishWithin = operation.I32(dbopn::kPwiopn);
    row.perishBetween = operation.I32(dbopn::kPbtopn);
    row.transferLotQty = operation.I32(dbopn::kTlqopn);
    row.transferDelay = operation.I32(dbopn::kTdlopn);
    row.stdRateQty = operation.I32(dbopn::kSrqopn);
    row.stdRateDuration = operation.I32(dbopn::kSrdopn);
    row.fixedDuration = operation.I32(dbopn::kFixopn);
    row.workTeamLotSize = operation.I32(dbopn::kWlsopn);
    row.workTeamMinQty = operation.I32(dbopn::kWmqopn);
    row.maxParallelTeams = operation.I32(dbopn::kMpwopn);
    row.delayType = operation.I32(dbopn::kDlyopn);
    row.saveSetup = operation.I32(dbopn::kSvsopn);
    row.cycleTypeRate = operation.I32(dbopn::kCytopn);
    row.noteId = ConvertNote(step.Run(), dbopn::kNotopnField);
    // Drawn last, when all other fields are filled, so a record that fails earlier uses up no id.
    row.operationId = NextIdOf(counter);
    operations.Add(row, operation.Address(), row.operationId);
    TickProgress(step.Run());
  });

  step.Finish();
}

void ConvertQualifiedTeams(StepContext& step) {
  int32_t& counter = step.Counter("M_QUALIFIEDTEAM");
  TableWriter<TeamRow> teams("M_QUALIFIEDTEAM");
  teams.Id("QUALIFIEDTEAMID", &TeamRow::teamId)
      .Text("CODE", &TeamRow::code)
      .Text("DESCRIPTION", &TeamRow::description)
      .Int("NUMBEREMPREQ", &TeamRow::employeesRequired)
      .Int("NUMBERTOOLSREQ", &TeamRow::toolsRequired)
      .Time("CREATIONDATE", &TeamRow::created)
      .Time("MODIFICATIONDATE", &TeamRow::modified)
      .Id("NOTEID", &TeamRow::noteId);
  step.Track(teams, IdKind::kPrimary);

  ForEachRecord(kDbgrs, [&](OldRecord& team) {
    // Both sums start again for each team. They are 32 bits wide, although the quantities added to
    // them are 16-bit fields.
    int32_t employees = 0, tools = 0;
    ForEachMember(team.Address(), kSetTeamEntries, [&](OldRecord& entry) {
      const int32_t required = entry.I16(dbcmp::kQtycmp);
      switch (entry.I32(dbcmp::kTypcmp)) {
        // Entries of type 0 are accepted but count towards neither sum.
        case 0:
          break;
        case 1:
          employees += required;
          break;
        case 2:
          tools += required;
          break;
        default:
          // An unknown type is raised rather than skipped, since leaving it out would make the
          // remaining requirement too high without notice.
          RaiseCodeError("Invalid ResourceType : %d", entry.I32(dbcmp::kTypcmp));
      }
    });
    TeamRow row{};
    CopyCodeAndDescription(team, "M_QUALIFIEDTEAM", row);
    // Only what the entries do not cover is stored. A team of 4 employees whose type 1 entries ask
    // for 1 and 2 gets 1; tools are handled in the same way with the type 2 entries.
    row.employeesRequired = RemainingRequirement(team.I16(dbgrs::kEmpgrs), employees);
    row.toolsRequired = RemainingRequirement(team.I16(dbgrs::kTolgrs), tools);
    row.noteId = ConvertNote(step.Run(), dbgrs::kNotgrsField);
    row.teamId = NextIdOf(counter);
    teams.Add(row, team.Address(), row.teamId);
    TickProgress(step.Run());
  });

  step.Finish();
}

void ConvertQualTeamLists(StepContext& step) {
  TableWriter<TeamLinkRow> links("M_QUALTEAMLIST");
  links.Id("OPERATIONID", &TeamLinkRow::operationId)
      .Id("QUALIFIEDTEAMID", &TeamLinkRow::teamId)
      .Int("PRODRATEQTY", &TeamLinkRow::prodRateQty)
      .Int("PRODRATEDURATION", &TeamLinkRow::prodRateDuration)
      .Int("FIXEDDURATION", &TeamLinkRow::fixedDuration)
      .Int("SETUPDURATION", &TeamLinkRow::setupDuration);
  links.Constant("CAPACITYUSED", 1);
  // Every pair of the step, not only the previous one: a repeat anywhere
  // would break the table's unique key.
  SeenPairs written;

  ForEachRecord(kDbogc, [&](OldRecord& link) {
    TeamLinkRow row{};
    // The owners are those of the current record, the link being scanned. Both must have been
    // converted already, as their new ids are looked up here.
    row.operationId = step.PrimaryId(OwnerAddr(kSetOperationTeamLinks), "operation of a qualified team list");
    row.teamId = step.PrimaryId(OwnerAddr(kSetTeamOperationLinks), "work team of a qualified team list");
    // The pair is made of new ids. With the links (7,3), (8,1), (7,3), the first two are written
    // and the third is logged and dropped, even if its rates or durations differ: the first one
    // met wins.
    if (!written.Insert(row.operationId.value, row.teamId.value)) {
      const std::string operation = OwnerCodeAsStored(kSetOperationTeamLinks);
      const std::string team = OwnerCodeAsStored(kSetTeamOperationLinks);
      LogMessage("WARNING: Duplicate Qualified Team List operation: %s WorkTeam: %s\n", operation.c_str(),
                 team.c_str());
      // Leaves only this record; the scan goes on with the next link.
      return;
    }
    row.prodRateQty = link.I32(dbogc::kPrqogc);
    row.prodRateDuration = link.I32(dbogc::kPrdogc);
    row.fixedDuration = link.I32(dbogc::kFixogc);
    row.setupDuration = link.I32(dbogc::kSetogc);
    // The empty id stands for a row without an id, as the step registers nothing for links.
    links.Add(row, link.Address(), SQLId());
    TickProgress(step.Run());
  });

  // The links have no ids to register: flushed here, before the commit.
  links.Flush();
  step.Finish();
}

}  // namespace duvodu
