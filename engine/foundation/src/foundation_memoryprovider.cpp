#include <cstdlib>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/systemmemoryheap.h"

#include "engine/foundation/src/foundation_systemmemoryheap_inline.h"

namespace {

zuMemoryHeap* memoryheap_s = nullptr;
// The global heap when it is the system heap, whose allocate and release are then called directly.
zuSystemMemoryHeap* systemheap_s = nullptr;
zuMemoryAllocationHook hook_s;
thread_local bool reportingAllocation_t = false;
thread_local int32_t reportingReleaseDepth_t = 0;

constexpr uint32_t RELEASED_TAG = 0x46455246;  // "FREF": a released block, caught on a second release

// C runtime blocks start cRuntimeLead(A) bytes before the raw address the header records: glibc's
// free writes its list links into the first 32 bytes of a chunk, which must not reach the header's
// tag (a second release is recognised by it). The lead is derived from the header area (2 x A), so
// release needs nothing more than the header.
size_t cRuntimeLead(size_t align) { return align >= 32 ? align : 32; }

__attribute__((noinline)) void* allocateFromCRuntime(size_t bytes, size_t align) {
  const size_t lead = cRuntimeLead(align);
  void* base = nullptr;
  if (posix_memalign(&base, align, lead + bytes) != 0) return nullptr;
  std::memset(base, 0xDD, lead + bytes);
  return static_cast<uint8_t*>(base) + lead;
}

__attribute__((noinline)) void releaseToCRuntime(void* raw, ptrdiff_t headersize) {
  std::free(static_cast<uint8_t*>(raw) - cRuntimeLead(size_t(headersize) / 2));
}

}  // namespace

zuMemoryProvider* zuMemoryProvider::instance_s = nullptr;

namespace {

__attribute__((noinline)) void reportAllocation(zuMemoryHeap* heap, void* p, int32_t size) {
  reportingAllocation_t = true;
  hook_s(heap, p, size);
  reportingAllocation_t = false;
}

__attribute__((noinline)) void reportRelease(zuMemoryHeap* heap, void* p, int32_t size) {
  reportingReleaseDepth_t = 1;
  hook_s(heap, p, -size);
  --reportingReleaseDepth_t;
}

// A pointer without the engine header: a block released twice is refused rather than freed again.
__attribute__((noinline)) void releaseForeign(void* p, uint32_t tag) {
  if (tag == RELEASED_TAG) {
    zuAssertionFailure("MEMB_s == block->tag (block released twice)", __FILE__, __LINE__);
    return;
  }
#ifdef TOV_RODUVA
  // The pointer is left alone.
  (void)p;
  zuAssertionFailure("MEMB_s == block->tag", __FILE__, __LINE__);
#else
  std::free(p);
#endif
}

// The engine header below the block, and the hook's report of it.
inline void* placeBlock(void* raw, size_t headersize, size_t size, zuMemoryHeap* heap) {
  void* p = static_cast<uint8_t*>(raw) + headersize;
  zuMemoryBlockHeader* header = zuMemoryBlockHeader::of(p);
  header->tag = MEMB_s;
  header->size = uint32_t(size);
  header->raw = raw;
  header->heap = heap;
  // The installed heap counts its blocks' references itself (see zuMemoryHeap).

  if (hook_s && !reportingAllocation_t) [[unlikely]]
    reportAllocation(heap, p, int32_t(size));
  return p;
}

__attribute__((noinline)) void* refuseMissingBlock() {
  zuAssertionFailure("nullptr != block_pointer", __FILE__, __LINE__);
  return nullptr;
}

// Sizes the direct path takes: the header area and the block stay within a record's 32-bit size.
constexpr size_t kDirectHeader = 2 * 16;
constexpr size_t kDirectSizeLimit = UINT32_MAX - kDirectHeader;

}  // namespace

__attribute__((noinline)) void* zuMemoryProvider::allocateFrom(zuMemoryHeap* heap, size_t size, int alignment) {
  if (size == 0) size = 1;
  const size_t align = alignment >= 16 ? size_t(alignment) : 16;
  // Alignments are powers of two; anything else is refused here rather than handed to the C runtime.
  if (!zuASSERT((align & (align - 1)) == 0)) return nullptr;
  const size_t headersize = 2 * align;
  if (!zuASSERT(sizeof(zuMemoryBlockHeader) <= size_t(headersize))) return nullptr;
  if (size > UINT32_MAX) {
    zuAssertionFailure("size <= UINT32_MAX", __FILE__, __LINE__);
    return nullptr;
  }

  void* raw = nullptr;
  if (heap && heap == systemheap_s) {
    raw = systemheap_s->allocateDirect(headersize + size, align);
  } else if (heap) {
    raw = heap->allocate(headersize + size, align);
  } else {
    raw = allocateFromCRuntime(headersize + size, align);
  }
  if (!raw) return refuseMissingBlock();
  return placeBlock(raw, headersize, size, heap);
}

void* zuMemoryProvider::allocate(size_t size, int alignment) {
  // The common case, inline: the system heap installed and the default alignment.
  zuSystemMemoryHeap* system = systemheap_s;
  if (system && alignment <= 16 && size <= kDirectSizeLimit) [[likely]] {
    if (size == 0) size = 1;
    void* raw = system->allocateDirect(kDirectHeader + size, 16);
    if (!raw) [[unlikely]]
      return refuseMissingBlock();
    return placeBlock(raw, kDirectHeader, size, system);
  }
  return allocateFrom(memoryheap_s, size, alignment);
}

void* zuMemoryProvider::allocateUncounted(size_t size, int alignment) { return allocateFrom(nullptr, size, alignment); }

void zuMemoryProvider::release(void* p) {
  if (!p) return;
  zuMemoryBlockHeader* block = zuMemoryBlockHeader::of(p);
  if (block->tag != MEMB_s) [[unlikely]] {
    releaseForeign(p, block->tag);
    return;
  }
  zuMemoryHeap* heap = block->heap;
  void* raw = block->raw;
  const int32_t size = int32_t(block->size);
  block->tag = RELEASED_TAG;

  if (hook_s && reportingReleaseDepth_t == 0) [[unlikely]]
    reportRelease(heap, p, size);
  if (heap && heap == systemheap_s) [[likely]] {
    // The installed heap: its block count stands for the block's reference.
    systemheap_s->releaseDirect(raw);
  } else if (heap) {
    // A block of a heap that is no longer installed holds a counted reference on it.
    const bool counted = heap != memoryheap_s;
    heap->release(raw);
    if (counted) heap->releaseHeap();
  } else {
    releaseToCRuntime(raw, static_cast<uint8_t*>(p) - static_cast<uint8_t*>(raw));
  }
}

void zuMemoryProvider::initialize() {
  if (!zuASSERT(nullptr == memoryheap_s)) return;
  zuMemoryHeap* heap = zuSystemMemoryHeap::instance();
  if (!heap) heap = zuSystemMemoryHeap::create();
  if (!heap) return;
  heap->grabHeap();
  // Blocks made while it was installed before hold counted references; from now on the heap's block
  // count stands for them.
  heap->releaseHeap(int32_t(heap->blockCount()));
  memoryheap_s = heap;
  systemheap_s = dynamic_cast<zuSystemMemoryHeap*>(heap);
  hook_s = nullptr;
}

void zuMemoryProvider::finalize() {
  hook_s = nullptr;
  zuMemoryHeap* heap = memoryheap_s;
  if (!heap) return;
  if (auto* system = dynamic_cast<zuSystemMemoryHeap*>(heap)) system->reportLeaks();
  // Every block still alive now holds a counted reference, so the heap outlives the last of them.
  heap->grabHeap(int32_t(heap->blockCount()));
  memoryheap_s = nullptr;
  systemheap_s = nullptr;
  heap->releaseHeap();
}

void zuMemoryProvider::setAllocationHook(const zuMemoryAllocationHook& hook) { hook_s = hook; }

zuMemoryHeap* zuMemoryProvider::globalHeap() { return memoryheap_s; }

// A second provider is refused: it neither registers nor touches the global heap, and its
// destruction leaves the first one's state alone.
zuMemoryProvider::zuMemoryProvider() {
  if (!zuASSERT(nullptr == instance_s)) return;
  instance_s = this;
  initialize();
}

zuMemoryProvider::~zuMemoryProvider() {
  if (!zuASSERT(this == instance_s)) return;
  finalize();
  instance_s = nullptr;
}

void* zuMemoryAllocate(size_t size, int alignment) { return zuMemoryProvider::allocate(size, alignment); }
void* zuMemoryAllocate_OverrideNew(size_t size, int alignment) {
  return zuMemoryProvider::allocate(size, alignment);
}
void zuMemoryRelease(void* p) { zuMemoryProvider::release(p); }
void zuMemoryRelease_OverrideNew(void* p) { zuMemoryProvider::release(p); }
void* zuMemoryAllocate_Uncounted(size_t size, int alignment) { return zuMemoryProvider::allocateUncounted(size, alignment); }
