#pragma once

#include <atomic>
#include <cstdint>

#include "zu/foundation/reference.h"

// A reference-counted block of bytes: file contents, packs, encoded texts and debug-server payloads
// travel in it. A buffer owns its bytes (allocate, create) or shows bytes somebody else owns (attach,
// read-only; they must outlive every reference). The lock bit marks the time a user works on the raw
// bytes; it is a convention for one user at a time, not a mutex.
class zuMemoryBuffer : public zuMemoryAllocatable<zuMemoryBuffer> {
public:
  using Handle = zuGrab<zuMemoryBuffer>;

  // The largest size a buffer can hold (the size field has 30 bits).
  static constexpr uint32_t kMaxSize = (1u << 30) - 1;

  // Puts a new read-only buffer over borrowed bytes into the handle, releasing its previous buffer.
  // Refused (false) while the handle's current buffer is locked.
  static bool attach(Handle& handle, const void* data, uint32_t size);
  // Puts a new buffer owning `size` fresh bytes into the handle; false (handle unchanged) when refused.
  static bool allocate(Handle& handle, uint32_t size, int alignment);
  // Puts a new buffer owning `block` (from zuMemoryAllocate, at least `size` bytes) into the handle;
  // the buffer releases the block. False (the caller keeps the block) when refused.
  static bool adopt(Handle& handle, void* block, uint32_t size);
  // A new owned buffer holding a copy of the source.
  static bool create(Handle& handle, const void* source, uint32_t size, int alignment);
  // Copies into the buffer at the offset, cut to the end of the buffer; returns the bytes copied, -1
  // for a read-only buffer or no buffer, 0 when the buffer cannot be locked.
  static int write(const Handle& handle, uint32_t offset, const void* source, uint32_t length);
  // The bytes for writing, and the lock bit set; null for a read-only or already locked buffer.
  static void* lock(const Handle& handle);
  static void unlock(const Handle& handle);

  void grab() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; true when this call freed the buffer. A buffer still locked at its last
  // release is reported and kept, since its user still works on the bytes.
  bool release();
  int32_t referenceCount() const { return count_.load(std::memory_order_acquire); }

  uint32_t size() const { return flags_ & kMaxSize; }
  const void* data() const { return data_; }
  bool isReadOnly() const { return (flags_ & kReadOnly) != 0; }
  bool isLocked() const { return (flags_ & kLocked) != 0; }
  bool ownsData() const { return (ownership_ & kOwned) != 0; }

private:
  static constexpr uint32_t kReadOnly = 1u << 30;
  static constexpr uint32_t kLocked = 1u << 31;
  static constexpr uint32_t kOwned = 1u;

  zuMemoryBuffer() = default;
  ~zuMemoryBuffer() = default;

  std::atomic<int32_t> count_{0};
  void* data_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t ownership_ = 0;
};
