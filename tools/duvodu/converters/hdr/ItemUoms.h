#pragma once

namespace duvodu {

// Step 28: every alternative unit of every item becomes an M_ITEMUOM row;
// then the unit and item conversion tables are no longer needed.

class StepContext;

void ConvertItemUoms(StepContext& step);

}  // namespace duvodu
