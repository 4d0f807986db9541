#pragma once

// The GPU-layer half of a zvk texture: the resource, its views and its region transfers.

#include <cstdint>
#include <vector>

#include "zu/foundation/array.h"
#include "engine/zvk/src/dx11/zvk_dx11_instancedx11.h"
#include "zu/zvk/zvk.h"

namespace zvk {

class TextureDX11 {
 public:
  TextureDX11();
  TextureDX11(const TextureDX11&) = delete;
  TextureDX11& operator=(const TextureDX11&) = delete;
  ~TextureDX11() { release(); }

  // Builds the resource and its views from a checked record whose mipLevels is resolved.
  zvkStatus create(InstanceDX11& instance, const zvkCreateTextureArgs& args, const char* name,
                   int32_t swapchainIndex);
  // Releases the resource and every view.
  void release();

  // The cached view of a range (clamped to the texture), made on first use; null when the format
  // has no shader-resource form.
  platform::gpu::ShaderResourceView* getShaderResourceView(InstanceDX11& instance,
                                                           const zvkTextureSubresourceRange& range);
  platform::gpu::UnorderedAccessView* unorderedAccessView(uint32_t level) const;
  platform::gpu::RenderTargetView* renderTargetView(uint32_t level) const;
  platform::gpu::DepthStencilView* depthStencilView(uint32_t level) const;
  size_t shaderResourceViewCount() const { return srvs_.size(); }

  // Region transfers without the region checks (the entries make them).
  zvkStatus update(InstanceDX11& instance, const zvkTextureSubresource& sub, const zvkOffset3D& offset,
                   const zvkExtent3D& extent, const void* data);
  zvkStatus read(InstanceDX11& instance, const zvkTextureSubresource& sub, const zvkOffset3D& offset,
                 const zvkExtent3D& extent, void* data);

  const zvkTextureDesc& desc() const { return desc_; }
  platform::gpu::Texture* resource() const { return resource_; }
  bool isSwapchain() const { return swapchain_ != 0; }

 private:
  struct SrvEntry {
    platform::gpu::ShaderResourceView* view;
    // The clamped range in full; a packed key of narrow fields would let distinct ranges collide.
    zvkTextureSubresourceRange range;
  };
  platform::gpu::ShaderResourceView* makeShaderResourceView(InstanceDX11& instance,
                                                            const zvkTextureSubresourceRange& range);

  zvkTextureDesc desc_;
  uint8_t swapchain_ = 0;
  platform::gpu::Texture* resource_ = nullptr;
  zuArray<SrvEntry, 1> srvs_;
  std::vector<platform::gpu::UnorderedAccessView*> uavs_;
  std::vector<platform::gpu::RenderTargetView*> rtvs_;
  std::vector<platform::gpu::DepthStencilView*> dsvs_;
};

// The texture's description in GPU-layer terms; `verbose` writes why a usage cannot be had.
zvkStatus zvkTranslateTextureDesc(const zvkTextureDesc& desc, bool verbose, NativeTextureArgs& out);
// Whether the device can make a texture of `args` (the size limits included).
bool zvkTextureSupported(InstanceDX11& instance, const zvkTextureDesc& desc, const NativeTextureArgs& args);

}  // namespace zvk
