#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace brisk::game {

// The memory of one script's nodes: carved from large blocks in parse order and released all at once
// when the last node of the tree goes. A script's nodes live exactly as long as their tree, so a node
// never gives its memory back on its own.
class AdvNodeArena {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;

  AdvNodeArena() = default;
  AdvNodeArena(const AdvNodeArena&) = delete;
  AdvNodeArena& operator=(const AdvNodeArena&) = delete;

  void* allocate(size_t bytes, size_t alignment) {
    size_t offset = (alignment - reinterpret_cast<uintptr_t>(cursor_) % alignment) % alignment;
    if (!cursor_ || bytes + offset > static_cast<size_t>(end_ - cursor_)) {
      // A node larger than a block gets a block of its own.
      size_t size = bytes + alignment > kBlockSize ? bytes + alignment : kBlockSize;
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      cursor_ = blocks_.back().get();
      end_ = cursor_ + size;
      offset = (alignment - reinterpret_cast<uintptr_t>(cursor_) % alignment) % alignment;
    }
    void* result = cursor_ + offset;
    cursor_ += offset + bytes;
    return result;
  }

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
};

// Hands a shared node its memory from the arena; every node keeps the arena alive.
template <typename T>
class AdvNodeAllocator {
 public:
  using value_type = T;

  explicit AdvNodeAllocator(std::shared_ptr<AdvNodeArena> arena) : arena_(std::move(arena)) {}
  template <typename U>
  AdvNodeAllocator(const AdvNodeAllocator<U>& other) : arena_(other.arena()) {}

  T* allocate(size_t count) { return static_cast<T*>(arena_->allocate(count * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) {}

  const std::shared_ptr<AdvNodeArena>& arena() const { return arena_; }
  template <typename U>
  bool operator==(const AdvNodeAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  std::shared_ptr<AdvNodeArena> arena_;
};

}  // namespace brisk::game
