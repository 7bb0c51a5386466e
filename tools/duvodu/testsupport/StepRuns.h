#pragma once
// Tests run a converter as the run does: the product's row of the step,
// through the step engine (its skip, progress, summary and save), without the
// run's transaction scope around it.
#include <cstdint>

namespace duvodu {

// The row of the step number; an unknown number fails the test and runs nothing.
void RunStep(int32_t number);

}  // namespace duvodu
