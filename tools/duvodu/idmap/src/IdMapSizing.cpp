// The id map's bucket count from the open old database's counters.
#include <algorithm>

#include "AtomicFile.h"
#include "IdMap.h"
#include "LittleEndian.h"
#include "OldSchema.h"
#include "tdd_records.h"

namespace duvodu {

int ComputeIdMapSizeFromCounters(int32_t a, int32_t b, int32_t c) {
  const int64_t s = 5 * static_cast<int64_t>(a) + 2 * (static_cast<int64_t>(b) + c);
  const int64_t size = (s / 5000 + 1) * 5000;
  // Negative counters (a damaged record) give the smallest step; the largest stays an int32.
  return static_cast<int>(std::clamp<int64_t>(size, 5000, 2147480000));
}

int ComputeIdMapSize() {
  // The system record, then the counter record, its first member.
  using namespace oldrec;
  unsigned char counters[28] = {};
  if (!tdd_key_first(dbsys::kIdtsysField) || tdd_owner_from_current(kSetSysCounters) != 0 ||
      !tdd_find_first(kSetSysCounters) || tdd_getrec(kDbcnt, counters, sizeof counters) != 0)
    return ComputeIdMapSizeFromCounters(0, 0, 0);
  return ComputeIdMapSizeFromCounters(static_cast<int32_t>(GetLE32(counters + 12)),
                                      static_cast<int32_t>(GetLE32(counters + 16)),
                                      static_cast<int32_t>(GetLE32(counters + 24)));
}

}  // namespace duvodu
