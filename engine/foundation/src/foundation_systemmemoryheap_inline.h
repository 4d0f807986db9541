#pragma once

// The system heap's per-thread shares and the common case of its allocate and release, inline so that
// the engine allocator serves an untracked block without a call into the heap.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "zu/foundation/systemmemoryheap.h"

// The shares are read on every allocation; initial-exec keeps the access a single segment-relative load.
#define ZU_FAST_TLS __attribute__((tls_model("initial-exec")))

namespace zu::detail {

// One thread's share of a heap's totals. Only the owning thread changes the counts (relaxed loads and
// stores, no read-modify-write); readers add the shares up under the shard list lock. Registration,
// retirement and the heap's destruction change `heap` and the list links under that lock.
struct HeapShard {
  std::atomic<zuSystemMemoryHeap*> heap{nullptr};
  std::atomic<int64_t> blocks{0};      // live-block change since the last fold
  std::atomic<int64_t> bytes{0};       // live-byte change since the last fold
  std::atomic<int64_t> peakBlocks{0};  // highest `blocks` since the last fold
  std::atomic<int64_t> peakBytes{0};   // highest `bytes` since the last fold
  std::atomic<int64_t> lifetime{0};    // this thread's allocations minus releases; never reset
  uint32_t serialNext = 0;
  uint32_t serialEnd = 0;
  int32_t operations = 0;
  bool retired = false;  // the thread is ending: its counts go straight to the heap
  HeapShard* next = nullptr;

  // Forgets the live and peak changes since the last fold, once the heap has taken or reset them.
  void clearShare() {
    blocks.store(0, std::memory_order_relaxed);
    bytes.store(0, std::memory_order_relaxed);
    peakBlocks.store(0, std::memory_order_relaxed);
    peakBytes.store(0, std::memory_order_relaxed);
  }

  // Owner-only updates (no other thread writes the share while its owner runs).
  static void addOwned(std::atomic<int64_t>& counter, int64_t delta) {
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
  }
  static void addRaisingPeak(std::atomic<int64_t>& counter, std::atomic<int64_t>& peak, int64_t delta) {
    const int64_t value = counter.load(std::memory_order_relaxed) + delta;
    counter.store(value, std::memory_order_relaxed);
    if (value > peak.load(std::memory_order_relaxed)) peak.store(value, std::memory_order_relaxed);
  }
  void countAllocation(uint64_t size) {
    addRaisingPeak(blocks, peakBlocks, 1);
    addRaisingPeak(bytes, peakBytes, int64_t(size));
    addOwned(lifetime, 1);
  }
  void countRelease(uint64_t size, bool live) {
    if (live) [[likely]] {
      addOwned(blocks, -1);
      addOwned(bytes, -int64_t(size));
    }
    addOwned(lifetime, -1);
  }

  static void retire(HeapShard& shard);
};

ZU_FAST_TLS extern thread_local constinit HeapShard shard_t;

inline constexpr uint32_t kGenerationMask = 0xFFFFFFu;
inline constexpr int32_t kFoldEvery = 256;    // operations between folds of a thread's share
inline constexpr uint32_t kSerialRun = 256;   // serial numbers a thread takes at a time

inline uint32_t generationBits(uint32_t generation) {
  return (generation & kGenerationMask) << zuMemoryInfo::kGenerationShift;
}

// Blocks counted before the last report are not subtracted from the totals it reset.
inline bool countedInGeneration(uint32_t flags, uint32_t generation) {
  return (flags >> zuMemoryInfo::kGenerationShift) == (generation & kGenerationMask);
}

inline void releaseRecord(zuMemoryInfo* info, uint32_t flags) {
  if (flags & zuMemoryInfo::kShifted) {
    std::free(reinterpret_cast<void**>(info)[-1]);
  } else {
    std::free(info);
  }
}

}  // namespace zu::detail

__attribute__((always_inline)) inline void* zuSystemMemoryHeap::allocateDirect(size_t size, size_t alignment) {
  using namespace zu::detail;
  HeapShard& shard = shard_t;
  if (alignment > 16 || size > UINT32_MAX || backtrace_.load(std::memory_order_relaxed) ||
      shard.heap.load(std::memory_order_relaxed) != this) [[unlikely]]
    return allocateFull(size, alignment);
  // 16-byte alignment is what malloc gives.
  auto* info = static_cast<zuMemoryInfo*>(std::malloc(kRecordSize + size));
  if (!info) [[unlikely]]
    return nullptr;
  if (shard.serialNext == shard.serialEnd) [[unlikely]]
    takeSerialRun(shard);
  info->size = uint32_t(size);
  info->serial = shard.serialNext++;
  std::atomic_ref<uint32_t>(info->flags)
      .store(generationBits(generation_.load(std::memory_order_relaxed)), std::memory_order_relaxed);
  info->trackIndex = -1;
  info->frames[0] = 0;
  shard.countAllocation(size);
  if (++shard.operations >= kFoldEvery) [[unlikely]]
    foldShard(shard);
  return reinterpret_cast<uint8_t*>(info) + kRecordSize;
}

__attribute__((always_inline)) inline void zuSystemMemoryHeap::releaseDirect(void* block) {
  using namespace zu::detail;
  zuMemoryInfo* info = infoOf(block);
  const uint32_t flags = std::atomic_ref<uint32_t>(info->flags).load(std::memory_order_relaxed);
  HeapShard& shard = shard_t;
  if ((flags & zuMemoryInfo::kTracked) || shard.heap.load(std::memory_order_relaxed) != this) [[unlikely]] {
    releaseFull(block);
    return;
  }
  shard.countRelease(info->size, countedInGeneration(flags, generation_.load(std::memory_order_relaxed)));
  if (++shard.operations >= kFoldEvery) [[unlikely]]
    foldShard(shard);
  releaseRecord(info, flags);
}
