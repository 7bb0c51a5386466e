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

kvfuzz::ScratchFolder& Folder() {
  static kvfuzz::ScratchFolder folder;
  static bool ready = [] {
    ::setenv("DBTAF", folder.Path().c_str(), 1);
    ::setenv("CTBPATH", folder.Path().c_str(), 1);
    KvInitCore();
    KvSetErrorHandler(ThrowingHandler);
    return true;
  }();
  (void)ready;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::ScratchFolder& folder = Folder();
  std::string database;
  for (const std::string& name : folder.Unpack(data, size))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbd") == 0) database = name.substr(0, name.size() - 4);
  if (database.empty()) return 0;
  try {
    tdd_init();
    if (tdd_open((folder.Path() + database).c_str(), 0) == 0) {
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
