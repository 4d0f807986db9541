#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "mkmedia/src/sound/util/memorymanager.h"

namespace mk::sound {

// The routing behind SoundMemoryAllocator: two optional pools, each a MemoryManager over a fixed
// block behind its own mutex, and the C heap when a pool is missing. Requests below kSmallLimit bytes
// go to the small pool, the rest to the large one; frees and resizes go to the pool whose block holds
// the pointer. The process has one (SoundMemoryAllocator's); tests make their own.
class SoundMemoryPools {
public:
  static constexpr int kSmallLimit = 1024;

  enum class Owner { Heap, Small, Large };

  // smallBlock is the block the small pool is set up over at each create.
  SoundMemoryPools(void* smallBlock, int smallSize);
  SoundMemoryPools(const SoundMemoryPools&) = delete;
  SoundMemoryPools& operator=(const SoundMemoryPools&) = delete;

  // Sets up the small pool and the large pool over largeBlock (none when it is null or too small).
  // A pool that still holds blocks is kept as it is: setting it up again would hand its live blocks
  // out twice.
  void create(void* largeBlock, int largeSize);
  // Drops every pool that holds no block; later requests of its size go to the heap.
  void release();
  void enableReport() { report_.store(true, std::memory_order_relaxed); }

  void* allocate(int size);
  void* allocateZeroed(int count, int size);
  void* reallocate(void* p, int size);
  void free(void* p);
  void info(char* buffer, int size);

  Owner ownerOf(const void* p) const;
  bool hasPool(Owner which) const;
  int usedBytes(Owner which) const;

private:
  struct Pool {
    mutable std::mutex mutex;
    MemoryManager* manager = nullptr;
    int blockSize = 0;
    // The block's range, readable without the mutex so that heap pointers are routed lock-free.
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
  };

  static void setUp(Pool& pool, void* block, int size);
  static void drop(Pool& pool);
  Pool& poolFor(int size) { return size < kSmallLimit ? small_ : large_; }
  Pool* holder(const void* p);
  const Pool& pool(Owner which) const { return which == Owner::Small ? small_ : large_; }

  void* smallBlock_;
  int smallSize_;
  Pool small_;
  Pool large_;
  std::atomic<bool> report_{false};
};

}  // namespace mk::sound
