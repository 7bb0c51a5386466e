/*
 * Reports named points and counted rows to one installed observer; with none set, nothing is
 * reported or counted.
 */
#include "KillHook.h"

namespace duvodu {

namespace {

KillObserver g_observer = nullptr;
int32_t g_step = 0;
int64_t g_rows = 0;

}  // namespace

void SetKillObserver(KillObserver observer) { g_observer = observer; }

void KillPoint(const std::string& point) {
  if (g_observer) g_observer(point);
}

int32_t KillStep() { return g_step; }

void SetKillStep(int32_t step) {
  g_step = step;
  g_rows = 0;
}

// After SetKillStep(3) the first tick reports "step:3:row:1"; step 0 counts nothing.
void KillRowTick() {
  if (!g_observer || g_step == 0) return;
  ++g_rows;
  g_observer("step:" + std::to_string(g_step) + ":row:" + std::to_string(g_rows));
}

}  // namespace duvodu
