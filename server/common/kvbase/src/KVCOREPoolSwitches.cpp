#include "KVCOREPoolSwitches.h"

#include <cstdlib>
#include "KVCOREErrorReport.h"
#include "KVCOREException.h"

const KvPoolSwitchState& KvPoolSwitches() {
  static const KvPoolSwitchState state{
      std::getenv("KV_NO_MEMPOOL") == nullptr,
      std::getenv("KV_NO_FACTORY") == nullptr,
  };
  return state;
}

[[noreturn]] void KvReportPoolFailure(const char* file, int line, const char* text) {
  KvReportError(file, line, text, true);
  // Only a developer's run can come back here; the pool has no element to give.
  throw KvException(text, true);
}
