#pragma once
// Steps 21 to 23: MO steps with their indivisible groups, the links of
// sub-assembly MOs to the steps that consume them, and the step links.
// Steps of line items that went to the import files are left out.
#include <cstdint>

namespace duvodu {

class OldRecord;

class StepContext;

// DBBTS -> M_MOSTEP and M_INDVISMOSTEP; group members get their head's group.
void ConvertMoSteps(StepContext& step);
// M_MO.LINKEDTOMOSTEPID of the MOs of sub-assembly line items.
void LinkMosToMoSteps(StepContext& step);
// DBBPS -> M_MOSTEPSUCCPRED.
void ConvertMoStepSuccPreds(StepContext& step);

// Old step status -> M_MOSTEP.MOSTEPSTATUS; any other raises the logged core
// exception "MOSteps upgrade.  Work order/manufacturing order step status
// invalid: %d. Source database may be corrupted.".
int32_t MapMoStepStatus(const OldRecord& step);

}  // namespace duvodu
