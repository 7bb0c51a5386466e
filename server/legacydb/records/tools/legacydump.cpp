// legacydump: prints every record of an old database through the record
// access layer (the text of tdd_dump.h).
//
//   legacydump <database path without ".dbd">
#include <cstdio>

#include "KVCOREUtil.h"
#include "tdd_dump.h"
#include "tdd_records.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: legacydump <database path without .dbd>\n");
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
