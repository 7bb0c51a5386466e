// Allocation and release of small blocks through the size classes against the
// C library heap, in random order of the cases (a fixed order lets one case
// leave a class warm or empty for the next). Patterns per size: one block
// taken and given back at once (the free-list fast path); a batch taken and
// then given back (1000 of 512 bytes needs ten blocks, which the pool gives
// back each time it empties, so that case also measures the heap's block
// traffic); and rise and fall: a batch given back, then single pairs on the
// emptied class, the pattern of a converter between its steps.
//
// Each case also counts the page faults per iteration: where the heap gives
// freed memory back to the system, the next rise faults it in again, and on
// some machines that alone costs more than every allocation of the case.

#include "KVCOREfactory.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Pools {
  static void* Alloc(std::size_t n) { return KvPoolAlloc(n); }
  static void Free(void* p) { KvPoolFree(p); }
};

struct Heap {
  static void* Alloc(std::size_t n) { return std::malloc(n); }
  static void Free(void* p) { std::free(p); }
};

// Minor page faults of the timed loop, as the counter "faults" per iteration.
class FaultCount {
 public:
  explicit FaultCount(benchmark::State& state) : state_(state), start_(Faults()) {}
  ~FaultCount() {
    state_.counters["faults"] =
        benchmark::Counter(static_cast<double>(Faults() - start_), benchmark::Counter::kAvgIterations);
  }
  FaultCount(const FaultCount&) = delete;
  FaultCount& operator=(const FaultCount&) = delete;

 private:
  static long Faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
  }
  benchmark::State& state_;
  long start_;
};

template <class A>
void OneAtATime(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  FaultCount faults(state);
  for (auto _ : state) {
    void* p = A::Alloc(n);
    benchmark::DoNotOptimize(p);
    A::Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

template <class A>
void Batch(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::vector<void*> blocks(static_cast<std::size_t>(state.range(1)));
  FaultCount faults(state);
  for (auto _ : state) {
    for (void*& p : blocks) {
      p = A::Alloc(n);
      benchmark::DoNotOptimize(p);
    }
    for (void* p : blocks) A::Free(p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks.size()));
}

template <class A>
void RiseAndFall(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::vector<void*> blocks(static_cast<std::size_t>(state.range(1)));
  constexpr int kPairs = 1000;
  FaultCount faults(state);
  for (auto _ : state) {
    for (void*& p : blocks) {
      p = A::Alloc(n);
      benchmark::DoNotOptimize(p);
    }
    for (void* p : blocks) A::Free(p);
    for (int i = 0; i < kPairs; ++i) {
      void* p = A::Alloc(n);
      benchmark::DoNotOptimize(p);
      A::Free(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * (static_cast<std::int64_t>(blocks.size()) + kPairs));
}

}  // namespace

BENCHMARK(OneAtATime<Pools>)->Name("KvPool/one")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(OneAtATime<Heap>)->Name("malloc/one")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(Batch<Pools>)->Name("KvPool/batch")->ArgsProduct({{16, 64, 512}, {100, 1000}});
BENCHMARK(Batch<Heap>)->Name("malloc/batch")->ArgsProduct({{16, 64, 512}, {100, 1000}});

BENCHMARK(RiseAndFall<Pools>)->Name("KvPool/risefall")->ArgsProduct({{16, 64, 512}, {1000, 10000}});
BENCHMARK(RiseAndFall<Heap>)->Name("malloc/risefall")->ArgsProduct({{16, 64, 512}, {1000, 10000}});

// Random interleaving unless the command line says otherwise.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (char* a : args) given |= std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
