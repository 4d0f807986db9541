#pragma once

// A heap inside one buffer the host hands over: blocks carry boundary tags (their own size and the
// size of the block before them), so a freed block merges with free neighbours at once and the
// buffer never fragments into adjacent free pieces. Free blocks form a list in address order:
// long-lived blocks are taken from the low end, short-lived ones from the high end, so the two kinds
// do not interleave. Every block is 16-byte aligned. Not thread-safe: the owner serialises.

#include <cstddef>
#include <cstdint>

namespace sprite_particles {

class BufferHeap {
public:
  // The usable part of the buffer (its start rounded up and its end rounded down to 16 bytes).
  // False when less than the smallest heap remains.
  bool attach(void* buffer, uint64_t size);

  // Null when no free block fits. `fromTop` takes the block from the high end of the buffer.
  void* allocate(uint64_t size, bool fromTop);
  // A block this heap handed out and not yet released. False (and nothing changed) otherwise.
  bool release(void* block);

  // Whether the pointer is a block this heap handed out and has not released.
  bool owns(const void* block) const;

  uint64_t capacity() const { return end_ - begin_; }
  uint64_t freeBytes() const { return freeBytes_; }
  // The largest block allocate could answer now.
  uint64_t largestFreeBlock() const;
  // Free blocks in the list (1 for an untouched or fully released heap).
  uint32_t freeBlockCount() const;

  // Tag bytes before every block and the smallest size a free block needs.
  static constexpr uint64_t kTagBytes = 16;
  static constexpr uint64_t kMinimumBlock = 32;

private:
  struct Tag;
  struct FreeLinks;

  Tag* tagOf(const void* block) const;
  Tag* nextTag(Tag* tag) const;
  Tag* previousTag(Tag* tag) const;
  void unlink(Tag* tag);
  void linkInOrder(Tag* tag);
  void setSize(Tag* tag, uint64_t size);

  uint8_t* begin_ = nullptr;
  uint8_t* end_ = nullptr;
  Tag* firstFree_ = nullptr;
  Tag* lastFree_ = nullptr;
  uint64_t freeBytes_ = 0;
};

}  // namespace sprite_particles
