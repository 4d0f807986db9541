#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "zu/foundation/api.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/pool.h"

// The record in front of every block of the system heap: the heap hands out the address 192 bytes
// past it.
struct zuMemoryInfo {
  static constexpr int kFrames = 22;
  // flags: bit 0 while the block has a slot in the tracking table; bit 1 when the C runtime block
  // starts before the record (its address is kept just below the record); bits 8-31 the report
  // generation the block was counted in.
  static constexpr uint32_t kTracked = 1u << 0;
  static constexpr uint32_t kShifted = 1u << 1;
  static constexpr int kGenerationShift = 8;

  uint32_t size;        // bytes asked of the heap
  // Allocation number, from 1. Threads take numbers in runs of 256: unique, and rising along each thread.
  uint32_t serial;
  uint32_t flags;
  int32_t trackIndex;   // slot in the tracking table, -1 without one
  // The allocating call stack, ended by a zero entry (frames[0] is zero when none was recorded).
  uint64_t frames[kFrames];
};
static_assert(sizeof(zuMemoryInfo) == 192);

namespace zu::detail {
struct HeapShard;
}

// The engine's default heap: the C runtime's memory with a record per block, live and peak totals,
// and, while switched on, the allocating stack of every block for the leak report printed when the
// memory provider finalises.
//
// Allocation and release of untracked blocks take no lock and no atomic read-modify-write: each
// thread keeps its own share of the totals and a run of serial numbers, and folds its share into the
// heap's totals every few hundred operations. Live totals are exact whenever they are read (the report
// and totals() add the shares up); the peak is exact for a single allocating thread and may miss
// short peaks that overlap across threads between folds. The recursive mutex guards the tracking
// table, which only blocks allocated with backtraces on enter; it is the innermost lock of the
// engine: the heap takes no other engine lock while holding it.
class zuSystemMemoryHeap : public zuMemoryHeap {
public:
  static constexpr size_t kRecordSize = sizeof(zuMemoryInfo);
  static constexpr size_t kCacheLine = 64;
  static constexpr int kTableChunk = 131072;

  // The singleton, or null before create() and after its destruction.
  static zuSystemMemoryHeap* instance();
  // Makes the singleton; a second one while one lives is refused (null).
  static zuSystemMemoryHeap* create();
  // The record of a block this heap returned.
  static zuMemoryInfo* infoOf(void* block) {
    return reinterpret_cast<zuMemoryInfo*>(static_cast<uint8_t*>(block) - kRecordSize);
  }

  void* allocate(size_t size, size_t alignment) override;
  void release(void* block) override;
  uint64_t blockCount() const override;

  // Lists the tracked blocks with their stacks under the leak banner on the standard error stream,
  // prints the totals to the debugger output and resets the totals. Blocks alive at that point are no
  // longer counted when released later. Called while no other thread allocates.
  void reportLeaks();
  // The debugger output is the standard error stream in debug mode only: outside it the report
  // writes the listing of tracked blocks alone, and nothing when no block is tracked. On by default.
  void setDebuggerOutput(bool on) { debuggerOutput_.store(on, std::memory_order_relaxed); }

  void setBacktraceEnable(bool enable) { backtrace_.store(enable, std::memory_order_relaxed); }
  bool isBacktraceEnabled() const { return backtrace_.load(std::memory_order_relaxed); }

  struct Totals {
    uint32_t liveBlocks;
    uint32_t peakBlocks;
    uint64_t liveBytes;
    uint64_t peakBytes;
  };
  Totals totals() const;
  // Blocks currently holding a slot in the tracking table, and the table's chunk count.
  size_t trackedBlocks();
  int32_t trackingChunks();

  ~zuSystemMemoryHeap() override;

  // The heap object lives in the C runtime's aligned memory (aligned to a cache line), never in an
  // engine block.
  static void* operator new(size_t size);
  static void operator delete(void* p);

private:
  friend struct zu::detail::HeapShard;
  friend class zuMemoryProvider;
  zuSystemMemoryHeap();

  // allocate() and release() without the virtual call, for the engine allocator while this heap is
  // installed. Their common case (no backtrace, 16-byte alignment, untracked block) is inline, in the
  // heap's internal header; everything else goes to the full operations.
  void* allocateDirect(size_t size, size_t alignment);
  void releaseDirect(void* block);
  void* allocateFull(size_t size, size_t alignment);
  void releaseFull(void* block);
  void takeSerialRun(zu::detail::HeapShard& shard);

  zu::detail::HeapShard* shardFor();
  zu::detail::HeapShard* registerShard();
  void foldShard(zu::detail::HeapShard& shard);
  void countAllocation(zu::detail::HeapShard* shard, uint64_t size);
  void countRelease(zu::detail::HeapShard* shard, uint64_t size, bool live);
  uint32_t nextSerial(zu::detail::HeapShard* shard);
  Totals sumTotals() const;  // with the shard list locked

  // Three cache lines apart, so that threads allocating at once do not steal lines from each other:
  // the switches every allocation and release reads (on the line of the object's virtual table
  // pointer, read as often and never written); the totals and the serial counter that folds and
  // serial runs write; and the mutex with the table it guards, written by every tracked allocation.
  std::atomic<uint32_t> generation_{0};
  std::atomic<bool> backtrace_{false};
  std::atomic<bool> debuggerOutput_{true};

  alignas(kCacheLine) std::atomic<uint32_t> nextSerial_{1};
  std::atomic<int64_t> liveBlocks_{0};
  std::atomic<int64_t> peakBlocks_{0};
  std::atomic<int64_t> liveBytes_{0};
  std::atomic<int64_t> peakBytes_{0};
  // Blocks of threads whose shares were folded for good (ended threads), for blockCount().
  std::atomic<int64_t> retiredBlocks_{0};
  zu::detail::HeapShard* shards_ = nullptr;  // guarded by the shard list lock

  alignas(kCacheLine) std::recursive_mutex mutex_;
  zuPool<zuMemoryInfo*, kTableChunk> table_;
};

namespace tov {

// While one lives on a thread, allocations of that thread are left out of the backtrace report.
// Must be destroyed on the thread that made it.
class ZU_API AvoidLeakTracer {
public:
  AvoidLeakTracer();
  ~AvoidLeakTracer();
  AvoidLeakTracer(const AvoidLeakTracer&) = delete;
  // Copies nothing: each object stands for its own scope.
  AvoidLeakTracer& operator=(const AvoidLeakTracer&) { return *this; }
};

}  // namespace tov
