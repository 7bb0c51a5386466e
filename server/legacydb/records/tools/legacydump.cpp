// legacydump: prints every record of an old database through the record
// access layer (the text of tdd_dump.h).
//
//   legacydump <database path without ".dbd">
//   legacydump --help
#include <cstdio>
#include <cstring>

#include "KVCOREUtil.h"
#include "tdd_dump.h"
#include "tdd_records.h"

namespace {
constexpr const char* kUsage = "usage: legacydump <database path without .dbd>\n";
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  KvInitCore();
  tdd_init();
  if (tdd_open(argv[1], 0) != 0) return 1;
  // The output streams; a database damaged part-way leaves what was read
  // before the damage and exit code 1 from the fatal report.
  const bool written = tdd_dump_database(stdout);
  tdd_free_locks();
  tdd_close();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
