// The validation phase's class reset walk from every class of a lattice:
// `levels` levels of `width` classes, each resetting every class of the next
// level (width^levels paths from the top).
#include <benchmark/benchmark.h>

#include <vector>

#include "ClassResetWalk.h"

using namespace duvodu;

namespace {

void Lattice(benchmark::State& state) {
  const db_address levels = static_cast<db_address>(state.range(0));
  const db_address width = static_cast<db_address>(state.range(1));
  std::vector<std::vector<db_address>> next(levels * width + 1);
  for (db_address level = 0; level + 1 < levels; ++level)
    for (db_address k = 0; k < width; ++k)
      for (db_address j = 0; j < width; ++j) next[level * width + k + 1].push_back((level + 1) * width + j + 1);
  for (auto _ : state) {
    ClassResetGraph graph([&](db_address cls) { return next[cls]; });
    bool clean = true;
    for (db_address cls = 1; cls <= levels * width; ++cls) clean = graph.WalkClassResets(cls) && clean;
    benchmark::DoNotOptimize(clean);
  }
  state.SetItemsProcessed(state.iterations() * levels * width);
}
BENCHMARK(Lattice)->Args({40, 2})->Args({40, 8})->Args({100, 4})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
