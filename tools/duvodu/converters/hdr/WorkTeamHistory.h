#pragma once
// Step 24: the work team records of MO steps (DBEBT) become M_HSTWORKTEAM,
// the resources of those teams (DBERC) M_HSTRSC, and for every resource the
// MO step it is on goes to M_RSCMOSTEP. Records of MO steps whose line item
// went to the import files are left out.
#include <cstdint>
#include <functional>
#include <vector>

#include "KeptByAddress.h"
#include "SQLValue.h"

namespace duvodu {

class OldRecord;

class StepContext;

// Ends with ConvertHistoryResources and ConvertResourceMoSteps; the step
// engine then commits and saves.
void ConvertWorkTeamHistory(StepContext& step);

// Team status (DBEBT bytes 44-47): 0 and 1 stay; any other value ends the run.
int32_t MapTeamStatus(const OldRecord& workTeam);

// One resource and the MO step it is on, as the work-team table keeps it.
struct WorkTeamEntry {
  SQLId resourceId;
  SQLId moStepId;
  int32_t date = 0;  // old date
  bool assignment = false;
};
// The step's table: an entry per resource of the MO steps.
using WorkTeamTable = std::vector<WorkTeamEntry>;

// Called only by ConvertWorkTeamHistory, in this order.
void ConvertHistoryResources(StepContext& step, WorkTeamTable& table);
void ConvertResourceMoSteps(const WorkTeamTable& table);

// The table rule over any table: the first entry of the resource (by the
// low 32 bits of its id) decides. On a history entry, a later history date
// or any assignment takes over step and date; an assignment entry keeps its
// step against history. A second assignment of a resource looks further
// only when its step's operation is of type 4 and both dates are equal, and
// goes beside the first when no further entry takes it; operationType is
// asked for that case only.
void UpdateWorkTeamEntries(std::vector<WorkTeamEntry>& table, const WorkTeamEntry& entry,
                           const std::function<int32_t()>& operationType);

// The rule on the step's table; with the flag, the operation is that of the
// MO step of the current DBERC's work team record (kSetWorkTeamResources, kSetStepWorkTeams, kSetBlockSteps
// and kSetOperationBlocks, each required). The step's block is taken from
// stepBlocks where a block is kept for the step, else read.
void UpdateWorkTeamTable(WorkTeamTable& table, SQLId moStepId, SQLId resourceId, int32_t oldDate, bool assignment,
                         const KeptByAddress<uint32_t>& stepBlocks);

}  // namespace duvodu
