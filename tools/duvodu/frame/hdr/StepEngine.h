#pragma once
// The engine that runs a step table: each row decides whether its step
// runs, starts its progress, hands the converter its step and saves the
// row's save point once the converter returned.
#include <span>

#include "Status.h"
#include "StepTableRow.h"

namespace duvodu {

class ConversionRun;

// One step: skipped below its skip point; else the row's progress, the
// converter with the step of the row, and the save. The row's `always` part
// runs either way.
void RunStep(ConversionRun& run, const StepTableRow& row);

// Every step of the table in order, each in its own transaction scope; on a
// resume the unit and item tables are reloaded once the run has passed the
// steps that built them. Returns Ok, or Aborted when a reload failed.
Status RunConversionSteps(ConversionRun& run, std::span<const StepTableRow> steps);

}  // namespace duvodu
