// Fuzz target: the id map's resume file ("hash.bin") as a /RESUME loads it,
// the lookups of a resumed run, and the map written back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "IdMap.h"
#include "KVCOREException.h"

using namespace duvodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IdMapStore& ids = *NewIdMapStore();  // one map for every input, as a run's
  SetIdMapBucketCount(ids, 64);
  if (!LoadIdMapBytes(ids, data, size).IsOk()) return 0;
  // Every entry read is found again, of whatever kind it claims.
  for (size_t at = 0; at + 16 <= size; at += 16) {
    const uint32_t address =
        uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    const int32_t kind = static_cast<int32_t>(uint32_t(data[at + 12]) | uint32_t(data[at + 13]) << 8 |
                                              uint32_t(data[at + 14]) << 16 | uint32_t(data[at + 15]) << 24);
    try {
      (void)LookupNewId(IdMapChainsOf(ids), address, static_cast<IdKind>(kind));  // the file may hold any value
    } catch (const KvException&) {
      std::abort();  // the entry was loaded: a primary lookup must not miss
    }
  }
  // Saving what was loaded and loading it again gives the same map.
  const std::vector<unsigned char> saved = SerializeIdMap(ids);
  if (saved.size() != size) std::abort();
  if (!LoadIdMapBytes(ids, saved.data(), saved.size()).IsOk()) std::abort();
  if (SerializeIdMap(ids) != saved) std::abort();
  return 0;
}
