#pragma once

#include <cstdint>

// A growable scratch buffer embedded in engine managers. The buffer is an engine block, 16-byte
// aligned, null until first reserved; the fill mark says how many bytes are in use. While locked
// (someone holds pointers into it) it neither moves nor is freed.
class zuPoorHeap {
public:
  zuPoorHeap() = default;
  ~zuPoorHeap() { releaseBuffer(); }
  zuPoorHeap(const zuPoorHeap&) = delete;
  zuPoorHeap& operator=(const zuPoorHeap&) = delete;

  // Resizes the buffer to `size` rounded up to 16, keeping the used bytes and zero-filling the rest.
  // Fails when the size is below the fill mark, the heap is locked or the allocation fails.
  bool reserve(uint32_t size);
  // Frees the buffer (refused while locked) and sets capacity and fill mark to 0.
  void releaseBuffer();

  void lock() { lock_ = true; }
  void unlock() { lock_ = false; }
  bool isLocked() const { return lock_; }

  uint8_t* buffer() const { return buffer_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t fillMark() const { return fill_; }
  // Marks `bytes` bytes as in use; more than the capacity is refused.
  bool setFillMark(uint32_t bytes);

private:
  uint8_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t fill_ = 0;
  bool lock_ = false;
};
