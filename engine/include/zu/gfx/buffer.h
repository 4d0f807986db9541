#pragma once

// Buffers over zvk buffers: the general buffer, vertex and index buffers, and constant buffers,
// which can also be a view of a byte range of another buffer.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/zvk/zvk.h"

class zuDevice;

struct zuBufferInitData {
  const void* data;
};

class zuBuffer : public zuDeviceResource {
public:
  zuBuffer() = default;

  void releaseNative() override;
  uint32_t getDataSize() const override { return desc_.elementSize * desc_.elementCount; }
  uint32_t getResourceKind() const override { return 0; }
  void* getNativeHandle() const override { return getZvkBuffer(); }
  virtual zvkBufferData* getZvkBuffer() const { return buffer_; }

  // Makes the zvk buffer; a refusal leaves the handle null (zvk logs why).
  void create(zuDevice* device, const zvkBufferDesc& desc, const zuBufferInitData* init, const char* name);

  const zvkBufferDesc& desc() const { return desc_; }
  uint32_t offset() const { return offset_; }
  uint32_t size() const { return size_; }

protected:
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
  zvkBufferData* buffer_ = nullptr;
  zvkBufferDesc desc_{zvkBUFFER_DESC_CODE, 0, 1, 0, 0};
};

// A buffer of equal elements (vertices or indices).
class zuElementBuffer : public zuBuffer {
public:
  uint32_t stride() const { return stride_; }
  uint32_t elementCount() const { return elementCount_; }

protected:
  void createElements(zuDevice* device, uint32_t stride, uint32_t elementCount, uint32_t usage, uint32_t memory,
                      const zuBufferInitData* init);

  uint32_t stride_ = 0;
  uint32_t elementCount_ = 0;
};

class zuVertexBuffer : public zuElementBuffer {
public:
  void create(zuDevice* device, uint32_t stride, uint32_t elementCount, uint32_t memory,
              const zuBufferInitData* init) {
    createElements(device, stride, elementCount, zvkBufferUsage::VERTEX_BIT, memory, init);
  }
};

class zuIndexBuffer : public zuElementBuffer {
public:
  void create(zuDevice* device, uint32_t stride, uint32_t elementCount, uint32_t memory,
              const zuBufferInitData* init) {
    createElements(device, stride, elementCount, zvkBufferUsage::INDEX_BIT, memory, init);
  }
  // R16_UINT for 2-byte indices, R32_UINT otherwise.
  zvkFormat getIndexFormat() const { return stride_ == 2 ? zvkFormat::R16_UINT : zvkFormat::R32_UINT; }
};

class zuConstantBuffer : public zuBuffer {
public:
  ~zuConstantBuffer() override;
  void releaseNative() override;
  zvkBufferData* getZvkBuffer() const override { return source_ ? source_->getZvkBuffer() : buffer_; }

  // A host-writable constant buffer of `size` rounded up to 16, with a zero-filled host copy.
  void create(zuDevice* device, uint32_t size, const zuBufferInitData* init, const char* name);
  // Makes this a view of `size` bytes of `source` from `offset`.
  void setSource(zuBuffer* source, uint32_t offset, uint32_t size);

  uint8_t* hostCopy() const { return hostCopy_.get(); }
  uint32_t hostCopySize() const { return hostCopySize_; }
  zuBuffer* source() const { return source_.get(); }

private:
  zuOwnedBlock<uint8_t> hostCopy_;
  uint32_t hostCopySize_ = 0;
  zuGrab<zuBuffer> source_;
};
