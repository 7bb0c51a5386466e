#pragma once
// Step 5: setup changeovers (DBAAC) into changeover durations and default
// durations of setups and classes, then the resource setups (DBRAC).
#include <cstdint>

class ConverterStep;

// The changeovers, then the resource setups.
void ConvertSetupDurations(ConverterStep& step);
// Called by ConvertSetupDurations.
void ConvertResourceSetups(ConverterStep& step);
