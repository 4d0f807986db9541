#include <cstdlib>
#include <new>

#include "zu/foundation/systemmemoryheap.h"

namespace {
zuSystemMemoryHeap* instance_s = nullptr;
}

zuSystemMemoryHeap* zuSystemMemoryHeap::instance() { return instance_s; }

zuSystemMemoryHeap* zuSystemMemoryHeap::create() {
  if (!instance_s) instance_s = new zuSystemMemoryHeap();
  return instance_s;
}

zuSystemMemoryHeap::~zuSystemMemoryHeap() {
  if (instance_s == this) instance_s = nullptr;
}

// Each raw block lies one alignment unit past the C runtime's pointer, which is kept just below it:
// the C runtime's own bookkeeping in a freed chunk then never touches the engine block header.
void* zuSystemMemoryHeap::allocate(size_t size, size_t alignment) {
  if (alignment < 16) alignment = 16;
  void* base = nullptr;
  if (posix_memalign(&base, alignment, size + alignment) != 0) return nullptr;
  void* raw = static_cast<char*>(base) + alignment;
  static_cast<void**>(raw)[-1] = base;
  return raw;
}

void zuSystemMemoryHeap::release(void* raw) { std::free(static_cast<void**>(raw)[-1]); }

void zuSystemMemoryHeap::reportLeaks() {}
