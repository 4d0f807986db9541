/*
 * Keeps running totals of engine allocations, fed by a hook on the memory provider: a delta of 48
 * adds 48 bytes and one block, and -48 takes both away.
 */
#include "runtime/tov/src/tov_memorycounters.h"

#include <atomic>

#include "zu/foundation/memory.h"

namespace {
std::atomic<int64_t> bytes{0};
std::atomic<int64_t> blocks{0};
}  // namespace

void tovResetAllocationCounters() {
  bytes.store(0);
  blocks.store(0);
}

void tovInstallAllocationCounting() {
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
    bytes.fetch_add(delta, std::memory_order_relaxed);
    // A delta of zero counts as one more block.
    blocks.fetch_add(delta >= 0 ? 1 : -1, std::memory_order_relaxed);
  });
}

int64_t tovAllocatedBytes() { return bytes.load(std::memory_order_relaxed); }
int64_t tovAllocatedBlocks() { return blocks.load(std::memory_order_relaxed); }
