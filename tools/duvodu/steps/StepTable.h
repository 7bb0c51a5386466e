#pragma once
// The product's conversion steps as data, one row per step in run order:
// the step engine (StepEngine.h) runs them. The only place that knows every
// converter.
#include <span>

#include "StepTableRow.h"

namespace duvodu {

std::span<const StepTableRow> ConversionSteps();

}  // namespace duvodu
