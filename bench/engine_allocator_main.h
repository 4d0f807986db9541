#pragma once

#include <memory>

#include <benchmark/benchmark.h>

#include "zu/foundation/memory.h"

namespace bench_detail {

inline int runSpecifiedBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_detail

// Runs the benchmarks as the engine runs: the runtime installs the memory provider (and with it the
// system heap) at start and switches backtraces off.
inline int runBenchmarksWithEngineAllocator(int argc, char** argv) {
  auto provider = std::make_unique<zuMemoryProvider>();
  zuSetMemoryBacktraceEnable(0);
  return bench_detail::runSpecifiedBenchmarks(argc, argv);
}

// The same with a fixture that must live inside the allocator's lifetime (a workspace whose files the
// benchmarks read): made after the provider, reachable through `current` while the benchmarks run,
// and gone before the provider.
template <class Fixture>
int runBenchmarksWithEngineAllocator(int argc, char** argv, Fixture*& current) {
  auto provider = std::make_unique<zuMemoryProvider>();
  zuSetMemoryBacktraceEnable(0);
  Fixture fixture;
  current = &fixture;
  const int status = bench_detail::runSpecifiedBenchmarks(argc, argv);
  current = nullptr;
  return status;
}
