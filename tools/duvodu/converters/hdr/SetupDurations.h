#pragma once
// Step 5: setup changeovers (DBAAC) into changeover durations and default
// durations of setups and classes, then the resource setups (DBRAC).
#include <cstdint>

namespace duvodu {

class StepContext;

// The changeovers, then the resource setups.
void ConvertSetupDurations(StepContext& step);
// Called by ConvertSetupDurations.
void ConvertResourceSetups(StepContext& step);

}  // namespace duvodu
