#pragma once
// Steps 11 and 12: the resource-model list entries of the work teams (DBCMP)
// become M_RSCMODELLIST, their setup responsibilities (DBAJR)
// M_RSCMODELSETUPRSP, completed with the setup classes an entry leaves out.
#include <cstdint>
#include <vector>

#include "SQLValue.h"
#include "OldAddress.h"

namespace duvodu {

class OldRecord;

class StepContext;

void ConvertRscModelLists(StepContext& step);
void ConvertRscModelSetupRsps(StepContext& step);

// Bytes 8-11: 0, 1 and 2 stay; any other code ends the run with a logged
// KvException.
int32_t MapWorkType(const OldRecord& entry);

// One responsibility of an entry as read: its setup class and STATE.
struct SetupResponsibility {
  SQLId setupClassId;
  int32_t state = 0;
  db_address address = 0;
};

// One M_RSCMODELSETUPRSP row; address is the DBAJR it came from, 0 for a
// completion row.
struct SetupRspRow {
  SQLId setupClassId;
  int32_t state = 0;
  int32_t used = 0;
  db_address address = 0;
};

// The rows of one entry, in the order they are written: the responsibilities
// its resource kind keeps (kind 1 none, 0 those of STATE 0, 2 those of STATE
// 1, any other all of them), each class once (the first wins; a repeat goes
// to *repeats), then, when the responsibilities named some but not all of
// the classes, one row (STATE 0, USED 0) per class left, in list order.
std::vector<SetupRspRow> PlanSetupRsps(const std::vector<SQLId>& classes, int32_t resourceKind,
                                       const std::vector<SetupResponsibility>& responsibilities,
                                       std::vector<SetupResponsibility>* repeats);

}  // namespace duvodu
