#pragma once

#include <atomic>
#include <cstdint>

#include "zu/foundation/memory.h"

// Counts the engine allocator's allocations while it lives (the game program's operator new goes
// through that allocator): a benchmark reports sAllocations per iteration.
inline std::atomic<int64_t> sAllocations{0};

struct AllocationCount {
  AllocationCount() {
    sAllocations = 0;
    zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
      if (delta > 0) ++sAllocations;
    });
  }
  ~AllocationCount() { zuMemoryProvider::setAllocationHook(nullptr); }
};
