// Times the engine's two reading roads over an old database: every record
// in slot order (record scan and record read), and one key from first to
// last (with the current record read at each entry).
//
//   legacyscan <database path without ".dbd"> <record type> <key field>
#include "trv_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: legacyscan <database> <record type> <key field>\n");
    return 2;
  }
  const int type = std::atoi(argv[2]), key = std::atoi(argv[3]);
  trv_lock_comm(4);
  if (trv_open(argv[1], "o") != 0) return 1;
  trv_record_facts rf{};
  if (trv_record_facts_of(type, &rf, 0) != 0) return 1;
  std::vector<unsigned char> buf(size_t(rf.data_length));
  unsigned long sum = 0;

  auto t0 = std::chrono::steady_clock::now();
  long scanned = 0;
  for (int st = trv_record_first(type, 0); st == 0; st = trv_record_next(0), ++scanned) {
    if (trv_read_record(buf.data(), int32_t(buf.size()), 0) != 0) return 1;
    sum += buf[0];
  }
  const double scan = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  long walked = 0;
  for (int st = trv_key_first(key, 0); st == 0; st = trv_key_next(key, 0), ++walked) {
    if (trv_read_record(buf.data(), int32_t(buf.size()), 0) != 0) return 1;
    sum += buf[0];
  }
  const double walk = seconds_since(t0);
  trv_close();
  std::printf("slot-order scan: %ld records in %.3f s, %.0f records/s\n", scanned, scan, scanned / scan);
  std::printf("key walk:        %ld records in %.3f s, %.0f records/s\n", walked, walk, walked / walk);
  volatile unsigned long sink = sum;  // keeps the reads from being optimised away
  (void)sink;
  return 0;
}
