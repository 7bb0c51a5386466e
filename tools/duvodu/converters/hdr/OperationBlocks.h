#pragma once
// Step 14: the operation blocks of every process's routing (DBBOM under the
// process's top-level lists) become M_OPERATIONBLOCK and M_OPRBLKOPR rows;
// lists of alternative routes give M_ALTBLOCKGROUP and M_ALTBLOCKROUTE rows,
// individually visible groups M_INDVISOPRBLK rows. Every operation block's
// address gets its block id (kind 13) and its operation's id (kind 14).
#include <cstdint>

namespace duvodu {

class StepContext;

void ConvertOperationBlocks(StepContext& step);

// DBBOM bytes 32-35: 0 and 1 as they are; any other ends the run with
// "Invalid MultiplierType : %d".
int32_t MapMultiplierType(int32_t oldType);

}  // namespace duvodu
