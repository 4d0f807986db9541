#include "gui/nutmeg/nmmemory.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "gui/nutmeg/nmlog.h"
#include "platform/os/debug.h"
#include "zu/foundation/memory.h"

namespace nutmeg {
namespace {

struct BlockHeader {
  uint64_t mark;
  uint32_t size;
  // Bytes from the start of the allocation to the block: 16, or the alignment when that is larger.
  uint32_t offset;
};
static_assert(sizeof(BlockHeader) == NmOsMemorySpace::kHeaderSize);

struct Counter {
  std::atomic<int64_t> live{0};
  std::atomic<int64_t> peak{0};
  void add(int64_t amount) {
    const int64_t now = live.fetch_add(amount) + amount;
    int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  void remove(int64_t amount) { live.fetch_sub(amount); }
};

Counter blocks_s, requested_s, actual_s, debug_s;
std::atomic<bool> option1_s{true}, option2_s{false}, tracking_s{false};
thread_local int32_t threadTracking_t = 0;
thread_local int32_t threadSuppression_t = 0;
std::atomic<NmOsMemorySpace*> current_s{nullptr};

// One nesting level more (on) or less (off, never below 0); answers the value given.
bool stepNesting(int32_t& count, bool on) {
  if (on) {
    ++count;
  } else if (count > 0) {
    --count;
  }
  return on;
}
std::atomic<bool> destroyed_s{false};
std::atomic<bool> exitReport_s{false};

std::mutex& spaceMutex() {
  // Outlives the space at exit; outside the engine's count, as it is never freed.
  static std::mutex* mutex = new (zuMemoryAllocate_Uncounted(sizeof(std::mutex), 0)) std::mutex;
  return *mutex;
}

alignas(NmOsMemorySpace) unsigned char storage_s[sizeof(NmOsMemorySpace)];

void destroyAtExit() {
  destroyed_s.store(true);
  reinterpret_cast<NmOsMemorySpace*>(storage_s)->~NmOsMemorySpace();
}

}  // namespace

NmOsMemorySpace* NmOsMemorySpace::instance() {
  static NmOsMemorySpace* const built = [] {
    auto* space = new (storage_s) NmOsMemorySpace;
    std::atexit(destroyAtExit);
    return space;
  }();
  return destroyed_s.load() ? nullptr : built;
}

NmOsMemorySpace* NmOsMemorySpace::current() { return current_s.load(); }
int32_t NmOsMemorySpace::blockCount() { return int32_t(blocks_s.live.load()); }
uint64_t NmOsMemorySpace::byteCount() { return uint64_t(requested_s.live.load()); }
void NmOsMemorySpace::setExitReport(bool on) { exitReport_s.store(on); }

NmOsMemorySpace::NmOsMemorySpace() { current_s.store(this); }

NmOsMemorySpace::~NmOsMemorySpace() {
  current_s.store(nullptr);
  if (!exitReport_s.load()) return;
  char line[160];
  std::snprintf(line, sizeof line, "MEMORY PEAK: %d blocks, %llu bytes (actual %llu bytes, debug %llu bytes)\n",
                int(blocks_s.peak.load()), (unsigned long long)requested_s.peak.load(),
                (unsigned long long)actual_s.peak.load(), (unsigned long long)debug_s.peak.load());
  platform::os::debuggerOutput(line);
  if (blocks_s.live.load() > 0) {
    std::snprintf(line, sizeof line, "NmOsMemorySpace: leak count = %d\n", int(blocks_s.live.load()));
    platform::os::debuggerOutput(line);
  }
}

void* NmOsMemorySpace::allocate(uint64_t size, uint32_t alignment) {
  // Alignments that are no power of two are refused; a block aligned beyond 16 bytes gets a header
  // area as large as its alignment, so the block itself keeps the alignment.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  const uint32_t offset = alignment > kHeaderSize ? alignment : kHeaderSize;
  if (size > UINT64_MAX - offset) return nullptr;
  std::lock_guard<std::mutex> lock(spaceMutex());
  void* allocation = nullptr;
  const size_t allocAlignment = alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment;
  if (posix_memalign(&allocation, allocAlignment, size + offset) != 0) return nullptr;
  auto* block = static_cast<unsigned char*>(allocation) + offset;
  auto* header = reinterpret_cast<BlockHeader*>(block - kHeaderSize);
  header->mark = kLiveMark;
  header->size = uint32_t(size);
  header->offset = offset;
  blocks_s.add(1);
  requested_s.add(int64_t(size));
  actual_s.add(int64_t(size + kHeaderSize));
  debug_s.add(int64_t(size + kHeaderSize));
  return block;
}

void NmOsMemorySpace::deallocate(void* block) {
  if (!block) return;
  auto* header = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - kHeaderSize);
  if (header->mark == kReleasedMark) {
    // A second release of one block: freeing it again would corrupt the heap.
    platform::os::debuggerOutput("NmOsMemorySpace: block released twice\n");
    return;
  }
  if (header->mark != kLiveMark) {
    // Not one of the space's blocks: its allocator is unknown, so freeing it here could corrupt the
    // heap. It is reported and left alone.
    NmLogError("NmOsMemorySpace: block %p is not from this space; not freed", block);
    assert(!"NmOsMemorySpace::deallocate: block without the live mark");
    return;
  }
  std::lock_guard<std::mutex> lock(spaceMutex());
  const uint32_t size = header->size;
  const uint32_t offset = header->offset;
  header->mark = kReleasedMark;
  header->size = 0xFFFFFFFFu;
  std::free(static_cast<unsigned char*>(block) - offset);
  blocks_s.remove(1);
  requested_s.remove(size);
  actual_s.remove(int64_t(size) + kHeaderSize);
  debug_s.remove(int64_t(size) + kHeaderSize);
}

bool NmOsMemorySpace::setOption1(bool on) { return option1_s = on; }
bool NmOsMemorySpace::getOption1() { return option1_s; }
bool NmOsMemorySpace::setOption2(bool on) { return option2_s = on; }
bool NmOsMemorySpace::getOption2() { return option2_s; }
bool NmOsMemorySpace::setTracking(bool on) { return tracking_s = on; }

bool NmOsMemorySpace::setThreadTracking(bool on) { return stepNesting(threadTracking_t, on); }
void NmOsMemorySpace::clearThreadTracking() { threadTracking_t = 0; }

bool NmOsMemorySpace::setThreadSuppression(bool on) { return stepNesting(threadSuppression_t, on); }
void NmOsMemorySpace::clearThreadSuppression() { threadSuppression_t = 0; }

bool NmOsMemorySpace::isTrackingActive() {
  return (tracking_s || threadTracking_t != 0) && threadSuppression_t == 0;
}

}  // namespace nutmeg
