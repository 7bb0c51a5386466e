/*
 * Keeps a list of routines to run at exit, one entry per routine, and runs the armed ones from the
 * last registered to the first. The list is created when first needed and released after a run.
 */
#include "KVCOREExit.h"

#include "KVCOREArray.h"

#include <cstring>

namespace {

KVVEC g_registry;

KvExitCallback Entry(std::int32_t i) {
  KvExitCallback e;
  std::memcpy(&e, g_registry.items + std::size_t(i) * sizeof e, sizeof e);
  return e;
}

}  // namespace

void KvInitExitCallbacks() {
  if (!g_registry.items) KVVECINI(&g_registry, 20);
}

void KvAtExit(KvExitRoutine callback, std::int32_t armed) {
  KvInitExitCallbacks();
  auto* entries = reinterpret_cast<KvExitCallback*>(g_registry.items);
  for (std::int32_t i = 0; i < g_registry.length; ++i) {
    if (entries[i].callback == callback) {
      // Registering again keeps the place in the order and changes only the flag; 0 disarms
      // without removing the entry.
      entries[i].armed = armed;
      return;
    }
  }
  KvExitCallback e{callback, armed};
  KVVECADD(&g_registry, &e, sizeof e);
}

void KvRunExitCallbacks() {
  // A callback may register or disarm callbacks while this runs: the
  // registry is read afresh at every step.
  for (std::int32_t i = g_registry.length - 1; i >= 0; --i) {
    if (i >= g_registry.length) continue;
    KvExitCallback e = Entry(i);
    if (!e.armed) continue;
    // Disarmed before the call, so a callback that reports a fatal error and starts a nested run
    // is not called again.
    reinterpret_cast<KvExitCallback*>(g_registry.items)[i].armed = 0;
    e.callback();
  }
  KVVECFRE(&g_registry);
}
