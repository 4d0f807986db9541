/*
 * Routes memory requests by size and returned pointers by address. Until create has set up a pool,
 * its share of requests is served by the C heap; those blocks lie outside both ranges, so they
 * still go back to the heap after a pool appears. Each pool's manager is used only under that
 * pool's mutex, while the range check that picks the pool runs without it.
 */
#include "mkmedia/src/sound/util/soundmemorypools.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace mk::sound {

namespace {

bool inRange(std::uintptr_t p, std::uintptr_t begin, std::uintptr_t end) { return p >= begin && p < end; }

}  // namespace

SoundMemoryPools::SoundMemoryPools(void* smallBlock, int smallSize) : smallBlock_(smallBlock), smallSize_(smallSize) {}

void SoundMemoryPools::setUp(Pool& pool, void* block, int size) {
  std::lock_guard lock(pool.mutex);
  if (pool.manager != nullptr && pool.manager->usedBytes() != 0) return;
  // A size of 0 or less, or a block the manager refuses, leaves the pool missing, with the empty
  // range 0 to 0 that no address matches.
  pool.manager = size > 0 ? MemoryManager::create(block, static_cast<std::size_t>(size)) : nullptr;
  pool.blockSize = pool.manager != nullptr ? size : 0;
  const std::uintptr_t begin = pool.manager != nullptr ? reinterpret_cast<std::uintptr_t>(block) : 0;
  pool.begin.store(begin, std::memory_order_release);
  pool.end.store(pool.manager != nullptr ? begin + static_cast<std::uintptr_t>(size) : 0, std::memory_order_release);
}

void SoundMemoryPools::drop(Pool& pool) {
  std::lock_guard lock(pool.mutex);
  // Live blocks need the manager and the range to find their way back, so a pool in use stays
  // until a later release finds it empty.
  if (pool.manager == nullptr || pool.manager->usedBytes() != 0) return;
  pool.manager = nullptr;
  pool.blockSize = 0;
  pool.begin.store(0, std::memory_order_release);
  pool.end.store(0, std::memory_order_release);
}

void SoundMemoryPools::create(void* largeBlock, int largeSize) {
  setUp(large_, largeBlock, largeBlock != nullptr ? largeSize : 0);
  setUp(small_, smallBlock_, smallSize_);
}

void SoundMemoryPools::release() {
  drop(large_);
  drop(small_);
}

SoundMemoryPools::Pool* SoundMemoryPools::holder(const void* p) {
  const Owner owner = ownerOf(p);
  if (owner == Owner::Heap) return nullptr;
  return owner == Owner::Small ? &small_ : &large_;
}

SoundMemoryPools::Owner SoundMemoryPools::ownerOf(const void* p) const {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  if (inRange(at, small_.begin.load(std::memory_order_acquire), small_.end.load(std::memory_order_acquire)))
    return Owner::Small;
  if (inRange(at, large_.begin.load(std::memory_order_acquire), large_.end.load(std::memory_order_acquire)))
    return Owner::Large;
  return Owner::Heap;
}

bool SoundMemoryPools::hasPool(Owner which) const {
  if (which == Owner::Heap) return true;
  const Pool& p = pool(which);
  std::lock_guard lock(p.mutex);
  return p.manager != nullptr;
}

int SoundMemoryPools::usedBytes(Owner which) const {
  // Heap blocks are not counted, so the heap reports 0 here although hasPool calls it present.
  if (which == Owner::Heap) return 0;
  const Pool& p = pool(which);
  std::lock_guard lock(p.mutex);
  return p.manager != nullptr ? static_cast<int>(p.manager->usedBytes()) : 0;
}

void* SoundMemoryPools::allocate(int size) {
  if (size < 0) return nullptr;
  Pool& pool = poolFor(size);
  {
    std::lock_guard lock(pool.mutex);
    // The pool's answer is returned as it is, null included, with no fallback to the heap. A
    // request for 1023 bytes asks the small pool, one for 1024 the large pool.
    if (pool.manager != nullptr) return pool.manager->allocate(static_cast<std::size_t>(size));
  }
  return std::malloc(static_cast<std::size_t>(size));
}

void* SoundMemoryPools::allocateZeroed(int count, int size) {
  if (count < 0 || size < 0) return nullptr;
  // Multiplied in 64 bits so the limit sees the true product: 65536 x 65536 is refused instead of
  // wrapping to 0. The total, not the element size, picks the pool.
  const long long total = static_cast<long long>(count) * size;
  if (total > INT_MAX) return nullptr;
  Pool& pool = poolFor(static_cast<int>(total));
  {
    std::lock_guard lock(pool.mutex);
    if (pool.manager != nullptr)
      return pool.manager->allocateZeroed(static_cast<std::size_t>(count), static_cast<std::size_t>(size));
  }
  return std::calloc(static_cast<std::size_t>(count), static_cast<std::size_t>(size));
}

void* SoundMemoryPools::reallocate(void* p, int size) {
  if (size < 0) return nullptr;
  // The address decides, not the new size, so a small-pool block that grows past kSmallLimit is
  // still resized by the small pool.
  if (Pool* pool = holder(p)) {
    std::lock_guard lock(pool->mutex);
    // Checked again under the mutex, because the pool may have been dropped since its range was
    // read.
    if (pool->manager != nullptr && pool->manager->contains(p))
      return pool->manager->reallocate(p, static_cast<std::size_t>(size));
    return nullptr;
  }
  // A null p lies in no range and ends up here, where realloc acts as malloc, so the new block is
  // a heap block even while pools exist.
  return std::realloc(p, static_cast<std::size_t>(size));
}

void SoundMemoryPools::free(void* p) {
  if (p == nullptr) return;
  if (Pool* pool = holder(p)) {
    std::lock_guard lock(pool->mutex);
    // A pointer that is no live block of the pool (freed twice, or never handed out) is refused
    // rather than threaded into the free list.
    if (pool->manager != nullptr) pool->manager->free(p);
    return;
  }
  std::free(p);
}

void SoundMemoryPools::info(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = '\0';
  if (!report_.load(std::memory_order_relaxed)) return;

  struct Figures {
    int usedKiB = 0;
    int sizeKiB = 0;
    float percent() const { return sizeKiB != 0 ? static_cast<float>(usedKiB) * 100.0f / static_cast<float>(sizeKiB) : 0.0f; }
  };
  auto figures = [](const Pool& pool, bool* present) {
    std::lock_guard lock(pool.mutex);
    Figures f;
    *present = pool.manager != nullptr;
    if (*present) {
      // Whole KiB, rounded down: 1023 used bytes show as 0.
      f.usedKiB = static_cast<int>(pool.manager->usedBytes() >> 10);
      f.sizeKiB = pool.blockSize >> 10;
    }
    return f;
  };
  bool largePresent = false;
  bool smallPresent = false;
  const Figures large = figures(large_, &largePresent);
  // Without a large pool the text stays empty, even when the small pool exists.
  if (!largePresent) return;
  const Figures small = figures(small_, &smallPresent);
  std::snprintf(buffer, static_cast<std::size_t>(size), "SOUNDMEM:L%06d/%06d(%.1f%%) S%06d/%06d(%.1f%%)",
                large.usedKiB, large.sizeKiB, static_cast<double>(large.percent()), small.usedKiB, small.sizeKiB,
                static_cast<double>(small.percent()));
}

}  // namespace mk::sound
