#pragma once

// Where the wrapper's memory comes from: the kit's allocator, so that the kit's budget (the host's
// buffer or its two functions) covers the wrapper too. Every block is labelled ("SPFXEngine", a type
// name, the allocating source file and line) for the kit's accounting.
//
// A class made on the kit's memory derives from KitObject and is created with
//   Device* device = new (SPFX_TAG("DirectX11::Device")) Device(...);
// which answers null (and constructs nothing) when the kit's allocator has no memory or is not set
// up; a constructor that throws gives its memory back. `delete` (or a virtual release ending in
// `delete this`) releases through the kit's allocator. Plain records use allocateBlock/releaseBlock
// or createObject/destroyObject; standard containers use StlAllocator.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sprite_particles/allocator.h"

namespace SPFXEngine {

struct Config;

inline constexpr const char* kModuleName = "SPFXEngine";

// The label and source position of one allocation.
struct AllocationTag {
  const char* typeName;
  const char* sourceFile;
  int32_t line;
};

#define SPFX_TAG(typeName) ::SPFXEngine::AllocationTag{(typeName), __FILE__, __LINE__}

// Null when the kit's allocator is not set up or has no room.
inline void* allocateBlock(size_t size, const AllocationTag& tag) noexcept {
  sprite_particles::Allocator* allocator = sprite_particles::globalAllocator();
  if (allocator == nullptr || size > std::numeric_limits<uint32_t>::max()) return nullptr;
  return allocator->allocate(static_cast<uint32_t>(size), kModuleName, tag.typeName, tag.sourceFile, tag.line);
}

// For short-lived blocks (load requests, copies of file images).
inline void* allocateTransientBlock(size_t size, const AllocationTag& tag) noexcept {
  sprite_particles::Allocator* allocator = sprite_particles::globalAllocator();
  if (allocator == nullptr || size > std::numeric_limits<uint32_t>::max()) return nullptr;
  return allocator->allocateTransient(static_cast<uint32_t>(size), kModuleName, tag.typeName, tag.sourceFile,
                                      tag.line);
}

// Null is ignored. A block outliving the kit's allocator cannot be given back and stays lost (the
// allocator reported it when it was released).
inline void releaseBlock(void* block) noexcept {
  if (block == nullptr) return;
  if (sprite_particles::Allocator* allocator = sprite_particles::globalAllocator()) allocator->release(block);
}

// The base of every wrapper class whose objects live in the kit's memory.
class KitObject {
public:
  static void* operator new(size_t size, const AllocationTag& tag) noexcept { return allocateBlock(size, tag); }
  // Called by the language when a constructor throws.
  static void operator delete(void* block, const AllocationTag&) noexcept { releaseBlock(block); }
  static void operator delete(void* block) noexcept { releaseBlock(block); }
  static void* operator new(size_t) = delete;
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;
};

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= 16, "kit blocks are 16-byte aligned");

// For types that do not derive from KitObject: allocate, construct in place (a throwing constructor
// gives the memory back and the exception passes on); null when there is no memory.
template <class T, class... Arguments>
T* createObject(const AllocationTag& tag, Arguments&&... arguments) {
  static_assert(alignof(T) <= 16, "kit blocks are 16-byte aligned");
  void* block = allocateBlock(sizeof(T), tag);
  if (block == nullptr) return nullptr;
  try {
    return new (block) T(std::forward<Arguments>(arguments)...);
  } catch (...) {
    releaseBlock(block);
    throw;
  }
}

template <class T>
void destroyObject(T* object) noexcept {
  if (object == nullptr) return;
  object->~T();
  releaseBlock(object);
}

// The allocator of every standard container of the wrapper: blocks labelled ("SPFXEngine", "STL").
// Throws std::bad_alloc when the kit has no room, as the containers expect.
template <class T>
class StlAllocator {
public:
  using value_type = T;

  StlAllocator() noexcept = default;
  template <class U>
  StlAllocator(const StlAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    static_assert(alignof(T) <= 16, "kit blocks are 16-byte aligned");
    if (count > std::numeric_limits<uint32_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* block = allocateBlock(count * sizeof(T), AllocationTag{"STL", __FILE__, __LINE__});
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { releaseBlock(block); }

  template <class U>
  bool operator==(const StlAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using Vector = std::vector<T, StlAllocator<T>>;
template <class Key, class Value, class Less = std::less<Key>>
using Map = std::map<Key, Value, Less, StlAllocator<std::pair<const Key, Value>>>;
template <class Key, class Less = std::less<Key>>
using Set = std::set<Key, Less, StlAllocator<Key>>;
using String = std::basic_string<char, std::char_traits<char>, StlAllocator<char>>;

// The kit's memory record for a configuration: memory mode 0 gives the buffer (its size rounded
// down to a multiple of 16), mode 1 the two host functions, any other mode an empty record (which
// the kit refuses).
sprite_particles::MemoryRecord memoryRecordFor(const Config& config);

}  // namespace SPFXEngine
