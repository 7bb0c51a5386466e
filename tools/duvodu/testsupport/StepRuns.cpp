/*
 * Looks a step up by its number in the step table and runs the first match against the current
 * test run.
 */
#include "StepRuns.h"

#include <gtest/gtest.h>

#include "ConversionRun.h"
#include "TestRun.h"
#include "StepEngine.h"
#include "StepTable.h"

namespace duvodu {

void RunStep(int32_t number) {
  for (const StepTableRow& row : ConversionSteps()) {
    if (row.number == number) return RunStep(duvodutest::CurrentTestRun(), row);
  }
  ADD_FAILURE() << "no step " << number << " in the step table";
}

}  // namespace duvodu
