// Times the engine's two reading roads over an old database against a plain
// read() of the same data file, all in this one process so that neither
// side pays for starting a program: per round, two raw reads of the data
// file (in pieces of its page size, and in 64 KiB pieces), every record in
// slot order (record scan and record read), and one key from first to last
// (with the current record read at each entry). The data file is read once
// before the rounds, so the page cache is warm. CPU time decides the
// ratios; wall time is shown beside it.
//
//   legacyscan <database path without ".dbd"> <record type> <key field> <data file> <page size> [rounds]
#include "trv_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Clock {
  double cpu, wall;
};

double seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

Clock now() { return {seconds(CLOCK_PROCESS_CPUTIME_ID), seconds(CLOCK_MONOTONIC)}; }

Clock since(const Clock& t0) {
  const Clock t = now();
  return {t.cpu - t0.cpu, t.wall - t0.wall};
}

// The whole data file through read() in pieces of `piece` bytes; -1 on
// failure.
long long raw_read(const char* path, size_t piece, unsigned long* sum) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<unsigned char> buf(piece);
  long long total = 0;
  for (;;) {
    const ssize_t r = read(fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      close(fd);
      return -1;
    }
    if (r == 0) break;
    *sum += buf[0];
    total += r;
  }
  close(fd);
  return total;
}

long scan(int type, std::vector<unsigned char>& buf, unsigned long* sum) {
  long n = 0;
  for (int st = trv_record_first(type, 0); st == 0; st = trv_record_next(0), ++n) {
    if (trv_read_record(buf.data(), int32_t(buf.size()), 0) != 0) return -1;
    *sum += buf[0];
  }
  return n;
}

long walk(int key, std::vector<unsigned char>& buf, unsigned long* sum) {
  long n = 0;
  for (int st = trv_key_first(key, 0); st == 0; st = trv_key_next(key, 0), ++n) {
    if (trv_read_record(buf.data(), int32_t(buf.size()), 0) != 0) return -1;
    *sum += buf[0];
  }
  return n;
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

void print_spread(const char* what, const std::vector<double>& v, const char* unit) {
  const Spread s = spread(v);
  std::printf("%-28s min %8.3f  median %8.3f  max %8.3f %s\n", what, s.min, s.median, s.max, unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: legacyscan <database> <record type> <key field> <data file> <page size> [rounds]\n");
    return 2;
  }
  const int type = std::atoi(argv[2]), key = std::atoi(argv[3]);
  const char* data_file = argv[4];
  const long page_size = std::atol(argv[5]);
  const int rounds = argc == 7 ? std::atoi(argv[6]) : 7;
  if (rounds < 1 || page_size < 1) {
    std::fprintf(stderr, "legacyscan: page size and rounds must be at least 1\n");
    return 2;
  }
  const size_t big_piece = 64 * 1024;
  trv_lock_comm(4);
  if (trv_open(argv[1], "o") != 0) return 1;
  trv_record_facts rf{};
  if (trv_record_facts_of(type, &rf, 0) != 0) return 1;
  std::vector<unsigned char> buf(size_t(rf.data_length));
  unsigned long sum = 0;

  const long long bytes = raw_read(data_file, big_piece, &sum);  // warms the page cache
  if (bytes < 0) {
    std::perror(data_file);
    return 1;
  }
  std::vector<double> page_cpu, big_cpu, scan_cpu, walk_cpu, page_ratio, big_ratio, walk_ratio;
  std::vector<double> page_wall, big_wall, scan_wall, walk_wall;
  long scanned = 0, walked = 0;
  std::printf("cpu / wall seconds per round; ratios of cpu time\n");
  std::printf(
      "round  raw read %5ld B    raw read 64 KiB     slot-order scan     key walk"
      "            scan/raw %ld  scan/raw 64K  walk/raw %ld\n",
      page_size, page_size, page_size);
  for (int round = 1; round <= rounds; ++round) {
    Clock t0 = now();
    if (raw_read(data_file, size_t(page_size), &sum) != bytes) return 1;
    const Clock page = since(t0);
    t0 = now();
    if (raw_read(data_file, big_piece, &sum) != bytes) return 1;
    const Clock big = since(t0);
    t0 = now();
    scanned = scan(type, buf, &sum);
    const Clock sc = since(t0);
    t0 = now();
    walked = walk(key, buf, &sum);
    const Clock wk = since(t0);
    if (scanned < 0 || walked < 0) return 1;
    page_cpu.push_back(page.cpu);
    big_cpu.push_back(big.cpu);
    scan_cpu.push_back(sc.cpu);
    walk_cpu.push_back(wk.cpu);
    page_wall.push_back(page.wall);
    big_wall.push_back(big.wall);
    scan_wall.push_back(sc.wall);
    walk_wall.push_back(wk.wall);
    page_ratio.push_back(sc.cpu / page.cpu);
    big_ratio.push_back(sc.cpu / big.cpu);
    walk_ratio.push_back(wk.cpu / page.cpu);
    std::printf("%5d  %.4f / %.4f   %.4f / %.4f   %.4f / %.4f   %.4f / %.4f   %11.2f  %12.2f  %11.1f\n", round,
                page.cpu, page.wall, big.cpu, big.wall, sc.cpu, sc.wall, wk.cpu, wk.wall, page_ratio.back(),
                big_ratio.back(), walk_ratio.back());
  }
  trv_close();
  std::printf("\n%lld bytes of data file, %ld records scanned, %ld walked, %d rounds\n", bytes, scanned, walked,
              rounds);
  char label[64];
  std::snprintf(label, sizeof label, "raw read %ld B cpu", page_size);
  print_spread(label, page_cpu, "s");
  print_spread("raw read 64 KiB cpu", big_cpu, "s");
  print_spread("slot-order scan cpu", scan_cpu, "s");
  print_spread("key walk cpu", walk_cpu, "s");
  std::snprintf(label, sizeof label, "raw read %ld B wall", page_size);
  print_spread(label, page_wall, "s");
  print_spread("raw read 64 KiB wall", big_wall, "s");
  print_spread("slot-order scan wall", scan_wall, "s");
  print_spread("key walk wall", walk_wall, "s");
  std::snprintf(label, sizeof label, "scan / raw read %ld B", page_size);
  print_spread(label, page_ratio, "");
  print_spread("scan / raw read 64 KiB", big_ratio, "");
  std::snprintf(label, sizeof label, "key walk / raw read %ld B", page_size);
  print_spread(label, walk_ratio, "");
  const Spread sc = spread(scan_cpu), wk = spread(walk_cpu);
  std::printf("slot-order scan: %.0f records/s, %.1f ns per record (median cpu)\n", scanned / sc.median,
              sc.median * 1e9 / double(scanned));
  std::printf("key walk:        %.0f records/s, %.1f ns per record (median cpu)\n", walked / wk.median,
              wk.median * 1e9 / double(walked));
  volatile unsigned long sink = sum;  // keeps the reads from being optimised away
  (void)sink;
  return 0;
}
