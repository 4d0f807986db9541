/*
 * Implements the reference-counted resources the kit holds and the delayed queue that destroys
 * them. A resource whose count reaches zero enters ResourceHome's queue with a frame stamp, and
 * releasePass deletes it once the frame counter gets there. The destructors then drop the GPU
 * references and take the bytes off the counter that the constructors added to.
 */
#include "spark/spfxengine/src/engine/device/device_resources.h"

#include <new>

#include "spark/spfxengine/src/engine/device/gpu_references.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"

namespace SPFXEngine::DirectX11 {

namespace gpu = platform::gpu;

// Stamping and queueing share one lock, which keeps the stamps in queue order. A resource queued
// at frame 100 is stamped 130. The lock's scope closes before the fallback delete, because a
// destructor may queue another resource and the mutex is not recursive.
void ResourceHome::queueRelease(PendingRelease* resource) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    resource->setReleaseStamp(frame_.load(std::memory_order_relaxed) + kReleaseDelayFrames);
    try {
      pending_.push_front(resource);
      return;
    } catch (const std::bad_alloc&) {
      // No room in the kit's memory to queue it: it goes now rather than never.
    }
  }
  delete resource;
}

void ResourceHome::releasePass(bool force) {
  const uint32_t frame = frame_.fetch_add(1, std::memory_order_relaxed) + 1;
  for (;;) {
    PendingRelease* oldest = nullptr;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (pending_.empty()) return;
      // The back holds the smallest stamp, so if it is not due, nothing is. With `force` the loop
      // also drains resources queued by the destructors it runs.
      if (!force && pending_.back()->releaseStamp() > frame) return;
      oldest = pending_.back();
      pending_.pop_back();
    }
    // Outside the lock: destroying may release further resources into the queue.
    delete oldest;
  }
}

size_t ResourceHome::pendingReleases() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return pending_.size();
}

int32_t viewMipLevels(const gpu::ShaderResourceView* view) {
  if (!view) return 1;
  const gpu::ShaderResourceViewDesc& desc = view->desc();
  switch (desc.viewDimension) {
    case gpu::SrvDimension::TEXTURE2D:
    case gpu::SrvDimension::TEXTURE3D:
    case gpu::SrvDimension::TEXTURECUBE:
      break;
    default:
      return 1;
  }
  // All bits set means every level from the most detailed one down: a 10-level texture viewed from
  // level 3 shows 7.
  if (desc.mipLevels != ~0u) return static_cast<int32_t>(desc.mipLevels);
  const gpu::Texture* texture = view->texture();
  return texture ? static_cast<int32_t>(texture->mipLevels() - desc.mostDetailedMip) : 1;
}

Texture::Texture(ResourceHome& home, gpu::ShaderResourceView* view, gpu::UnorderedAccessView* access, int32_t bytes)
    : DeviceResource(home), view_(view), access_(access), mipLevels_(viewMipLevels(view)), bytes_(bytes) {
  home_.count(ByteCounter::Textures, bytes_);
}

Texture::Texture(ResourceHome& home) : DeviceResource(home), embedded_(true) {}

Texture::~Texture() {
  releaseObject(view_);
  releaseObject(access_);
  home_.count(ByteCounter::Textures, -bytes_);
}

// Embedded records report a constant count of 1, so they never reach zero and are never queued for
// deletion.
int32_t Texture::release() { return embedded_ ? 1 : DeviceResource::release(); }

int32_t Texture::addReference() { return embedded_ ? 1 : DeviceResource::addReference(); }

void Texture::setSource(gpu::ShaderResourceView* view) {
  // The new reference comes first, so setting the view already held cannot destroy it in between.
  addReferenceTo(view);
  releaseObject(view_);
  view_ = view;
  releaseObject(access_);
  mipLevels_ = viewMipLevels(view);
}

void releaseBuffer(gpu::Buffer* buffer) { releaseObject(buffer); }

StructuredBuffer::StructuredBuffer(ResourceHome& home, gpu::Buffer* buffer, gpu::ShaderResourceView* view,
                                   gpu::UnorderedAccessView* access, int32_t size)
    : DeviceResource(home), buffer_(buffer), view_(view), access_(access), size_(size) {
  home_.count(ByteCounter::ConstantBuffers, size_);
}

StructuredBuffer::~StructuredBuffer() {
  releaseObject(view_);
  releaseObject(access_);
  releaseObject(buffer_);
  home_.count(ByteCounter::ConstantBuffers, -size_);
}

Shader::Shader(ResourceHome& home, const ShaderObjects& objects) : DeviceResource(home), objects_(objects) {}

Shader::~Shader() {
  releaseObject(objects_.inputLayout);
  releaseObject(objects_.vertex);
  releaseObject(objects_.geometry);
  releaseObject(objects_.pixel);
}

namespace {

// Shader's destructor releases all four objects, so a shader made from the shared built-ins needs
// references of its own, or it would use up the table's.
ShaderObjects referencedCopy(const ShaderObjects& objects) {
  ShaderObjects copy;
  copy.inputLayout = addReferenceTo(objects.inputLayout);
  copy.vertex = addReferenceTo(objects.vertex);
  copy.geometry = addReferenceTo(objects.geometry);
  copy.pixel = addReferenceTo(objects.pixel);
  return copy;
}

}  // namespace

BuiltInShader::BuiltInShader(ResourceHome& home, const ShaderObjects& builtIn)
    : Shader(home, referencedCopy(builtIn)) {}

}  // namespace SPFXEngine::DirectX11
