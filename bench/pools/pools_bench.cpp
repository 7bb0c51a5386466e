// Allocation and release of small blocks through the size classes against the
// C library heap. Two patterns per size: one block taken and given back at
// once (the free-list fast path), and a batch of blocks taken and then given
// back. A batch of 100 stays within one block of every class measured; a
// batch of 1000 of 512 bytes needs ten blocks, which the pool gives back each
// time it empties, so that pattern also measures the heap's block traffic.

#include "KVCOREfactory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

template <class A>
void OneAtATime(benchmark::State& state)
{
    auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = A::Alloc(n);
        benchmark::DoNotOptimize(p);
        A::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class A>
void Batch(benchmark::State& state)
{
    auto n = static_cast<std::size_t>(state.range(0));
    std::vector<void*> blocks(static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = A::Alloc(n);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : blocks)
            A::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks.size()));
}

} // namespace

BENCHMARK(OneAtATime<Pools>)->Name("KvPool/one")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(OneAtATime<Heap>)->Name("malloc/one")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(Batch<Pools>)->Name("KvPool/batch")->ArgsProduct({{16, 64, 512}, {100, 1000}});
BENCHMARK(Batch<Heap>)->Name("malloc/batch")->ArgsProduct({{16, 64, 512}, {100, 1000}});

BENCHMARK_MAIN();
