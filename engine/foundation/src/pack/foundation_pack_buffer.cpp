/*
 * Null-tolerant wrappers around the counted zuMemoryBuffer: grab and release ignore a null buffer,
 * and the readers report it as null data of size 0.
 */
#include "engine/foundation/src/pack/foundation_pack_buffer.h"

#include "zu/foundation/memorybuffer.h"

void zuPackBufferGrab(zuMemoryBuffer* buffer) {
  if (buffer) buffer->grab();
}

void zuPackBufferRelease(zuMemoryBuffer* buffer) {
  if (buffer) buffer->release();
}

const uint8_t* zuPackBufferData(const zuMemoryBuffer* buffer) {
  return buffer ? static_cast<const uint8_t*>(buffer->data()) : nullptr;
}

size_t zuPackBufferSize(const zuMemoryBuffer* buffer) { return buffer ? size_t(buffer->size()) : 0; }

zuMemoryBuffer* zuPackBufferCreate(const void* source, size_t size, int alignment) {
  // Tested on the full size_t, before the cast to uint32_t could drop high bits.
  if (size > zuMemoryBuffer::kMaxSize) return nullptr;
  zuMemoryBuffer::Handle handle;
  if (!zuMemoryBuffer::create(handle, source, uint32_t(size), alignment)) return nullptr;
  // detach gives the handle's reference to the caller.
  return handle.detach();
}
