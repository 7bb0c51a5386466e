// Fuzz target: the record layer's load of the older product's ".inf"
// dictionary and the engine's, then a dump of every record by symbolic name.
// Input: an archive of the database's files (FuzzFiles.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "KVCOREError.h"
#include "KVCOREUtil.h"
#include "tdd_dump.h"
#include "tdd_records.h"

namespace {

struct Fatal {};

// The layer's fatal reports end the process in the programs; here they end
// the one input.
void ThrowingHandler(const char*, ...) { throw Fatal{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (KvInitCore(), KvSetErrorHandler(ThrowingHandler), true);
  (void)ready;
  const std::string database = kvfuzz::UnpackOldDatabase(data, size);
  if (database.empty()) return 0;
  try {
    tdd_init();
    if (tdd_open(database.c_str(), 0) == 0) {
      static std::FILE* sink = std::fopen("/dev/null", "w");
      tdd_dump_database(sink);
    }
  } catch (const Fatal&) {
  }
  try {
    tdd_close();
  } catch (const Fatal&) {
  }
  tdd_reset_for_tests();
  return 0;
}
