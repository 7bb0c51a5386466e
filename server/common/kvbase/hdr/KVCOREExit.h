#pragma once

// Process-wide exit callbacks: routines that release a component's global
// resources at the orderly end of a program or when the fatal handler ends
// the process. A callback is held once, at the position of its first
// registration; they run from the last registered to the first.

#include <cstdint>

using KvExitRoutine = void (*)();

struct KvExitCallback {
  KvExitRoutine callback;
  std::int32_t armed;  // non-zero: to be run
};

void KvInitExitCallbacks();
// A callback already held keeps its position and takes the new flag (0
// disarms it).
void KvAtExit(KvExitRoutine callback, std::int32_t armed);
// Runs the armed callbacks, last registered first, clearing each flag before
// the call; then empties the registry.
void KvRunExitCallbacks();
