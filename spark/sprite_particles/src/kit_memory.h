#pragma once

// The kit core's memory: every object and array comes from the kit's allocator (allocator.h), under
// the module name "SpriteParticles" and a type name per use, so the allocator's accounting shows what
// the kit holds. Growth that the allocator refuses is reported (false or null), never thrown: the
// kit then does less (spawns fewer particles, makes no object).

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "sprite_particles/allocator.h"

namespace sprite_particles {

inline constexpr const char* kKitModuleName = "SpriteParticles";

inline void* kitAllocate(size_t size, const char* typeName, const char* sourceFile, int32_t line) {
  Allocator* allocator = globalAllocator();
  if (allocator == nullptr || size == 0 || size > UINT32_MAX) {
    return nullptr;
  }
  return allocator->allocate(static_cast<uint32_t>(size), kKitModuleName, typeName, sourceFile, line);
}

inline void kitRelease(void* block) {
  if (block != nullptr && globalAllocator() != nullptr) {
    globalAllocator()->release(block);
  }
}

// An object of the kit's allocator, or null when the allocator refuses.
template <class T, class... Arguments>
T* kitNew(const char* typeName, const char* sourceFile, int32_t line, Arguments&&... arguments) {
  void* block = kitAllocate(sizeof(T), typeName, sourceFile, line);
  return block != nullptr ? new (block) T(std::forward<Arguments>(arguments)...) : nullptr;
}

template <class T>
void kitDelete(T* object) {
  if (object != nullptr) {
    object->~T();
    kitRelease(object);
  }
}

// A growable array of plain values in the kit's memory. Order is kept by every operation.
template <class T>
class KitArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  explicit KitArray(const char* typeName = "Array") : typeName_(typeName) {}
  KitArray(const KitArray&) = delete;
  KitArray& operator=(const KitArray&) = delete;
  ~KitArray() { release(); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  uint32_t size() const { return size_; }
  uint32_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](uint32_t index) { return data_[index]; }
  const T& operator[](uint32_t index) const { return data_[index]; }
  uint64_t heldBytes() const { return static_cast<uint64_t>(capacity_) * sizeof(T); }

  // Room for `count` values without a further allocation; false when the allocator refuses.
  bool reserve(uint32_t count) {
    if (count <= capacity_) {
      return true;
    }
    return reallocate(count);
  }
  bool push(const T& value) {
    if (size_ == capacity_ && !reallocate(capacity_ < 8 ? 8 : capacity_ * 2)) {
      return false;
    }
    data_[size_++] = value;
    return true;
  }
  // Keeps the first `count` values (count <= size).
  void truncate(uint32_t count) {
    if (count < size_) {
      size_ = count;
    }
  }
  void clear() { size_ = 0; }
  // Gives the storage back.
  void release() {
    kitRelease(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  // Gives back what the values do not use (all of it when empty).
  void shrinkToFit() {
    if (size_ == 0) {
      release();
    } else if (size_ < capacity_) {
      reallocate(size_);
    }
  }

private:
  bool reallocate(uint32_t count) {
    T* grown = static_cast<T*>(kitAllocate(static_cast<size_t>(count) * sizeof(T), typeName_, __FILE__, __LINE__));
    if (grown == nullptr) {
      return false;
    }
    if (size_ != 0) {
      std::memcpy(static_cast<void*>(grown), data_, static_cast<size_t>(size_) * sizeof(T));
    }
    kitRelease(data_);
    data_ = grown;
    capacity_ = count;
    return true;
  }

  const char* typeName_;
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace sprite_particles
