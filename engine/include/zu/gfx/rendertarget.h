#pragma once

// Rendering into textures: a group of up to eight colour attachments and a depth attachment with the
// viewport covering them, the zvk render pass built from a group, the framebuffer pairing the two,
// and the render buffer that owns its textures and caches one render pass per subresource.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/texture.h"
#include "zu/zvk/zvk.h"

class zuDevice;

constexpr uint32_t zuRenderTargetCountMax = 8;

struct zuRenderTargetViewport {
  uint32_t x = 0, y = 0, width = 1, height = 1;
  float minDepth = 0.0f, maxDepth = 1.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
};

// x, y, width, height, minDepth, maxDepth.
struct zuViewportSize {
  uint32_t x = 0, y = 0, width = 1, height = 1;
  float minDepth = 0.0f, maxDepth = 1.0f;
};

struct zuSubresource {
  uint32_t mip = 0, baseLayer = 0, layerCount = 1;
};

// How a group follows a resize of the screen.
enum zuSizeRule : uint32_t {
  zuSIZE_RULE_SCALED = 0,           // requested x scale, rounded up
  zuSIZE_RULE_FIXED = 1,            // keeps its size
  zuSIZE_RULE_POW2 = 2,             // the smallest power of two not below
  zuSIZE_RULE_POW2_HALF = 3,        // half of that
  zuSIZE_RULE_POW2_NEAREST = 4,     // the nearer of the two
};

// The size a rule gives for a requested size; `current` is the fixed rule's answer.
uint32_t zuApplySizeRule(uint32_t rule, float scale, uint32_t requested, uint32_t current);

struct zuResizeResult {
  uint32_t width, height, reserveWidth, reserveHeight;
  bool mustGrow;
};

class zuRenderTargetGroup : public zuDeviceObject {
public:
  zuRenderTargetGroup() : zuDeviceObject(KIND_RENDER_TARGET_GROUP) {}
  void releaseNative() override {}

  void initialise(uint32_t sizeRule, float scale, const zuViewportSize& viewport);
  void setColorAttachment(uint32_t index, zuTexture* texture, uint32_t loadOp, uint32_t storeOp);
  void setDepthAttachment(zuTexture* texture, uint32_t loadOp, uint32_t storeOp);

  uint32_t getWidth() const;
  uint32_t getHeight() const;
  uint32_t getViewportWidth() const { return viewport_.width; }
  uint32_t getViewportHeight() const { return viewport_.height; }
  float getViewportScaleX() const { return viewport_.scaleX; }
  float getViewportScaleY() const { return viewport_.scaleY; }
  const zuRenderTargetViewport& viewport() const { return viewport_; }
  uint32_t getFormatHash();

  zuResizeResult computeResize(uint32_t requestedWidth, uint32_t requestedHeight) const;
  void applyResize(const zuResizeResult& size);

  zuTexture* colorAttachment(uint32_t index) const { return index < zuRenderTargetCountMax ? colors_[index] : nullptr; }
  uint32_t colorLoadOp(uint32_t index) const { return colorLoadOps_[index]; }
  uint32_t colorStoreOp(uint32_t index) const { return colorStoreOps_[index]; }
  zuTexture* depthAttachment() const { return depth_; }
  uint32_t depthLoadOp() const { return depthLoadOp_; }
  uint32_t depthStoreOp() const { return depthStoreOp_; }
  uint32_t colorCount() const { return colorCount_; }
  uint32_t sizeRule() const { return sizeRule_; }

private:
  void updateScales();

  zuTexture* colors_[zuRenderTargetCountMax] = {};
  uint32_t colorLoadOps_[zuRenderTargetCountMax] = {};
  uint32_t colorStoreOps_[zuRenderTargetCountMax] = {};
  zuTexture* depth_ = nullptr;
  uint32_t depthLoadOp_ = 0, depthStoreOp_ = 0;
  uint32_t sizeRule_ = 0;
  uint32_t colorCount_ = 0;
  uint32_t formatHash_ = 0;
  bool formatHashDirty_ = true;
  float scale_ = 1.0f;
  zuRenderTargetViewport viewport_;
};

class zuRenderPass : public zuDeviceObject {
public:
  zuRenderPass() : zuDeviceObject(KIND_RENDER_PASS) {}
  ~zuRenderPass() override;
  void releaseNative() override;

  void create(zuDevice* device, zuRenderTargetGroup* group, const zuSubresource& subresource);
  // Re-makes the zvk render pass after its textures were resized; passes over borrowed textures stay.
  void rebuild(zuDevice* device);
  uint32_t getFormatHash() const { return group_ ? group_->getFormatHash() : 0; }

  zvkRenderPassData* getZvkRenderPass() const { return renderPass_; }
  zuRenderTargetGroup* renderTargetGroup() const { return group_; }
  // The mip level the pass draws into (its group's viewport is that of level 0).
  uint32_t mipLevel() const { return subresource_ ? subresource_->mip : 0; }

private:
  zuRenderTargetGroup* group_ = nullptr;
  std::unique_ptr<zuSubresource> subresource_;
  zvkRenderPassData* renderPass_ = nullptr;
};

class zuFramebuffer : public zuDeviceObject {
public:
  void releaseNative() override {}
  void set(zuDevice*, zuRenderPass* renderPass, zuRenderTargetGroup* group) {
    renderPass_ = renderPass;
    group_ = group;
  }
  void setRenderPass(zuRenderPass* renderPass) { renderPass_ = renderPass; }
  zuRenderPass* renderPass() const { return renderPass_; }
  zuRenderTargetGroup* renderTargetGroup() const { return group_; }

private:
  zuRenderTargetGroup* group_ = nullptr;
  zuRenderPass* renderPass_ = nullptr;
};

// Colour textures and a depth texture with their own group and framebuffer, and one render pass per
// subresource (the framebuffer follows the subresource last selected).
class zuRenderBuffer : public zuMemoryAllocatable<zuRenderBuffer> {
public:
  zuRenderBuffer();
  ~zuRenderBuffer();
  zuRenderBuffer(const zuRenderBuffer&) = delete;
  zuRenderBuffer& operator=(const zuRenderBuffer&) = delete;

  bool create(zuDevice* device, uint32_t colorCount, uint32_t width, uint32_t height, uint32_t reserveWidth,
              uint32_t reserveHeight, const zvkFormat* colorFormats, zuTexture* depthTexture, uint32_t baseLayer,
              uint32_t layerCount, uint32_t mipCount, uint32_t colorLoadOp, uint32_t depthLoadOp, uint32_t unused,
              uint32_t sizeRule, float scale, const char* const* names, uint32_t nameCount, bool fullUsage);
  bool setup(zuDevice* device, uint32_t width, uint32_t height, uint32_t colorCount, zuTexture* const* colorTextures,
             zuTexture* depthTexture, uint32_t baseLayer, uint32_t layerCount, uint32_t colorLoadOp,
             uint32_t depthLoadOp, uint32_t unused, uint32_t sizeRule, float scale);
  void release();
  zuRenderPass* getRenderPass(zuDevice* device, const zuSubresource& subresource);

  zuTexture* attachment(uint32_t index) const { return index < zuRenderTargetCountMax ? colors_[index].get() : nullptr; }
  zuTexture* depthTexture() const { return depth_.get(); }
  uint32_t getViewportWidth() const { return group_ ? group_->getViewportWidth() : 0; }
  uint32_t getViewportHeight() const { return group_ ? group_->getViewportHeight() : 0; }
  zuRenderTargetGroup* renderTargetGroup() const { return group_.get(); }
  zuFramebuffer* framebuffer() const { return framebuffer_.get(); }
  zuRenderPass* currentRenderPass() const { return currentRenderPass_; }
  size_t cachedRenderPassCount() const { return renderPasses_.size(); }

private:
  void attach(zuDevice* device, uint32_t colorCount, uint32_t width, uint32_t height, zuTexture* depthTexture,
              uint32_t baseLayer, uint32_t layerCount, uint32_t colorLoadOp, uint32_t depthLoadOp, uint32_t sizeRule,
              float scale);
  void clearCache();

  zuRenderPass* currentRenderPass_ = nullptr;
  zuDeviceObjectOwner<zuFramebuffer> framebuffer_;
  zuDeviceObjectOwner<zuRenderTargetGroup> group_;
  zuGrab<zuTexture> colors_[zuRenderTargetCountMax];
  zuGrab<zuTexture> depth_;
  zuViewportSize size_;
  std::unordered_map<uint32_t, zuDeviceObjectOwner<zuRenderPass>> renderPasses_;
};
