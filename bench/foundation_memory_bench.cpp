// The engine allocator (system heap installed, backtraces off) against the C runtime's malloc/free,
// in one run so the ratios compare like with like. Two patterns: an allocate/release pair, and a
// batch of 64 live blocks released in allocation order.
#include <malloc.h>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/engine_allocator_main.h"
#include "zu/foundation/memory.h"

namespace {

struct EngineAllocator {
  static void* allocate(size_t size) { return zuMemoryAllocate(size, 0); }
  static void release(void* p) { zuMemoryRelease(p); }
};

struct CRuntime {
  static void* allocate(size_t size) { return std::malloc(size); }
  static void release(void* p) { std::free(p); }
};

template <class A>
void Pair(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = A::allocate(size);
    benchmark::DoNotOptimize(p);
    static_cast<char*>(p)[0] = 1;
    A::release(p);
  }
  state.SetItemsProcessed(state.iterations());
}

template <class A>
void Batch(benchmark::State& state) {
  constexpr int kLive = 64;
  const size_t size = size_t(state.range(0));
  void* blocks[kLive];
  for (auto _ : state) {
    for (auto& p : blocks) {
      p = A::allocate(size);
      benchmark::DoNotOptimize(p);
    }
    for (void* p : blocks) A::release(p);
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(4)->Range(16, 64 << 10)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
}

BENCHMARK(Pair<CRuntime>)->Name("MemoryPair/malloc")->Apply(Sizes);
BENCHMARK(Pair<EngineAllocator>)->Name("MemoryPair/zuMemory")->Apply(Sizes);
BENCHMARK(Batch<CRuntime>)->Name("MemoryBatch/malloc")->Apply(Sizes);
BENCHMARK(Batch<EngineAllocator>)->Name("MemoryBatch/zuMemory")->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // With glibc's default trim threshold a batch of 64 blocks of 4 KiB or more hands the top of the
  // heap back to the kernel on every iteration, and both sides would measure page faults instead of
  // allocation work.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  return runBenchmarksWithEngineAllocator(argc, argv);
}
