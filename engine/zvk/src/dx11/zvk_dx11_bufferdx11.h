#pragma once

// The GPU-layer half of a zvk buffer: one GPU buffer with its shader-resource and unordered-access
// views, and the immediate reads and writes.

#include <cstdint>

#include "zu/zvk/zvk.h"

namespace platform::gpu {
class DeviceContext;
}

namespace zvk {

class InstanceDX11;

class BufferDX11 {
 public:
  BufferDX11() = default;
  BufferDX11(const BufferDX11&) = delete;
  BufferDX11& operator=(const BufferDX11&) = delete;
  ~BufferDX11() { release(); }

  zvkStatus create(InstanceDX11& instance, const zvkBufferDesc& desc, const void* data, const char* name);
  void release();

  // Range-checked by the entries.
  zvkStatus readBuffer(InstanceDX11& instance, uint32_t offset, uint32_t size, void* dst);
  zvkStatus updateBuffer(InstanceDX11& instance, uint32_t offset, uint32_t size, const void* src);

  // Used by command replay; the caller holds the instance lock. Index type 0: 16-bit, 1: 32-bit.
  void bindIndexBuffer(platform::gpu::DeviceContext& context, uint32_t offset, uint32_t indexType);
  void bindVertexBuffer(platform::gpu::DeviceContext& context, uint32_t slot, uint32_t stride, uint32_t offset);

  const zvkBufferDesc& desc() const { return desc_; }
  uint32_t size() const { return size_; }
  platform::gpu::Buffer* buffer() const { return buffer_; }
  platform::gpu::ShaderResourceView* shaderResourceView() const { return srv_; }
  platform::gpu::UnorderedAccessView* unorderedAccessView() const { return uav_; }

 private:
  zvkBufferDesc desc_{};
  uint32_t size_ = 0;
  platform::gpu::Buffer* buffer_ = nullptr;
  platform::gpu::ShaderResourceView* srv_ = nullptr;
  platform::gpu::UnorderedAccessView* uav_ = nullptr;
};

}  // namespace zvk
