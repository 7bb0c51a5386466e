// legacydump: prints every record of an old database through the record
// access layer (the text of tdd_dump.h).
//
//   legacydump <database path without ".dbd">
#include <cstdio>
#include <string>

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
  std::string out;
  tdd_dump_database(out);
  tdd_free_locks();
  tdd_close();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
