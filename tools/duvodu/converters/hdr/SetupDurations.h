#pragma once
// Step 5: setup changeovers (DBAAC) into changeover durations and default
// durations of setups and classes, then the resource setups (DBRAC).
#include <cstdint>

// Returns at once when the execution point is 5 or more; converts the
// changeovers, then the resource setups, and ends by saving 5.
void ConvertSetupDurations();
// Called by ConvertSetupDurations.
void ConvertResourceSetups();
