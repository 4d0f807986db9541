#include <cstdlib>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/systemmemoryheap.h"

namespace {

zuMemoryHeap* memoryheap_s = nullptr;
zuMemoryAllocationHook hook_s;
thread_local bool reportingAllocation_t = false;
thread_local int32_t reportingReleaseDepth_t = 0;

constexpr uint32_t RELEASED_TAG = 0x46455246;  // "FREF": a released block, caught on a second release

zuMemoryBlockHeader* headerOf(void* p) {
  return reinterpret_cast<zuMemoryBlockHeader*>(static_cast<uint8_t*>(p) - sizeof(zuMemoryBlockHeader));
}

}  // namespace

zuMemoryProvider* zuMemoryProvider::instance_s = nullptr;

void* zuMemoryProvider::allocate(size_t size, int alignment) {
  if (size == 0) size = 1;
  const size_t align = alignment >= 16 ? size_t(alignment) : 16;
  const size_t headersize = 2 * align;
  if (!zuASSERT(sizeof(zuMemoryBlockHeader) <= size_t(headersize))) return nullptr;
  if (size > UINT32_MAX) {
    zuAssertionFailure("size <= UINT32_MAX", __FILE__, __LINE__);
    return nullptr;
  }

  zuMemoryHeap* heap = memoryheap_s;
  void* raw = nullptr;
  if (heap) {
    raw = heap->allocate(headersize + size, align);
  } else if (posix_memalign(&raw, align, headersize + size) == 0) {
    std::memset(raw, 0xDD, headersize + size);
  } else {
    raw = nullptr;
  }
  void* block_pointer = raw;
  if (!zuASSERT(nullptr != block_pointer)) return nullptr;

  void* p = static_cast<uint8_t*>(raw) + headersize;
  zuMemoryBlockHeader* header = headerOf(p);
  header->tag = MEMB_s;
  header->size = uint32_t(size);
  header->raw = raw;
  header->heap = heap;
  if (heap) heap->grabHeap();

  if (hook_s && !reportingAllocation_t) {
    reportingAllocation_t = true;
    hook_s(heap, p, int32_t(size));
    reportingAllocation_t = false;
  }
  return p;
}

void zuMemoryProvider::release(void* p) {
  if (!p) return;
  zuMemoryBlockHeader* block = headerOf(p);
  if (block->tag != MEMB_s) {
    // A second release of one block is refused rather than freeing twice.
    if (block->tag == RELEASED_TAG) {
      zuAssertionFailure("MEMB_s == block->tag (block released twice)", __FILE__, __LINE__);
      return;
    }
#ifdef TOV_RODUVA
    zuAssertionFailure("MEMB_s == block->tag", __FILE__, __LINE__);
#else
    std::free(p);
#endif
    return;
  }
  zuMemoryHeap* heap = block->heap;
  void* raw = block->raw;
  const int32_t size = int32_t(block->size);
  block->tag = RELEASED_TAG;

  if (hook_s && reportingReleaseDepth_t == 0) {
    reportingReleaseDepth_t = 1;
    hook_s(heap, p, -size);
    --reportingReleaseDepth_t;
  }
  if (heap) {
    heap->release(raw);
    heap->releaseHeap();
  } else {
    std::free(raw);
  }
}

void zuMemoryProvider::initialize() {
  if (!zuASSERT(nullptr == memoryheap_s)) return;
  zuMemoryHeap* heap = zuSystemMemoryHeap::instance();
  if (!heap) heap = zuSystemMemoryHeap::create();
  heap->grabHeap();
  memoryheap_s = heap;
  hook_s = nullptr;
}

void zuMemoryProvider::finalize() {
  hook_s = nullptr;
  zuMemoryHeap* heap = memoryheap_s;
  if (!heap) return;
  if (auto* system = dynamic_cast<zuSystemMemoryHeap*>(heap)) system->reportLeaks();
  memoryheap_s = nullptr;
  heap->releaseHeap();
}

void zuMemoryProvider::setAllocationHook(const zuMemoryAllocationHook& hook) { hook_s = hook; }

zuMemoryHeap* zuMemoryProvider::globalHeap() { return memoryheap_s; }

zuMemoryProvider::zuMemoryProvider() {
  zuASSERT(nullptr == instance_s);
  instance_s = this;
  initialize();
}

zuMemoryProvider::~zuMemoryProvider() {
  zuASSERT(this == instance_s);
  finalize();
  instance_s = nullptr;
}

void* zuMemoryAllocate(size_t size, int alignment) { return zuMemoryProvider::allocate(size, alignment); }
void* zuMemoryAllocate_OverrideNew(size_t size, int alignment) {
  return zuMemoryProvider::allocate(size, alignment);
}
void zuMemoryRelease(void* p) { zuMemoryProvider::release(p); }
void zuMemoryRelease_OverrideNew(void* p) { zuMemoryProvider::release(p); }
