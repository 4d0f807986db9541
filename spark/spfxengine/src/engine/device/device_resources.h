#pragma once

// The objects the kit device hands the kit: textures, buffers and shaders over graphics-layer
// objects. Each is reference counted; when the kit lets go of the last reference the resource is not
// destroyed at once but queued, and the device's end-of-frame pass destroys it kReleaseDelayFrames
// frames later, when no command still in flight can use it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "sprite_particles/device.h"

namespace platform::gpu {
class Buffer;
class ShaderResourceView;
class UnorderedAccessView;
}  // namespace platform::gpu

namespace SPFXEngine::DirectX11 {

// The frames a resource lives on after its last release.
constexpr uint32_t kReleaseDelayFrames = 30;

// The device's memory counters, one per kind of resource.
enum class ByteCounter : int { Textures = 0, VertexBuffers, IndexBuffers, ConstantBuffers, Count };

// What the pending-release queue knows of a resource: when it may go, and how it is destroyed. Every
// resource lives in the kit's memory.
class PendingRelease : public KitObject {
public:
  virtual ~PendingRelease() = default;
  uint32_t releaseStamp() const { return releaseStamp_; }
  void setReleaseStamp(uint32_t stamp) { releaseStamp_ = stamp; }

private:
  uint32_t releaseStamp_ = 0;
};

// Where resources count their bytes and wait for destruction: the device's counters and its
// pending-release queue. Counters and the queue may be touched from any thread.
class ResourceHome {
public:
  ResourceHome() = default;
  ResourceHome(const ResourceHome&) = delete;
  ResourceHome& operator=(const ResourceHome&) = delete;

  void count(ByteCounter counter, int32_t delta) {
    bytes_[static_cast<int>(counter)].fetch_add(delta, std::memory_order_relaxed);
  }
  int32_t bytes(ByteCounter counter) const { return bytes_[static_cast<int>(counter)].load(std::memory_order_relaxed); }

  // Stamps the resource with the current frame plus kReleaseDelayFrames and queues it, newest first.
  void queueRelease(PendingRelease* resource);
  // The end-of-frame pass: counts one frame, then destroys, oldest first, every queued resource whose
  // stamp the counter has reached (every queued resource when `force` is set).
  void releasePass(bool force);
  uint32_t frame() const { return frame_.load(std::memory_order_relaxed); }
  size_t pendingReleases() const;

private:
  std::atomic<int32_t> bytes_[static_cast<int>(ByteCounter::Count)] = {};
  std::atomic<uint32_t> frame_{0};
  mutable std::mutex queueMutex_;
  std::deque<PendingRelease*, StlAllocator<PendingRelease*>> pending_;  // front: newest
};

// The head every resource starts with: its owner and its reference count (one at creation).
template <class Interface>
class DeviceResource : public Interface, public PendingRelease {
public:
  int32_t release() override {
    int32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) home_.queueRelease(this);
    return left;
  }
  int32_t addReference() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t referenceCount() const { return references_.load(std::memory_order_relaxed); }

protected:
  explicit DeviceResource(ResourceHome& home) : home_(home) {}
  ResourceHome& home_;

private:
  std::atomic<int32_t> references_{1};
};

// A texture as the kit sees it: a shader-resource view and, for compute textures, an unordered-
// access view (each view keeps its texture alive). The colour and depth records of the host's frame
// are textures embedded in the device: counting does nothing on them.
class Texture final : public DeviceResource<sprite_particles::Texture> {
public:
  // Takes the views' references; `bytes` is added to the texture counter until destruction.
  Texture(ResourceHome& home, platform::gpu::ShaderResourceView* view, platform::gpu::UnorderedAccessView* access,
          int32_t bytes);
  // An embedded record, empty until setSource.
  explicit Texture(ResourceHome& home);
  ~Texture() override;

  int32_t release() override;
  int32_t addReference() override;
  int32_t mipLevelCount() const override { return mipLevels_; }
  void* shaderResourceView() const override { return view_; }
  void* unorderedAccessView() const override { return access_; }

  platform::gpu::ShaderResourceView* view() const { return view_; }
  platform::gpu::UnorderedAccessView* access() const { return access_; }
  int32_t bytes() const { return bytes_; }
  // Records: views the host's image (one reference added, the former one released), with no
  // unordered access.
  void setSource(platform::gpu::ShaderResourceView* view);

private:
  platform::gpu::ShaderResourceView* view_ = nullptr;
  platform::gpu::UnorderedAccessView* access_ = nullptr;
  int32_t mipLevels_ = 1;
  int32_t bytes_ = 0;
  bool embedded_ = false;
};

// The mip levels a view shows: its own count for 2-D, 3-D and cube views, 1 otherwise.
int32_t viewMipLevels(const platform::gpu::ShaderResourceView* view);

// A vertex, index or constant buffer; its size is added to the counter until destruction.
template <class Interface, ByteCounter kCounter>
class BufferResource final : public DeviceResource<Interface> {
public:
  // Takes the buffer's reference.
  BufferResource(ResourceHome& home, platform::gpu::Buffer* buffer, int32_t size)
      : DeviceResource<Interface>(home), buffer_(buffer), size_(size) {
    home.count(kCounter, size);
  }
  ~BufferResource() override;
  platform::gpu::Buffer* buffer() const { return buffer_; }
  int32_t size() const { return size_; }

private:
  platform::gpu::Buffer* buffer_;
  int32_t size_;
};

void releaseBuffer(platform::gpu::Buffer* buffer);

template <class Interface, ByteCounter kCounter>
BufferResource<Interface, kCounter>::~BufferResource() {
  releaseBuffer(buffer_);
  this->home_.count(kCounter, -size_);
}

using VertexBuffer = BufferResource<sprite_particles::VertexBuffer, ByteCounter::VertexBuffers>;
using IndexBuffer = BufferResource<sprite_particles::IndexBuffer, ByteCounter::IndexBuffers>;
using ConstantBuffer = BufferResource<sprite_particles::ConstantBuffer, ByteCounter::ConstantBuffers>;

// A buffer of fixed-size elements, read through its view and written through its unordered-access
// view; counted with the constant buffers.
class StructuredBuffer final : public DeviceResource<sprite_particles::StructuredBuffer> {
public:
  // Takes the three references.
  StructuredBuffer(ResourceHome& home, platform::gpu::Buffer* buffer, platform::gpu::ShaderResourceView* view,
                   platform::gpu::UnorderedAccessView* access, int32_t size);
  ~StructuredBuffer() override;
  platform::gpu::Buffer* buffer() const { return buffer_; }
  platform::gpu::ShaderResourceView* view() const { return view_; }
  platform::gpu::UnorderedAccessView* access() const { return access_; }
  int32_t size() const { return size_; }

private:
  platform::gpu::Buffer* buffer_;
  platform::gpu::ShaderResourceView* view_;
  platform::gpu::UnorderedAccessView* access_;
  int32_t size_;
};

// A shader the kit draws with: an input layout and the stages it has. Counts no memory.
class Shader : public DeviceResource<sprite_particles::Shader> {
public:
  // Takes the objects' references.
  Shader(ResourceHome& home, const ShaderObjects& objects);
  ~Shader() override;
  const ShaderObjects& objects() const { return objects_; }

private:
  ShaderObjects objects_;
};

// One of the device's built-in shaders, holding references of its own to the built-in objects.
class BuiltInShader final : public Shader {
public:
  BuiltInShader(ResourceHome& home, const ShaderObjects& builtIn);
};

}  // namespace SPFXEngine::DirectX11
