/*
 * Gives a host reference-counted memory blocks that are engine memory buffers under an opaque
 * type. Allocating or referencing hands the caller one reference; grab and release add and drop
 * further ones. Results are reported as status codes, so a null block is answered with an error
 * and not passed on to the buffer's methods by grab and release.
 */
#include "zu/tov/memory.h"

#include "zu/foundation/memorybuffer.h"

namespace {

zuMemoryBuffer* bufferOf(tov::Memory* block) { return reinterpret_cast<zuMemoryBuffer*>(block); }
// Detaching moves the handle's reference to the caller; otherwise the handle's destructor would
// drop it on return.
tov::Memory* blockOf(zuMemoryBuffer::Handle& handle) { return reinterpret_cast<tov::Memory*>(handle.detach()); }

}  // namespace

tovStatus tovMemoryAllocate(int32_t size, tov::Memory** out) {
  // The sign is tested before the cast, since -1 would turn into 4294967295.
  if (!out || size < 0 || uint32_t(size) > zuMemoryBuffer::kMaxSize) return tovERROR_INVALID_ARGS;
  zuMemoryBuffer::Handle handle;
  if (!zuMemoryBuffer::allocate(handle, uint32_t(size), 16)) return tovERROR_INVALID_ARGS;
  *out = blockOf(handle);
  return tovSUCCESS;
}

tovStatus tovMemoryReference(const void* data, uint32_t size, tov::Memory** out) {
  if (!data || !out || size > zuMemoryBuffer::kMaxSize) return tovERROR_INVALID_ARGS;
  zuMemoryBuffer::Handle handle;
  if (!zuMemoryBuffer::attach(handle, data, size)) return tovERROR_INVALID_ARGS;
  *out = blockOf(handle);
  return tovSUCCESS;
}

tovStatus tovMemoryGrab(tov::Memory* block) {
  if (!block) return tovERROR_INVALID_ARGS;
  bufferOf(block)->grab();
  return tovSUCCESS;
}

tovStatus tovMemoryRelease(tov::Memory* block) {
  if (!block) return tovERROR_INVALID_ARGS;
  bufferOf(block)->release();
  return tovSUCCESS;
}

tovStatus tovGetMemoryPointer(tov::Memory* block, void** out) {
  if (!out) return tovERROR_INVALID_ARGS;
  *out = block ? const_cast<void*>(bufferOf(block)->data()) : nullptr;
  return block ? tovSUCCESS : tovERROR_INVALID_ARGS;
}

uint32_t tovGetMemorySize(tov::Memory* block) { return block ? bufferOf(block)->size() : 0; }

tovStatus tovMemoryLock(tov::Memory* block, void** out) {
  // From here on the output is null unless the lock succeeds, so a caller can test the pointer
  // alone.
  if (!out) return tovERROR_INVALID_ARGS;
  *out = nullptr;
  if (!block) return tovERROR_INVALID_ARGS;
  zuMemoryBuffer::Handle handle(bufferOf(block));
  *out = zuMemoryBuffer::lock(handle);
  return *out ? tovSUCCESS : tovERROR_NO_INSTANCE;
}

tovStatus tovMemoryUnlock(tov::Memory* block) {
  zuMemoryBuffer::Handle handle(bufferOf(block));
  zuMemoryBuffer::unlock(handle);
  return block ? tovSUCCESS : tovERROR_INVALID_ARGS;
}
