#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/os/debug.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/systemmemoryheap.h"
#include "zu/foundation/stackbacktrace.h"

#include "engine/foundation/src/foundation_systemmemoryheap_inline.h"

namespace zu::detail {

ZU_FAST_TLS thread_local constinit HeapShard shard_t;

}  // namespace zu::detail

namespace {

using zu::detail::HeapShard;
using zu::detail::shard_t;

zuSystemMemoryHeap* instance_s = nullptr;

// Guards every heap's shard list. Taken after the heap's mutex, never the other way round, and never
// held while allocating.
std::mutex shardsMutex_s;

// How many recording allocations (and reports) of the heap are in progress on this thread: only the
// outermost one enters the tracking table, so the table's own chunk allocations (and the report's)
// never recurse into it. Allocations that record nothing cannot nest and leave it alone.
ZU_FAST_TLS thread_local int32_t heapDepth_t = 0;
ZU_FAST_TLS thread_local int32_t s_avoidLeakTracerDepth = 0;

// Folds the thread's share into the heap when the thread ends.
struct ShardRetirer {
  bool armed = false;
  ~ShardRetirer() {
    if (armed) HeapShard::retire(shard_t);
  }
};
thread_local ShardRetirer retirer_t;

constexpr size_t kRecord = zuSystemMemoryHeap::kRecordSize;
using zu::detail::generationBits;
using zu::detail::kFoldEvery;
using zu::detail::kSerialRun;

// The C runtime block for a record whose byte kRecord past its start is aligned to `alignment`.
// 16-byte alignment is what malloc gives; larger ones over-allocate and keep the malloc address just
// below the record. Either way nothing the heap or the C runtime writes on release lands near the
// engine block header at the far end of the record.
zuMemoryInfo* allocateRecord(size_t size, size_t alignment, uint32_t* flags) {
  if (size > UINT32_MAX) return nullptr;
  if (alignment <= 16) {
    *flags = 0;
    return static_cast<zuMemoryInfo*>(std::malloc(kRecord + size));
  }
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  void* base = std::malloc(kRecord + size + alignment + sizeof(void*));
  if (!base) return nullptr;
  const uintptr_t block =
      (reinterpret_cast<uintptr_t>(base) + sizeof(void*) + kRecord + alignment - 1) & ~(alignment - 1);
  auto* info = reinterpret_cast<zuMemoryInfo*>(block - kRecord);
  reinterpret_cast<void**>(info)[-1] = base;
  *flags = zuMemoryInfo::kShifted;
  return info;
}

template <class T>
void raiseToAtLeast(std::atomic<T>& peak, T value) {
  T seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

void zu::detail::HeapShard::retire(HeapShard& shard) {
  std::lock_guard<std::mutex> lock(shardsMutex_s);
  shard.retired = true;
  zuSystemMemoryHeap* heap = shard.heap.load(std::memory_order_relaxed);
  if (!heap) return;
  const int64_t blocksBefore = heap->liveBlocks_.fetch_add(shard.blocks.load(std::memory_order_relaxed));
  raiseToAtLeast(heap->peakBlocks_, blocksBefore + shard.peakBlocks.load(std::memory_order_relaxed));
  const int64_t bytesBefore = heap->liveBytes_.fetch_add(shard.bytes.load(std::memory_order_relaxed));
  raiseToAtLeast(heap->peakBytes_, bytesBefore + shard.peakBytes.load(std::memory_order_relaxed));
  heap->retiredBlocks_.fetch_add(shard.lifetime.load(std::memory_order_relaxed));
  for (HeapShard** link = &heap->shards_; *link; link = &(*link)->next) {
    if (*link == &shard) {
      *link = shard.next;
      break;
    }
  }
  shard.heap.store(nullptr, std::memory_order_relaxed);
}

void* zuSystemMemoryHeap::operator new(size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, alignof(zuSystemMemoryHeap), size) != 0) throw std::bad_alloc();
  return p;
}

void zuSystemMemoryHeap::operator delete(void* p) { std::free(p); }

zuSystemMemoryHeap* zuSystemMemoryHeap::instance() { return instance_s; }

zuSystemMemoryHeap* zuSystemMemoryHeap::create() {
  if (!zuASSERT(nullptr == instance_s)) return nullptr;
  return new zuSystemMemoryHeap();
}

zuSystemMemoryHeap::zuSystemMemoryHeap() { instance_s = this; }

zuSystemMemoryHeap::~zuSystemMemoryHeap() {
  if (zuASSERT(this == instance_s)) instance_s = nullptr;
  {
    std::lock_guard<std::mutex> lock(shardsMutex_s);
    for (HeapShard* shard = shards_; shard; shard = shard->next) {
      shard->heap.store(nullptr, std::memory_order_relaxed);
    }
    shards_ = nullptr;
  }
  // The tracking table's destructor raises its leak assertion when a slot is still in use.
}

// The calling thread's share, registered on its first use with this heap; null once the thread is
// ending, when counts go straight to the heap's totals.
inline HeapShard* zuSystemMemoryHeap::shardFor() {
  HeapShard& shard = shard_t;
  if (shard.heap.load(std::memory_order_relaxed) == this) [[likely]]
    return &shard;
  return registerShard();
}

HeapShard* zuSystemMemoryHeap::registerShard() {
  HeapShard& shard = shard_t;
  if (shard.retired) return nullptr;
  retirer_t.armed = true;
  std::lock_guard<std::mutex> lock(shardsMutex_s);
  shard.clearShare();
  shard.lifetime = 0;
  shard.serialNext = shard.serialEnd = 0;
  shard.operations = 0;
  shard.next = shards_;
  shards_ = &shard;
  shard.heap.store(this, std::memory_order_relaxed);
  return &shard;
}

__attribute__((noinline)) void zuSystemMemoryHeap::foldShard(HeapShard& shard) {
  shard.operations = 0;
  const int64_t blocks = shard.blocks.load(std::memory_order_relaxed);
  const int64_t bytes = shard.bytes.load(std::memory_order_relaxed);
  raiseToAtLeast(peakBlocks_, liveBlocks_.fetch_add(blocks, std::memory_order_relaxed) +
                                  shard.peakBlocks.load(std::memory_order_relaxed));
  raiseToAtLeast(peakBytes_, liveBytes_.fetch_add(bytes, std::memory_order_relaxed) +
                                 shard.peakBytes.load(std::memory_order_relaxed));
  shard.clearShare();
}

__attribute__((noinline)) void zuSystemMemoryHeap::takeSerialRun(HeapShard& shard) {
  shard.serialNext = nextSerial_.fetch_add(kSerialRun, std::memory_order_relaxed);
  shard.serialEnd = shard.serialNext + kSerialRun;
}

inline uint32_t zuSystemMemoryHeap::nextSerial(HeapShard* shard) {
  if (!shard) return nextSerial_.fetch_add(1, std::memory_order_relaxed);
  if (shard->serialNext == shard->serialEnd) takeSerialRun(*shard);
  return shard->serialNext++;
}

inline void zuSystemMemoryHeap::countAllocation(HeapShard* shard, uint64_t size) {
  if (!shard) {
    raiseToAtLeast(peakBlocks_, liveBlocks_.fetch_add(1, std::memory_order_relaxed) + 1);
    raiseToAtLeast(peakBytes_, liveBytes_.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size));
    retiredBlocks_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  shard->countAllocation(size);
  if (++shard->operations >= kFoldEvery) foldShard(*shard);
}

inline void zuSystemMemoryHeap::countRelease(HeapShard* shard, uint64_t size, bool live) {
  if (!shard) {
    if (live) {
      liveBlocks_.fetch_sub(1, std::memory_order_relaxed);
      liveBytes_.fetch_sub(int64_t(size), std::memory_order_relaxed);
    }
    retiredBlocks_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  shard->countRelease(size, live);
  if (++shard->operations >= kFoldEvery) foldShard(*shard);
}

void* zuSystemMemoryHeap::allocate(size_t size, size_t alignment) { return allocateDirect(size, alignment); }

void zuSystemMemoryHeap::release(void* block) {
  if (block) releaseDirect(block);
}

__attribute__((noinline)) void* zuSystemMemoryHeap::allocateFull(size_t size, size_t alignment) {
  const bool record = s_avoidLeakTracerDepth == 0 && backtrace_.load(std::memory_order_relaxed);
  uint32_t flags = 0;
  zuMemoryInfo* info = allocateRecord(size, alignment, &flags);
  if (!info) return nullptr;
  HeapShard* shard = shardFor();
  info->size = uint32_t(size);
  info->serial = nextSerial(shard);
  info->trackIndex = -1;
  info->frames[0] = 0;
  flags |= generationBits(generation_.load(std::memory_order_relaxed));

  if (record) {
    ++heapDepth_t;
    const int n = zuStackBacktrace::capture(info->frames, zuMemoryInfo::kFrames, 1);
    for (int i = n; i < zuMemoryInfo::kFrames; ++i) info->frames[i] = 0;
    if (heapDepth_t == 1) {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (zuMemoryInfo** slot = table_.allocate()) {
        *slot = info;
        info->trackIndex = table_.idOf(slot);
        flags |= zuMemoryInfo::kTracked;
      }
    }
    --heapDepth_t;
  }
  std::atomic_ref<uint32_t>(info->flags).store(flags, std::memory_order_relaxed);
  countAllocation(shard, size);
  return reinterpret_cast<uint8_t*>(info) + kRecord;
}

__attribute__((noinline)) void zuSystemMemoryHeap::releaseFull(void* block) {
  zuMemoryInfo* info = infoOf(block);
  std::atomic_ref<uint32_t> flagsRef(info->flags);
  if (flagsRef.load(std::memory_order_relaxed) & zuMemoryInfo::kTracked) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Checked again under the lock: the leak report may have taken the block off the table meanwhile.
    const uint32_t flags = flagsRef.load(std::memory_order_relaxed);
    if (flags & zuMemoryInfo::kTracked) {
      if (zuASSERT(uint32_t(-1) != uint32_t(info->trackIndex))) {
        zuMemoryInfo** item = table_.find(info->trackIndex);
        if (zuASSERT(item && *item == info)) table_.free(item);
      }
      flagsRef.store(flags & ~zuMemoryInfo::kTracked, std::memory_order_relaxed);
    }
  }
  const uint32_t flags = flagsRef.load(std::memory_order_relaxed);
  const bool live = zu::detail::countedInGeneration(flags, generation_.load(std::memory_order_relaxed));
  countRelease(shardFor(), info->size, live);
  zu::detail::releaseRecord(info, flags);
}

uint64_t zuSystemMemoryHeap::blockCount() const {
  std::lock_guard<std::mutex> lock(shardsMutex_s);
  int64_t count = retiredBlocks_.load(std::memory_order_relaxed);
  for (HeapShard* shard = shards_; shard; shard = shard->next) {
    count += shard->lifetime.load(std::memory_order_relaxed);
  }
  return count > 0 ? uint64_t(count) : 0;
}

zuSystemMemoryHeap::Totals zuSystemMemoryHeap::sumTotals() const {
  const int64_t foldedBlocks = liveBlocks_.load(std::memory_order_relaxed);
  const int64_t foldedBytes = liveBytes_.load(std::memory_order_relaxed);
  int64_t blocks = foldedBlocks;
  int64_t bytes = foldedBytes;
  int64_t peakBlocks = peakBlocks_.load(std::memory_order_relaxed);
  int64_t peakBytes = peakBytes_.load(std::memory_order_relaxed);
  for (HeapShard* shard = shards_; shard; shard = shard->next) {
    blocks += shard->blocks.load(std::memory_order_relaxed);
    bytes += shard->bytes.load(std::memory_order_relaxed);
    peakBlocks = std::max(peakBlocks, foldedBlocks + shard->peakBlocks.load(std::memory_order_relaxed));
    peakBytes = std::max(peakBytes, foldedBytes + shard->peakBytes.load(std::memory_order_relaxed));
  }
  peakBlocks = std::max(peakBlocks, blocks);
  peakBytes = std::max(peakBytes, bytes);
  auto clampBlocks = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX)); };
  auto clampBytes = [](int64_t v) { return uint64_t(std::max<int64_t>(v, 0)); };
  return Totals{clampBlocks(blocks), clampBlocks(peakBlocks), clampBytes(bytes), clampBytes(peakBytes)};
}

zuSystemMemoryHeap::Totals zuSystemMemoryHeap::totals() const {
  std::lock_guard<std::mutex> lock(shardsMutex_s);
  return sumTotals();
}

void zuSystemMemoryHeap::reportLeaks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The report's own allocations must not enter the table it is walking.
  ++heapDepth_t;
  const size_t tracked = table_.size();
  if (tracked > 0) {
    static const char banner[] =
        "[tov] ==============================================\n"
        "[tov]         *** MEMORY LEAK DETECTED!! ***\n"
        "[tov] ==============================================\n\n";
    // The banner goes to the standard error stream and to the debugger output, which is the same
    // stream in debug mode, so it is written once; the listing follows it there in either mode.
    platform::os::debuggerOutput(banner);
    uint64_t sum = 0;
    int count = 0;
    table_.forEachUsed([&](int32_t, zuMemoryInfo** item) {
      zuMemoryInfo* info = *item;
      char line[128];
      // %zx, not %p: glibc's %p already starts with "0x".
      std::snprintf(line, sizeof line, "<[%d] 0x%zx (%d bytes)>\n", int(info->serial),
                    size_t(reinterpret_cast<uintptr_t>(info) + kRecord), int(info->size));
      platform::os::debuggerOutput(line);
      char stack[8192];
      // A record's frames end at the first zero slot.
      int frameCount = 0;
      while (frameCount < zuMemoryInfo::kFrames && info->frames[frameCount] != 0) ++frameCount;
      zuStackBacktrace::format(info->frames, frameCount, stack, sizeof stack);
      platform::os::debuggerOutput(stack);
      platform::os::debuggerOutput("\n");
      sum += info->size;
      ++count;
      std::atomic_ref<uint32_t>(info->flags).fetch_and(~zuMemoryInfo::kTracked, std::memory_order_relaxed);
    });
    table_.reset();
    char line[128];
    std::snprintf(line, sizeof line, "[tov] MEMORY BACKTRACE = %d blocks (%d bytes)\n", count, int(sum));
    platform::os::debuggerOutput(line);
  } else {
    table_.reset();
  }

  // Read and reset the totals together; nothing allocates while the shard list is locked.
  Totals t;
  {
    std::lock_guard<std::mutex> shardLock(shardsMutex_s);
    t = sumTotals();
    liveBlocks_ = 0;
    peakBlocks_ = 0;
    liveBytes_ = 0;
    peakBytes_ = 0;
    for (HeapShard* shard = shards_; shard; shard = shard->next) shard->clearShare();
    generation_.fetch_add(1, std::memory_order_relaxed);
  }
  if (debuggerOutput_.load(std::memory_order_relaxed)) {
    char totals[256];
    std::snprintf(totals, sizeof totals,
                  "[tov] MEMORY LEAK: %d blocks (%llu bytes)\n[tov] MEMORY PEAK: %d blocks (%llu bytes)\n",
                  int(t.liveBlocks), static_cast<unsigned long long>(t.liveBytes), int(t.peakBlocks),
                  static_cast<unsigned long long>(t.peakBytes));
    platform::os::debuggerOutput(totals);
    platform::os::debuggerOutput("\n\n");
  }
  --heapDepth_t;
}

size_t zuSystemMemoryHeap::trackedBlocks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return table_.size();
}

int32_t zuSystemMemoryHeap::trackingChunks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return table_.chunkCount();
}

void zuSetMemoryBacktraceEnable(int enable) {
  if (zuSystemMemoryHeap* heap = zuSystemMemoryHeap::instance()) heap->setBacktraceEnable(enable != 0);
}

bool zuIsMemoryBacktraceEnabled() {
  zuSystemMemoryHeap* heap = zuSystemMemoryHeap::instance();
  return heap && heap->isBacktraceEnabled();
}

namespace tov {

AvoidLeakTracer::AvoidLeakTracer() {
  if (zuSystemMemoryHeap::instance()) ++s_avoidLeakTracerDepth;
}

AvoidLeakTracer::~AvoidLeakTracer() {
  if (!zuSystemMemoryHeap::instance()) return;
  if (zuASSERT(0 < s_avoidLeakTracerDepth)) --s_avoidLeakTracerDepth;
}

}  // namespace tov
