#pragma once

namespace duvodu {

// Step 13: the old processes (DBPCD) become M_PROCESS rows, and every item
// that owns processes gets the first of them as M_ITEM.PROCESSID.

class StepContext;

void ConvertProcesses(StepContext& step);

}  // namespace duvodu
