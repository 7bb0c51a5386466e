#pragma once
// Steps 8 to 10: the old operations (DBOPN) become M_OPERATION, the work
// teams (DBGRS) M_QUALIFIEDTEAM, and the links between them (DBOGC)
// M_QUALTEAMLIST, each (operation, team) pair once.
#include <cstdint>

namespace duvodu {

class OldRecord;

class StepContext;

void ConvertOperations(StepContext& step);
void ConvertQualifiedTeams(StepContext& step);
void ConvertQualTeamLists(StepContext& step);

// Bytes 172-175: 0 -> 0, 1 and 2 -> 1, 4 -> 2; conditional operations (3)
// and any other code end the run with a logged KvException.
int32_t MapOperationType(const OldRecord& operation);

// What a team still needs beyond its resource-model list entries: the
// team's number less the entries' sum, never below 0.
int32_t RemainingRequirement(int32_t teamNumber, int32_t requiredByEntries);

}  // namespace duvodu
