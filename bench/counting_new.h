#pragma once

// Counts every global operator new of a benchmark program in gAllocations. Include it in the one
// source file of the program: it replaces the program's operator new and delete (malloc and free).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "zu/foundation/memory.h"

inline std::atomic<uint64_t> gAllocations{0};

__attribute__((noinline)) void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Out of line, so the compiler does not pair the free with the new it sees inlined.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

// A benchmark program's main: the engine allocator's blocks counted in gAllocations beside global new.
inline int runBenchmarksCountingEngineBlocks(int argc, char** argv) {
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
    if (delta > 0) gAllocations.fetch_add(1, std::memory_order_relaxed);
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
