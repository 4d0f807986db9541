#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace brisk::game {

// Memory blocks of released script trees, kept for the next scripts an engine parses: a script loaded
// after another takes memory already in use by the process instead of memory the system has to map
// (and fill) again, block by block. It never keeps more than kKeptBytes, so never more than the
// scripts already took at their peak; its blocks go when the store does.
class AdvNodeBlockStore {
 public:
  static constexpr size_t kKeptBytes = 64u * 1024 * 1024;

  // A kept block, or none.
  std::unique_ptr<std::byte[]> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.empty()) return nullptr;
    std::unique_ptr<std::byte[]> block = std::move(kept_.back());
    kept_.pop_back();
    return block;
  }

  // Keeps blocks while there is room; the others are released with `blocks`.
  void give(std::vector<std::unique_ptr<std::byte[]>>& blocks, size_t blockSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::unique_ptr<std::byte[]>& block : blocks) {
      if ((kept_.size() + 1) * blockSize > kKeptBytes) break;
      kept_.push_back(std::move(block));
    }
  }

  size_t keptBlocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<std::byte[]>> kept_;
};

// The memory of one script's nodes: carved from large blocks in parse order and released all at once
// when the last node of the tree goes (to the engine's block store, when it was given one). A script's
// nodes live exactly as long as their tree, so a node never gives its memory back on its own.
class AdvNodeArena {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;

  AdvNodeArena() = default;
  explicit AdvNodeArena(std::shared_ptr<AdvNodeBlockStore> store) : store_(std::move(store)) {}
  AdvNodeArena(const AdvNodeArena&) = delete;
  AdvNodeArena& operator=(const AdvNodeArena&) = delete;
  ~AdvNodeArena() {
    if (store_) store_->give(blocks_, kBlockSize);
  }

  void* allocate(size_t bytes, size_t alignment) {
    size_t offset = (alignment - reinterpret_cast<uintptr_t>(cursor_) % alignment) % alignment;
    if (!cursor_ || bytes + offset > static_cast<size_t>(end_ - cursor_)) {
      std::byte* block = nullptr;
      size_t size = kBlockSize;
      if (bytes + alignment > kBlockSize) {
        // A node larger than a block gets a block of its own.
        size = bytes + alignment;
        oversized_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        block = oversized_.back().get();
      } else {
        std::unique_ptr<std::byte[]> kept = store_ ? store_->take() : nullptr;
        blocks_.push_back(kept ? std::move(kept) : std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
        block = blocks_.back().get();
      }
      cursor_ = block;
      end_ = cursor_ + size;
      offset = (alignment - reinterpret_cast<uintptr_t>(cursor_) % alignment) % alignment;
    }
    void* result = cursor_ + offset;
    cursor_ += offset + bytes;
    return result;
  }

 private:
  std::shared_ptr<AdvNodeBlockStore> store_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;     // kBlockSize each
  std::vector<std::unique_ptr<std::byte[]>> oversized_;  // a node each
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
