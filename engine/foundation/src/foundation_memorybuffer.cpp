#include "zu/foundation/memorybuffer.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

bool zuMemoryBuffer::attach(Handle& handle, const void* data, uint32_t size) {
  if (!zuASSERT(size <= kMaxSize)) return false;
  if (!zuASSERT(data != nullptr || size == 0)) return false;
  if (handle && handle->isLocked()) {
    zuDEBUG_ASSERT(!"ロック状態でメモリ解放はできません");
    return false;
  }
  zuMemoryBuffer* buffer = new zuMemoryBuffer();
  buffer->data_ = const_cast<void*>(data);
  buffer->flags_ = size | kReadOnly;
  buffer->ownership_ = 0;
  handle.reset(buffer);
  return true;
}

bool zuMemoryBuffer::adopt(Handle& handle, void* block, uint32_t size) {
  if (!zuASSERT(block != nullptr)) return false;
  if (!attach(handle, block, size)) return false;
  handle->flags_ &= ~kReadOnly;
  handle->ownership_ |= kOwned;
  return true;
}

bool zuMemoryBuffer::allocate(Handle& handle, uint32_t size, int alignment) {
  if (!zuASSERT(size <= kMaxSize)) return false;
  void* bytes = zuMemoryAllocate(size, alignment);
  if (!bytes) return false;
  if (!adopt(handle, bytes, size)) {
    zuMemoryRelease(bytes);
    return false;
  }
  return true;
}

bool zuMemoryBuffer::create(Handle& handle, const void* source, uint32_t size, int alignment) {
  if (!zuASSERT(source != nullptr || size == 0)) return false;
  if (!allocate(handle, size, alignment)) return false;
  return size == 0 || write(handle, 0, source, size) == static_cast<int>(size);
}

int zuMemoryBuffer::write(const Handle& handle, uint32_t offset, const void* source, uint32_t length) {
  if (!zuASSERT(handle)) return -1;
  if (handle->isReadOnly()) {
    zuDEBUG_ASSERT(!"バッファが読み取り専用です");
    return -1;
  }
  if (!zuASSERT(source != nullptr || length == 0)) return -1;
  uint8_t* bytes = static_cast<uint8_t*>(lock(handle));
  if (!bytes) {
    (void)zuASSERT(false);
    return 0;
  }
  const uint32_t size = handle->size();
  const uint32_t copied = offset >= size ? 0 : (length > size - offset ? size - offset : length);
  // The source may lie inside the buffer itself.
  if (copied > 0) std::memmove(bytes + offset, source, copied);
  unlock(handle);
  return static_cast<int>(copied);
}

void* zuMemoryBuffer::lock(const Handle& handle) {
  if (!handle) return nullptr;
  if (handle->isReadOnly()) {
    zuDEBUG_ASSERT(!"読み取り専用バッファはロック不可");
    return nullptr;
  }
  if (handle->isLocked()) {
    zuDEBUG_ASSERT(!"多重ロック不可");
    return nullptr;
  }
  handle->flags_ |= kLocked;
  return handle->data_;
}

void zuMemoryBuffer::unlock(const Handle& handle) {
  if (!handle || !handle->isLocked()) {
    zuDEBUG_ASSERT(!"ロックされていない");
    return;
  }
  handle->flags_ &= ~kLocked;
}

bool zuMemoryBuffer::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  const bool locked = isLocked();
  if (!zuASSERT(!locked && "ロック状態でメモリ解放はできません")) return false;
  if (ownsData()) zuMemoryRelease(data_);
  delete this;
  return true;
}
