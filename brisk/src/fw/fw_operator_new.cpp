// The game program's global allocation operators: every heap block of the program is an engine block,
// so a block may be freed by the engine or the game whichever allocated it. Only the program replaces
// these operators; the engine libraries must not (interposition would route the engine's own
// allocations back into itself).
#include <cstddef>
#include <new>

#include "zu/foundation/memory.h"

namespace {

// Over-aligned requests keep their alignment; every other request asks for the default (0).
int alignmentOf(std::align_val_t align) { return static_cast<int>(align); }

void* allocateOrThrow(std::size_t size, int alignment) {
  void* p = zuMemoryAllocate_OverrideNew(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

// The allocator's refusal may raise (debug assertion handler); a nothrow form reports it as null.
void* allocateOrNull(std::size_t size, int alignment) noexcept {
  try {
    return zuMemoryAllocate_OverrideNew(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) { return allocateOrThrow(size, alignmentOf(align)); }
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocateOrThrow(size, alignmentOf(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, alignmentOf(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, alignmentOf(align));
}

void operator delete(void* p) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::size_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::size_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  zuMemoryRelease_OverrideNew(p);
}
