/*
 * Wraps native GPU buffers: a plain buffer, an element buffer with a stride and count, and a
 * constant buffer with a zeroed copy in host memory. A constant buffer either owns its native
 * buffer or, after setSource(), refers to a range of another one.
 */
#include "zu/gfx/buffer.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/device.h"

void zuBuffer::releaseNative() {
  if (buffer_) zvkDestroyBuffer(buffer_);
  buffer_ = nullptr;
}

void zuBuffer::create(zuDevice* device, const zvkBufferDesc& desc, const zuBufferInitData* init, const char* name) {
  // A buffer that already exists must be released first, or its handle would be lost.
  zuDEBUG_ASSERT(!buffer_);
  desc_ = desc;
  zvkCreateBufferArgs args{};
  args.code = zvkCREATE_BUFFER_ARGS_CODE;
  args.desc = desc;
  args.data = init ? init->data : nullptr;
  args.name = name ? name : "gfx.core.zuBuffer";
  range_ = {0, 1, 0, 1};
  zvkCreateBuffer(device->getZvkInstance(), &args, &buffer_);
  offset_ = 0;
  size_ = desc.elementSize * desc.elementCount;
}

void zuElementBuffer::createElements(zuDevice* device, uint32_t stride, uint32_t elementCount, uint32_t usage,
                                     uint32_t memory, const zuBufferInitData* init) {
  stride_ = stride;
  elementCount_ = elementCount;
  zuBuffer::create(device, {zvkBUFFER_DESC_CODE, stride, elementCount, usage, memory}, init, nullptr);
}

zuConstantBuffer::~zuConstantBuffer() = default;

void zuConstantBuffer::releaseNative() {
  source_.reset();
  hostCopy_.reset();
  hostCopySize_ = 0;
  zuBuffer::releaseNative();
}

void zuConstantBuffer::create(zuDevice* device, uint32_t size, const zuBufferInitData* init, const char* name) {
  // Constant buffers take whole 16-byte blocks: 20 becomes 32, and 32 stays 32.
  const uint32_t rounded = (size + 15) & ~15u;
  zuBuffer::create(device, {zvkBUFFER_DESC_CODE, rounded, 1, zvkBufferUsage::CONSTANT_BIT, zvkBufferMemory::HOST_WRITABLE},
                   init, name);
  hostCopySize_ = rounded;
  // Size 0 still allocates one byte.
  hostCopy_ = zuOwnedBlock<uint8_t>::allocate(rounded ? rounded : 1, 16);
  if (hostCopy_) std::memset(hostCopy_.get(), 0, rounded);
}

void zuConstantBuffer::setSource(zuBuffer* source, uint32_t offset, uint32_t size) {
  // The buffer's own storage goes, since its data now comes from `source` at `offset`.
  if (buffer_) zvkDestroyBuffer(buffer_);
  buffer_ = nullptr;
  offset_ = offset;
  size_ = size;
  if (source != source_.get()) source_.reset(source);
}
