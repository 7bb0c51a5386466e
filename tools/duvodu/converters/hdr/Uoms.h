#pragma once

namespace duvodu {

// Step 6: the old unit classes, systems and units (record types 10024-10026)
// become M_UOMCLASS, M_UOMSYSTEM and M_UOM after one default row each; every
// unit enters the unit table (UomTable.h) and, with kind -1, the id map.

class StepContext;

void ConvertUoms(StepContext& step);

}  // namespace duvodu
