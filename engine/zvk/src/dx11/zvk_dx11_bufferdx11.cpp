/*
 * Creates one GPU buffer from a zvk description, makes the views its usage calls for, and moves
 * bytes in and out of it. create() turns usage bits and memory kind into bind, CPU-access and misc
 * flags, and the views follow from those flags. The stored description and byte size then steer
 * readBuffer() and updateBuffer(): a staging buffer is mapped directly, while other buffers are
 * read through a temporary staging copy and written by a map or by updateSubresource. release()
 * drops what create() made and can be repeated.
 */
#include "engine/zvk/src/dx11/zvk_dx11_bufferdx11.h"

#include <cstring>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/unordered_access_view.h"
#include "zu/foundation/assert.h"

namespace zvk {

// Call it on an object that holds no buffer, because the three pointers are overwritten without a
// release. When a step fails, whatever was made before it stays in the members until release() or
// the destructor drops it.
zvkStatus BufferDX11::create(InstanceDX11& instance, const zvkBufferDesc& desc, const void* data, const char* name) {
  desc_ = desc;
  size_ = desc.elementSize * desc.elementCount;
  gpu::BufferDesc d;
  d.byteWidth = size_;
  d.structureByteStride = desc.elementSize;
  if (desc.usage & zvkBufferUsage::STAGING_BIT) {
    d.usage = gpu::Usage::STAGING;
    d.cpuAccessFlags = desc.memory == zvkBufferMemory::HOST_READABLE ? gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE
                                                                     : gpu::CPU_ACCESS_WRITE;
  } else {
    // The cast relies on zvkBufferMemory and gpu::Usage giving the same numbers to matching kinds,
    // so a change to either enum has to keep them in step.
    d.usage = static_cast<gpu::Usage>(desc.memory);
    d.cpuAccessFlags = desc.memory == zvkBufferMemory::HOST_WRITABLE ? gpu::CPU_ACCESS_WRITE : 0u;
    // D3D11 allows no unordered access to immutable or host-written memory, so these kinds get the
    // shader-resource bind alone.
    bool hostMemory = desc.memory == zvkBufferMemory::IMMUTABLE || desc.memory == zvkBufferMemory::HOST_WRITABLE;
    if (desc.usage & zvkBufferUsage::CONSTANT_BIT) d.bindFlags |= gpu::BIND_CONSTANT_BUFFER;
    if (desc.usage & zvkBufferUsage::STRUCTURED_BIT) {
      d.bindFlags |= gpu::BIND_SHADER_RESOURCE | (hostMemory ? 0u : gpu::BIND_UNORDERED_ACCESS);
      d.miscFlags |= gpu::RESOURCE_MISC_BUFFER_STRUCTURED;
    }
    if (desc.usage & zvkBufferUsage::RAW_BIT) {
      d.bindFlags |= gpu::BIND_SHADER_RESOURCE | (hostMemory ? 0u : gpu::BIND_UNORDERED_ACCESS);
      d.miscFlags |= gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    }
    if (desc.usage & zvkBufferUsage::INDEX_BIT) d.bindFlags |= gpu::BIND_INDEX_BUFFER;
    if (desc.usage & zvkBufferUsage::VERTEX_BIT) d.bindFlags |= gpu::BIND_VERTEX_BUFFER;
    if (desc.usage & zvkBufferUsage::INDIRECT_BIT) {
      // Indirect arguments also get an unordered-access bind, which these two usages do not allow,
      // so the combination is refused before anything is created.
      if (!zuASSERT(d.usage != gpu::Usage::IMMUTABLE && d.usage != gpu::Usage::DYNAMIC)) return zvkERROR_INVALID_ARGS;
      d.bindFlags |= gpu::BIND_UNORDERED_ACCESS;
      d.miscFlags |= gpu::RESOURCE_MISC_DRAWINDIRECT_ARGS | gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    }
  }
  gpu::SubresourceData initial{data, 0, 0};
  buffer_ = instance.createBuffer(d, data ? &initial : nullptr, name);
  if (!zuASSERT(buffer_)) return zvkERROR_INTERNAL;

  bool raw = (d.miscFlags & gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) != 0;
  if (d.bindFlags & gpu::BIND_SHADER_RESOURCE) {
    gpu::ShaderResourceViewDesc v;
    if (raw) {
      v.format = gpu::Format::R32_TYPELESS;
      v.viewDimension = gpu::SrvDimension::BUFFEREX;
      v.firstElement = 0;
      // This view counts 32-bit words, not elements: 10 elements of 16 bytes make 160 bytes, so 40
      // words.
      v.numElements = size_ / 4;
      v.flags = gpu::BUFFEREX_SRV_FLAG_RAW;
    } else {
      v.format = gpu::Format::UNKNOWN;
      v.viewDimension = gpu::SrvDimension::BUFFER;
      v.firstElement = 0;
      v.numElements = desc.elementCount;
    }
    srv_ = instance.createShaderResourceView(buffer_, v);
    if (!srv_) return zvkERROR_INTERNAL;
  }
  if (d.bindFlags & gpu::BIND_UNORDERED_ACCESS) {
    gpu::UnorderedAccessViewDesc v;
    v.viewDimension = gpu::UavDimension::BUFFER;
    v.firstElement = 0;
    v.numElements = desc.elementCount;
    v.format = raw ? gpu::Format::R32_TYPELESS : gpu::Format::UNKNOWN;
    v.flags = raw ? gpu::BUFFER_UAV_FLAG_RAW : 0u;
    uav_ = instance.createUnorderedAccessView(buffer_, v);
    if (!uav_) return zvkERROR_INTERNAL;
  }
  return zvkSUCCESS;
}

void BufferDX11::release() {
  // The views go before the buffer they were made from. Nulling the pointers lets the destructor
  // run this again after an explicit release.
  if (uav_) uav_->release();
  if (srv_) srv_->release();
  if (buffer_) buffer_->release();
  uav_ = nullptr;
  srv_ = nullptr;
  buffer_ = nullptr;
}

zvkStatus BufferDX11::readBuffer(InstanceDX11& instance, uint32_t offset, uint32_t size, void* dst) {
  gpu::MappedSubresource m;
  if (desc_.usage & zvkBufferUsage::STAGING_BIT) {
    // Held across the map, the copy and the unmap, so that no other holder of the device lock gets
    // in between.
    gpu::DeviceLock lock(*instance.device());
    if (gpu::failed(instance.map(buffer_, 0, gpu::Map::READ, &m))) return zvkERROR_INTERNAL;
    std::memcpy(dst, static_cast<const uint8_t*>(m.data) + offset, size);
    instance.unmap(buffer_, 0);
    return zvkSUCCESS;
  }
  gpu::BufferDesc d;
  d.byteWidth = size;
  d.usage = gpu::Usage::STAGING;
  d.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
  gpu::Ref<gpu::Buffer> staging;
  if (gpu::failed(instance.device()->createBuffer(d, nullptr, staging.out()))) return zvkERROR_INTERNAL;
  gpu::DeviceLock lock(*instance.device());
  // copyResource needs two resources of equal size, which holds here only when the whole buffer is
  // read.
  if (offset == 0 && size == size_) {
    instance.copyResource(staging.get(), buffer_);
  } else {
    // Buffer boxes are measured in bytes with an exclusive right edge: offset 256 and size 64 copy
    // bytes 256 to 319. They land at 0 in the staging buffer, so the memcpy below adds no offset.
    gpu::Box box{offset, 0, 0, offset + size, 1, 1};
    instance.copySubresourceRegion(staging.get(), 0, 0, 0, 0, buffer_, 0, &box);
  }
  if (gpu::failed(instance.map(staging.get(), 0, gpu::Map::READ, &m))) return zvkERROR_INTERNAL;
  std::memcpy(dst, m.data, size);
  instance.unmap(staging.get(), 0);
  return zvkSUCCESS;
}

zvkStatus BufferDX11::updateBuffer(InstanceDX11& instance, uint32_t offset, uint32_t size, const void* src) {
  // Staging usage wins over the memory kind, as it does in create(), so a staging buffer described
  // as immutable can still be written.
  if (desc_.memory == zvkBufferMemory::IMMUTABLE && !(desc_.usage & zvkBufferUsage::STAGING_BIT))
    return zvkFail(zvkERROR_INVALID_OP, "[%s] <zvkUpdateBuffer()> dstBuffer is immutable.",
                   zvkGetStatusName(zvkERROR_INVALID_OP));
  bool whole = offset == 0 && size == size_;
  if ((desc_.usage & zvkBufferUsage::CONSTANT_BIT) && !whole)
    return zvkFail(zvkERROR_INVALID_OP, "[%s] <BufferDX11::updateBuffer()> CONSTANTバッファは部分更新不可",
                   zvkGetStatusName(zvkERROR_INVALID_OP));
  bool staging = (desc_.usage & zvkBufferUsage::STAGING_BIT) != 0;
  if (staging || desc_.memory == zvkBufferMemory::HOST_WRITABLE) {
    // Staging memory is written in place (a discard would lose the bytes outside the range);
    // host-writable memory is renamed when written whole.
    gpu::Map type = staging ? gpu::Map::WRITE : (whole ? gpu::Map::WRITE_DISCARD : gpu::Map::WRITE_NO_OVERWRITE);
    gpu::DeviceLock lock(*instance.device());
    gpu::MappedSubresource m;
    if (gpu::failed(instance.map(buffer_, 0, type, &m))) return zvkERROR_INTERNAL;
    // A partial write to host-writable memory is mapped with WRITE_NO_OVERWRITE, a promise that
    // the GPU is not using these bytes. The caller has to keep that promise.
    std::memcpy(static_cast<uint8_t*>(m.data) + offset, src, size);
    instance.unmap(buffer_, 0);
    return zvkSUCCESS;
  }
  if (whole) {
    instance.updateSubresource(buffer_, 0, nullptr, src, 0, 0);
  } else {
    gpu::Box box{offset, 0, 0, offset + size, 1, 1};
    instance.updateSubresource(buffer_, 0, &box, src, 0, 0);
  }
  return zvkSUCCESS;
}

void BufferDX11::bindIndexBuffer(gpu::DeviceContext& context, uint32_t offset, uint32_t indexType) {
  context.iaSetIndexBuffer(buffer_, indexType == 0 ? gpu::Format::R16_UINT : gpu::Format::R32_UINT, offset);
}

void BufferDX11::bindVertexBuffer(gpu::DeviceContext& context, uint32_t slot, uint32_t stride, uint32_t offset) {
  gpu::Buffer* buffers[1] = {buffer_};
  context.iaSetVertexBuffers(slot, 1, buffers, &stride, &offset);
}

}  // namespace zvk
