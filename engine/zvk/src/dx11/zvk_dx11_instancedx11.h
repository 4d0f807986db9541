#pragma once

// The GPU-layer half of a zvk instance: the device, its immediate context and the swap chain of one
// window, the native-object creations every back-end object uses (each names what it makes and
// reports a failing call), and the immediate-context operations, each under the instance lock.

#include <atomic>
#include <cstdint>

#include "platform/gpu/device.h"
#include "platform/gpu/swap_chain.h"
#include "platform/gpu/types.h"
#include "zu/foundation/internedstring.h"
#include "zu/zvk/zvk.h"
#include "engine/zvk/src/dx11/zvk_dx11_submitqueue.h"

namespace platform::gpu {
class BlendState;
class DepthStencilState;
class RasterizerState;
class SamplerState;
class Query;
class InputLayout;
class Shader;
class DeviceContext;
}  // namespace platform::gpu

namespace zvk {

namespace gpu = platform::gpu;

// What `InstanceDX11::createTexture` makes: a 2D texture (depth 0 or 1) or a 3D texture.
struct NativeTextureArgs {
  uint32_t width = 0, height = 0, depth = 1, mipLevels = 1, arrayLayers = 1;
  gpu::Format format = gpu::Format::UNKNOWN;
  gpu::Usage usage = gpu::Usage::DEFAULT;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
  const char* name = nullptr;
};

class InstanceDX11 {
 public:
  InstanceDX11() = default;
  InstanceDX11(const InstanceDX11&) = delete;
  InstanceDX11& operator=(const InstanceDX11&) = delete;

  zvkStatus createDevice_(const zvkCreateInstanceArgs& args);
  zvkStatus createBackBuffer_(zvkInstanceData* instance);
  // Releases everything under the instance lock; the instance is unusable afterwards.
  void destroy();

  // Copies the back-buffer texture into the swap chain's buffer and shows it, then runs the
  // fullscreen step. Without a swap chain it flushes and reports zvkERROR_INVALID_OP.
  zvkStatus presentSwapchain();
  zvkStatus resizeSwapchain(zvkInstanceData* instance, uint32_t width, uint32_t height);
  // -1 not started, 0 idle, 1 adjusting the display mode, 2 fullscreen at the target mode.
  int32_t fullscreenStep() const { return fullscreenStep_; }

  // Where submitted command buffers wait for their replay; every immediate operation below settles
  // it first.
  SubmitQueue& submits() { return submits_; }

  // The instance lock: the device's recursive GL lock, held around every use of the context.
  void lock() { device_->lock(); }
  void unlock() { device_->unlock(); }

  gpu::BlendState* createBlendState(const gpu::BlendDesc1& desc);
  gpu::DepthStencilState* createDepthStencilState(const gpu::DepthStencilDesc& desc);
  gpu::RasterizerState* createRasterizerState(const gpu::RasterizerDesc& desc);
  gpu::SamplerState* createSamplerState(const gpu::SamplerDesc& desc);
  gpu::Query* createQuery(const gpu::QueryDesc& desc);
  gpu::InputLayout* createInputLayout(const gpu::InputElementDesc* elements, uint32_t count, const void* vertexCode,
                                      size_t vertexCodeSize);
  gpu::ShaderResourceView* createShaderResourceView(gpu::Resource* resource, const gpu::ShaderResourceViewDesc& desc);
  gpu::UnorderedAccessView* createUnorderedAccessView(gpu::Resource* resource,
                                                      const gpu::UnorderedAccessViewDesc& desc);
  gpu::RenderTargetView* createRenderTargetView(gpu::Resource* resource, const gpu::RenderTargetViewDesc& desc);
  gpu::DepthStencilView* createDepthStencilView(gpu::Resource* resource, const gpu::DepthStencilViewDesc& desc);
  gpu::Buffer* createBuffer(const gpu::BufferDesc& desc, const gpu::SubresourceData* initial, const char* name);
  gpu::Texture* createTexture(const NativeTextureArgs& args, const gpu::SubresourceData* initial);
  gpu::Shader* createShader(gpu::ShaderStage stage, const void* code, size_t size, const char* name);

  void copyResource(gpu::Resource* dst, gpu::Resource* src);
  void copySubresourceRegion(gpu::Resource* dst, uint32_t dstSubresource, uint32_t x, uint32_t y, uint32_t z,
                             gpu::Resource* src, uint32_t srcSubresource, const gpu::Box* box);
  void updateSubresource(gpu::Resource* dst, uint32_t subresource, const gpu::Box* box, const void* data,
                         uint32_t rowPitch, uint32_t depthPitch);
  gpu::Result map(gpu::Resource* resource, uint32_t subresource, gpu::Map type, gpu::MappedSubresource* mapped);
  void unmap(gpu::Resource* resource, uint32_t subresource);
  void flush();
  // One GetData (flags 0) under the lock: kOk with the data, kFalse while it is not there yet.
  gpu::Result getQueryData(gpu::Query* query, void* data, uint32_t size);
  // The debug-group calls of the immediate context, fetched on first use and kept; null once the
  // instance is destroyed.
  gpu::DeviceContext* getAnnotation();

  gpu::Device* device() const { return device_; }
  gpu::DeviceContext* context() const { return context_; }
  gpu::SwapChain* swapChain() const { return swapChain_; }
  platform::window::Window* window() const { return window_; }
  zvkTextureData* backBuffer() const { return backBuffer_; }
  const char* adapterDescription() const { return adapterDescription_.str(); }
  uint64_t displayMemoryBytes() const { return displayMemory_; }
  uint64_t dedicatedMemoryBytes() const { return dedicatedMemory_; }
  bool hasContext1() const { return context1_; }
  bool vsync() const { return vsync_ != 0; }
  zvkFormat format() const { return format_; }
  // The last stencil reference replayed by any command buffer; draws bind pipelines with it.
  uint32_t stencilReference() const { return stencilReference_; }
  void setStencilReference(uint32_t reference) { stencilReference_ = reference; }

 private:
  platform::window::Window* window_ = nullptr;
  zuInternedString adapterDescription_;
  uint16_t width_ = 0, height_ = 0;
  zvkFormat format_ = zvkFormat::UNDEFINED;
  uint8_t vsync_ = 0;
  uint8_t debugLayer_ = 0;
  int32_t featureLevel_ = -1;
  gpu::Device* device_ = nullptr;
  gpu::DeviceContext* context_ = nullptr;
  gpu::SwapChain* swapChain_ = nullptr;
  uint64_t displayMemory_ = 0, dedicatedMemory_ = 0;
  zvkTextureData* backBuffer_ = nullptr;
  bool context1_ = false;
  uint32_t stencilReference_ = 0;
  std::atomic<gpu::DeviceContext*> annotation_{nullptr};
  SubmitQueue submits_{*this};

  void runFullscreenStep_();
  int32_t fullscreenStep_ = -1;
  gpu::ModeDesc targetMode_;
  uint32_t lastWidth_ = 0, lastHeight_ = 0;
  int32_t countdown_ = 0;
  uint32_t windowedWidth_ = 0, windowedHeight_ = 0;
};

}  // namespace zvk
