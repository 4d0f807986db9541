#pragma once

#include <cstddef>
#include <new>

#include "mkmedia/src/sound/util/soundmemory.h"

namespace mk::sound {

// A standard allocator over the library's malloc_l/free_l, so shared objects (allocate_shared)
// come from SoundMemoryAllocator too. A refused request throws std::bad_alloc.
template <typename T>
struct SoundAllocator {
  using value_type = T;
  SoundAllocator() = default;
  template <typename U>
  SoundAllocator(const SoundAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = malloc_l(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { free_l(p); }
  template <typename U>
  bool operator==(const SoundAllocator<U>&) const { return true; }
};

// Class-level new/delete through the library's allocator.
#define MK_SOUND_ALLOCATED                                       \
  static void* operator new(std::size_t size) {                \
    void* p = ::mk::sound::malloc_l(size);                      \
    if (!p) throw std::bad_alloc();                             \
    return p;                                                   \
  }                                                             \
  static void operator delete(void* p) { ::mk::sound::free_l(p); }

}  // namespace mk::sound
