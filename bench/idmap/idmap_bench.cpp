// The id map at conversion scale: 10 million entries inserted (pending, then
// moved in) and looked up, beside std::unordered_map doing the same; the
// resident bytes per entry, and the peak over a converter's fill, move and
// save; "hash.bin" saved and loaded beside one write and one read of the same
// bytes, and saved early in a conversion, when a few entries lie in buckets
// sized for the whole database.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unordered_map>
#include <vector>

#include "AtomicFile.h"
#include "ConversionRun.h"
#include "Env.h"
#include "ExecPoint.h"
#include "IdMap.h"

using namespace duvodu;

namespace {

constexpr size_t kEntries = 10'000'000;

const std::string& Folder();

// Addresses as an old database has them: file number in the top byte, slots
// counting up within each of 40 files.
const std::vector<db_address>& Addresses() {
  static const std::vector<db_address> addresses = [] {
    std::vector<db_address> a(kEntries);
    for (size_t i = 0; i < kEntries; ++i) a[i] = static_cast<db_address>(((i % 40 + 1) << 24) | (i / 40 + 1));
    return a;
  }();
  return addresses;
}

const std::vector<db_address>& LookupOrder() {
  static const std::vector<db_address> order = [] {
    std::vector<db_address> o = Addresses();
    std::shuffle(o.begin(), o.end(), std::mt19937(42));
    return o;
  }();
  return order;
}

// Buckets as start-up computes them for a database of this many records.
// The map of the benchmarks' run (main's).
IdMapStore* g_ids = nullptr;
IdMapStore& Ids() { return *g_ids; }

int32_t Buckets() { return ComputeIdMapSizeFromCounters(static_cast<int32_t>(kEntries / 5), 0, 0); }

// What the process holds now, after the heap gave back what it could (freed
// blocks would otherwise count for whoever comes next).
long ResidentBytes() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// The process's peak resident set since the last ResetPeak (the kernel's
// VmHWM, which writing 5 to clear_refs starts again from the present size).
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
long PeakBytes() {
  long kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
  }
  return kib * 1024;
}

// The map of the first `entries` addresses (all of them by default), with
// the bucket count of the whole database.
void FillIdMap(size_t entries = kEntries) {
  DestroyIdMap(Ids());
  SetIdMapBucketCount(Ids(), Buckets());
  CreateIdMap(Ids());
  int32_t id = 1;
  for (size_t i = 0; i < entries; ++i) AddPendingId(Ids(), Addresses()[i], SQLId(id++), IdKind::kPrimary);
  MovePendingIds(Ids());
}

void IdMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DestroyIdMap(Ids());
    const long before = ResidentBytes();
    state.ResumeTiming();
    FillIdMap();
    state.PauseTiming();
    // The pending list keeps its storage between steps: count the map alone.
    state.counters["resident_bytes_per_entry"] = static_cast<double>(ResidentBytes() - before) / kEntries;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// A converter's whole pattern at its largest: every entry of one step
// pending, the move, the save point's "hash.bin"; the counter is the peak of
// the resident set over all three, above what the process held before.
void IdMapFillMoveSave(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    state.PauseTiming();
    DestroyIdMap(Ids());
    const long before = ResidentBytes();
    ResetPeak();
    state.ResumeTiming();
    FillIdMap();
    if (!SaveIdMap(Ids()).IsOk()) state.SkipWithError("save failed");
    state.PauseTiming();
    state.counters["peak_bytes_per_entry"] = static_cast<double>(PeakBytes() - before) / kEntries;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void IdMapLookup(benchmark::State& state) {
  FillIdMap();
  const std::vector<db_address>& order = LookupOrder();  // shuffled before the clock starts
  const idmap::Chains& chains = IdMapChainsOf(Ids());
  for (auto _ : state) {
    int64_t sum = 0;
    for (db_address a : order) sum += LookupNewId(chains, a, IdKind::kPrimary).value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

using StdMap = std::unordered_map<uint64_t, SQLId>;
uint64_t Key(db_address a, int32_t kind) { return static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(kind); }

void UnorderedMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const long before = ResidentBytes();
    state.ResumeTiming();
    auto map = std::make_unique<StdMap>();
    map->reserve(static_cast<size_t>(Buckets()));
    int32_t id = 1;
    for (db_address a : Addresses()) (*map)[Key(a, -1)] = SQLId(id++);
    state.PauseTiming();
    state.counters["resident_bytes_per_entry"] = static_cast<double>(ResidentBytes() - before) / kEntries;
    map.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void UnorderedMapLookup(benchmark::State& state) {
  StdMap map;
  map.reserve(static_cast<size_t>(Buckets()));
  int32_t id = 1;
  for (db_address a : Addresses()) map[Key(a, -1)] = SQLId(id++);
  const std::vector<db_address>& order = LookupOrder();
  for (auto _ : state) {
    int64_t sum = 0;
    for (db_address a : order) {
      auto it = map.find(Key(a, -1));
      sum += it == map.end() ? -1 : it->second.value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// A folder for the files, in the temporary folder the machine gives (TMPDIR).
const std::string& Folder() {
  static const std::string folder = [] {
    std::string t = (std::filesystem::temp_directory_path() / "idmapXXXXXX").string();
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    SetResumeFileDir(buf.data());
    return std::string(buf.data());
  }();
  return folder;
}

void SaveHashBin(benchmark::State& state) {
  Folder();
  FillIdMap();
  for (auto _ : state)
    if (!SaveIdMap(Ids()).IsOk()) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * kEntries * 16);
}

// An early save point of a large conversion: the map holds the first steps'
// entries (the argument), its buckets are sized for the whole database.
void SaveEarlyHashBin(benchmark::State& state) {
  Folder();
  const auto entries = static_cast<size_t>(state.range(0));
  FillIdMap(entries);
  for (auto _ : state)
    if (!SaveIdMap(Ids()).IsOk()) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(entries) * 16);
}

void LoadHashBin(benchmark::State& state) {
  Folder();
  FillIdMap();
  SaveIdMap(Ids());
  for (auto _ : state)
    if (!LoadIdMap(Ids()).IsOk()) state.SkipWithError("load failed");
  state.SetBytesProcessed(state.iterations() * kEntries * 16);
}

// The same bytes in one call each way (write includes the same sync and rename).
void WriteSameBytes(benchmark::State& state) {
  const std::vector<unsigned char> bytes(kEntries * 16, 7);
  const std::string path = Folder() + "/plain.bin";
  for (auto _ : state)
    if (!AtomicWriteFile(Env::Default(), path, bytes).IsOk()) state.SkipWithError("write failed");
  state.SetBytesProcessed(state.iterations() * kEntries * 16);
}

void ReadSameBytes(benchmark::State& state) {
  const std::vector<unsigned char> bytes(kEntries * 16, 7);
  const std::string path = Folder() + "/plain.bin";
  AtomicWriteFile(Env::Default(), path, bytes);
  std::vector<unsigned char> in;
  for (auto _ : state)
    if (!ReadWholeFile(Env::Default(), path, in).IsOk()) state.SkipWithError("read failed");
  state.SetBytesProcessed(state.iterations() * kEntries * 16);
}

BENCHMARK(IdMapInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UnorderedMapInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(IdMapFillMoveSave)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(IdMapLookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UnorderedMapLookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveHashBin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveEarlyHashBin)->Arg(100)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(LoadHashBin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The map belongs to a run, made current as the program makes its own.
  ScopedConversionRun run;
  g_ids = &run.Run().IdMapState();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
