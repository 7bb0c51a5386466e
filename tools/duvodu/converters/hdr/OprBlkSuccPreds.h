#pragma once

namespace duvodu {

// Step 17: every process's routing flattened into predecessor/successor pairs
// of operation blocks (M_OPRBLKSUCCPRED), and the process's own item as a
// bill-of-material row (M_BOMITEM) on the last operation blocks, unless the
// routing already produces that item itself.

class StepContext;

void ConvertOprBlkSuccPreds(StepContext& step);

}  // namespace duvodu
