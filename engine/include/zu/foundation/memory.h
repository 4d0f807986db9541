#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>

#include "zu/foundation/api.h"

// Every heap block of the engine and of the game is an engine block: a 24-byte header lies directly
// below the returned address (tag "MEMB", requested size, raw address, owning heap), so release needs
// nothing but the pointer.
ZU_API void* zuMemoryAllocate(size_t size, int alignment);
ZU_API void zuMemoryRelease(void* p);
// The same functions under the names the game's global operator new and delete forward to.
ZU_API void* zuMemoryAllocate_OverrideNew(size_t size, int alignment);
ZU_API void zuMemoryRelease_OverrideNew(void* p);
// An engine block from the C runtime whatever heap is installed: released like any other block, and
// not counted by a heap or its leak report (for memory the engine does not own, such as what another
// library asks of the program's operator new).
ZU_API void* zuMemoryAllocate_Uncounted(size_t size, int alignment);

// The system heap's switch for recording the allocating stack of every block (for the leak report).
// Off by default; while no system heap exists the switch reads false and setting it does nothing.
ZU_API void zuSetMemoryBacktraceEnable(int enable);
ZU_API bool zuIsMemoryBacktraceEnabled();

// A source of raw memory for engine blocks. Reference counted: every live block holds one reference
// on the heap it came from, so a heap outlives the provider while its blocks do.
//
// While a heap is the provider's global heap, its blocks' references are not counted one atomic
// operation at a time: the heap's own blockCount() stands for them, and the provider turns that many
// into counted references when it uninstalls the heap (and back when it installs it again). Install
// and uninstall happen while no other thread allocates, so the count is exact there.
class zuMemoryHeap {
public:
  virtual ~zuMemoryHeap() = default;
  virtual void* allocate(size_t size, size_t alignment) = 0;
  virtual void release(void* raw) = 0;
  // Blocks handed out and not yet released.
  virtual uint64_t blockCount() const = 0;

  void grabHeap(int32_t count = 1) {
    if (count > 0) refcount_.fetch_add(count, std::memory_order_relaxed);
  }
  // Drops references and destroys the heap with the last one.
  void releaseHeap(int32_t count = 1) {
    if (count > 0 && refcount_.fetch_sub(count, std::memory_order_acq_rel) == count) delete this;
  }
  int32_t heapReferenceCount() const { return refcount_.load(std::memory_order_relaxed); }

private:
  std::atomic<int32_t> refcount_{0};
};

struct zuMemoryBlockHeader {
  uint32_t tag;   // MEMB_s
  uint32_t size;  // requested size; 0 is stored as 1
  void* raw;      // start of the underlying raw allocation
  zuMemoryHeap* heap;  // null for the C runtime's aligned allocation

  // The header of an engine block (the address zuMemoryAllocate returned).
  static zuMemoryBlockHeader* of(void* block) {
    return reinterpret_cast<zuMemoryBlockHeader*>(static_cast<uint8_t*>(block) - sizeof(zuMemoryBlockHeader));
  }
};
static_assert(sizeof(zuMemoryBlockHeader) == 24);

inline constexpr uint32_t MEMB_s = 0x424D454D;  // "MEMB" in memory

// Told of every allocation (+size) and release (-size), on the calling thread.
using zuMemoryAllocationHook = std::function<void(zuMemoryHeap* heap, void* block, int32_t delta)>;

// The process-wide provider: installs the global heap on construction and reports leaks when it goes.
class zuMemoryProvider {
public:
  zuMemoryProvider();
  ~zuMemoryProvider();
  zuMemoryProvider(const zuMemoryProvider&) = delete;
  zuMemoryProvider& operator=(const zuMemoryProvider&) = delete;

  static void* allocate(size_t size, int alignment);
  static void* allocateUncounted(size_t size, int alignment);
  static void release(void* p);
  static void initialize();
  static void finalize();
  ZU_API static void setAllocationHook(const zuMemoryAllocationHook& hook);
  // The heap blocks come from now, or null while the C runtime serves them.
  static zuMemoryHeap* globalHeap();

  static void* operator new(size_t size) { return zuMemoryAllocate(size, 0); }
  static void operator delete(void* p) { zuMemoryRelease(p); }

private:
  static void* allocateFrom(zuMemoryHeap* heap, size_t size, int alignment);
  static zuMemoryProvider* instance_s;
};
