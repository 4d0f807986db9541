#include "zu/foundation/poorheap.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"

namespace {

constexpr uint64_t roundUp16(uint64_t n) { return (n + 15) & ~uint64_t(15); }

}  // namespace

bool zuPoorHeap::reserve(uint32_t size) {
  const uint64_t rounded = roundUp16(size);
  if (rounded > UINT32_MAX) return false;
  if (rounded == capacity_) return true;
  if (rounded < fill_ || lock_) return false;
  auto* fresh = static_cast<uint8_t*>(zuMemoryAllocate(size_t(rounded), 16));
  if (!fresh) return false;
  // The used part is copied in whole 16-byte units, never past the old buffer.
  uint64_t keep = roundUp16(fill_);
  if (keep > capacity_) keep = capacity_;
  if (keep > rounded) keep = rounded;
  if (keep) std::memcpy(fresh, buffer_, size_t(keep));
  std::memset(fresh + keep, 0, size_t(rounded - keep));
  if (buffer_) zuMemoryRelease(buffer_);
  buffer_ = fresh;
  capacity_ = uint32_t(rounded);
  return true;
}

void zuPoorHeap::releaseBuffer() {
  if (buffer_) {
    if (!zuASSERT(!lock_ && "<zuPoorHeap> ロックされているのでバッファを解放できない")) return;
    zuMemoryRelease(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
  }
  fill_ = 0;
}

bool zuPoorHeap::setFillMark(uint32_t bytes) {
  if (!zuASSERT(bytes <= capacity_)) return false;
  fill_ = bytes;
  return true;
}
