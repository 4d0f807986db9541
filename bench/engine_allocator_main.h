#pragma once

#include <memory>

#include <benchmark/benchmark.h>

#include "zu/foundation/memory.h"

// Runs the benchmarks as the engine runs: the runtime installs the memory provider (and with it the
// system heap) at start and switches backtraces off.
inline int runBenchmarksWithEngineAllocator(int argc, char** argv) {
  auto provider = std::make_unique<zuMemoryProvider>();
  zuSetMemoryBacktraceEnable(0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
