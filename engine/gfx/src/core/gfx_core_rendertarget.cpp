/*
 * Works out render-target sizes and manages the objects needed to draw into them. A size rule
 * turns a requested size into a used size, that is rounded up to a power of two as the reserve,
 * and the viewport scale relates the two, so smaller resizes can reuse existing textures. The
 * render buffer ties this together: it fills a target group with attachments, takes a render pass
 * from a cache keyed by subresource, and builds the framebuffer last, from that pass and the
 * group.
 */
#include "zu/gfx/rendertarget.h"

#include <algorithm>
#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"

namespace {

constexpr uint32_t kLargestPowerOfTwo = 32768;

// The smallest power of two not below `c` (c at most 32768).
uint32_t powerOfTwoAbove(float c) {
  // Starting at 1 means that zero and negative sizes give 1; 600 gives 1024, and exactly 512 stays
  // 512. Callers deal with larger values themselves, since the loop stops at 32768 even when that
  // is below c.
  uint32_t p = 1;
  while (float(p) < c && p < kLargestPowerOfTwo) p <<= 1;
  return p;
}

}  // namespace

// Handles one axis at a time. With requested 1400 and scale 0.5, c is 700: SCALED gives 700, POW2
// 1024, and both POW2_HALF and POW2_NEAREST 512. FIXED ignores the request and returns current; an
// unknown rule logs and acts like SCALED.
uint32_t zuApplySizeRule(uint32_t rule, float scale, uint32_t requested, uint32_t current) {
  const float c = float(requested) * scale;
  // Rounds up, so 1001 at scale 0.5 gives 501. The test for zero or less comes first because
  // converting a float of -1 or below to an unsigned type is undefined.
  const auto scaled = [c] { return c <= 0.0f ? 0u : uint32_t(std::ceil(c)); };
  switch (rule) {
    case zuSIZE_RULE_SCALED:
      return scaled();
    case zuSIZE_RULE_FIXED:
      return current;
    case zuSIZE_RULE_POW2:
    case zuSIZE_RULE_POW2_HALF:
    case zuSIZE_RULE_POW2_NEAREST: {
      // Past the limit there is no power of two to offer, so the plain rounded-up size is returned
      // after logging.
      if (c > float(kLargestPowerOfTwo)) {
        zuLogError("<DEBUG_ASSERT> false");
        return scaled();
      }
      const uint32_t p = powerOfTwoAbove(c);
      if (rule == zuSIZE_RULE_POW2) return p;
      // Halves even an exact power: 1024 gives 512. With c of 1 or less, p is 1 and the result is
      // 0.
      if (rule == zuSIZE_RULE_POW2_HALF) return p / 2;
      // A tie goes to the smaller power: 768 is 256 away from both 512 and 1024 and gives 512.
      return (c - float(p / 2) <= float(p) - c) ? p / 2 : p;
    }
    default:
      zuLogError("<DEBUG_ASSERT> false");
      return scaled();
  }
}

// ---- Render-target group -------------------------------------------------------------------------

void zuRenderTargetGroup::initialise(uint32_t sizeRule, float scale, const zuViewportSize& viewport) {
  sizeRule_ = sizeRule;
  scale_ = scale;
  for (uint32_t i = 0; i < zuRenderTargetCountMax; ++i) {
    colors_[i] = nullptr;
    colorLoadOps_[i] = colorStoreOps_[i] = 0;
  }
  colorCount_ = 0;
  depthLoadOp_ = depthStoreOp_ = 0;
  formatHashDirty_ = true;
  viewport_.x = viewport.x;
  viewport_.y = viewport.y;
  viewport_.width = viewport.width;
  viewport_.height = viewport.height;
  viewport_.minDepth = viewport.minDepth;
  viewport_.maxDepth = viewport.maxDepth;
  // Has to follow the viewport copy, as the scales are computed from its width and height.
  updateScales();
}

void zuRenderTargetGroup::setColorAttachment(uint32_t index, zuTexture* texture, uint32_t loadOp, uint32_t storeOp) {
  // An index out of range is dropped before it can write past the fixed-size arrays.
  if (!zuDEBUG_ASSERT(index < zuRenderTargetCountMax)) return;
  colors_[index] = texture;
  colorLoadOps_[index] = loadOp;
  colorStoreOps_[index] = storeOp;
  // Recounted from scratch, because clearing the last slot must lower the count. It is the highest
  // used index plus one and may span gaps: slots 0 and 2 give 3, and zuRenderPass::create() then
  // passes a null texture for slot 1.
  colorCount_ = 0;
  for (uint32_t i = 0; i < zuRenderTargetCountMax; ++i)
    if (colors_[i]) colorCount_ = i + 1;
  // Slot 0 decides the size of the group, so a new texture there changes the scales.
  updateScales();
  formatHashDirty_ = true;
}

void zuRenderTargetGroup::setDepthAttachment(zuTexture* texture, uint32_t loadOp, uint32_t storeOp) {
  depth_ = texture;
  depthLoadOp_ = loadOp;
  depthStoreOp_ = storeOp;
}

// Colour slot 0 speaks for the whole group; depth is asked only when that slot is empty, and 0
// means that neither is set. getHeight() follows the same order.
uint32_t zuRenderTargetGroup::getWidth() const {
  if (colors_[0]) return colors_[0]->getWidth();
  return depth_ ? depth_->getWidth() : 0;
}

uint32_t zuRenderTargetGroup::getHeight() const {
  if (colors_[0]) return colors_[0]->getHeight();
  return depth_ ? depth_->getHeight() : 0;
}

// The scale is the share of the texture that the viewport covers: 960 over 1024 gives 0.9375.
// Raising the divisor to at least 1 avoids a division by zero when nothing is attached.
void zuRenderTargetGroup::updateScales() {
  viewport_.scaleX = float(viewport_.width) / float(std::max(getWidth(), 1u));
  viewport_.scaleY = float(viewport_.height) / float(std::max(getHeight(), 1u));
}

uint32_t zuRenderTargetGroup::getFormatHash() {
  if (formatHashDirty_) {
    // An empty slot is written as -1, so a format in slot 0 and the same format in slot 1 hash
    // differently. Depth always takes the last element.
    int32_t formats[zuRenderTargetCountMax + 1];
    for (uint32_t i = 0; i < zuRenderTargetCountMax; ++i)
      formats[i] = colors_[i] ? int32_t(colors_[i]->getFormat()) : -1;
    formats[zuRenderTargetCountMax] = depth_ ? int32_t(depth_->getFormat()) : -1;
    formatHash_ = zuCrc32(formats, sizeof(formats), 0);
    formatHashDirty_ = false;
  }
  return formatHash_;
}

// Changes nothing itself; call it before applyResize(), since it compares with the current
// viewport. With 1024x1024 textures and a SCALED rule at scale 1, a request for 1200x700 reserves
// 2048x1024 and sets mustGrow, while 500x300 does not.
zuResizeResult zuRenderTargetGroup::computeResize(uint32_t requestedWidth, uint32_t requestedHeight) const {
  zuResizeResult r{};
  r.width = zuApplySizeRule(sizeRule_, scale_, requestedWidth, viewport_.width);
  r.height = zuApplySizeRule(sizeRule_, scale_, requestedHeight, viewport_.height);
  const auto reserve = [](uint32_t size) {
    if (size > kLargestPowerOfTwo) {
      zuLogError("<DEBUG_ASSERT> false");
      return size;
    }
    return powerOfTwoAbove(float(size));
  };
  r.reserveWidth = reserve(r.width);
  r.reserveHeight = reserve(r.height);
  // With the size unchanged there is nothing to grow, and the reserve fields keep their plain
  // rounded values without being raised to the texture size.
  if (r.width == viewport_.width && r.height == viewport_.height) {
    r.mustGrow = false;
    return r;
  }
  const uint32_t tw = getWidth(), th = getHeight();
  r.mustGrow = tw < r.reserveWidth || th < r.reserveHeight;
  // The reserve never drops below the present texture: 500 rounds to 512, but a 1024 texture is
  // kept and reported as 1024, so the scale is taken against its real size.
  r.reserveWidth = std::max(tw, r.reserveWidth);
  r.reserveHeight = std::max(th, r.reserveHeight);
  if (r.width == 0) zuLogError("<DEBUG_ASSERT> *outWidth > 0");
  if (r.height == 0) zuLogError("<DEBUG_ASSERT> *outHeight > 0");
  if (r.reserveWidth == 0) zuLogError("<DEBUG_ASSERT> *outReserveWidth > 0");
  if (r.reserveHeight == 0) zuLogError("<DEBUG_ASSERT> *outReserveHeight > 0");
  return r;
}

// Takes the scales from the reserve in the result, not from the current attachments: width 500 in
// a reserve of 1024 gives about 0.488.
void zuRenderTargetGroup::applyResize(const zuResizeResult& size) {
  viewport_.width = size.width;
  viewport_.height = size.height;
  viewport_.scaleX = float(size.width) / float(std::max(size.reserveWidth, 1u));
  viewport_.scaleY = float(size.height) / float(std::max(size.reserveHeight, 1u));
}

// ---- Render pass -----------------------------------------------------------------------------------

zuRenderPass::~zuRenderPass() = default;

// Clearing the pointer makes a repeated call do nothing and lets create() pass its check for an
// empty renderPass_.
void zuRenderPass::releaseNative() {
  if (renderPass_) zvkDestroyRenderPass(renderPass_);
  renderPass_ = nullptr;
}

void zuRenderPass::create(zuDevice* device, zuRenderTargetGroup* group, const zuSubresource& subresource) {
  if (!zuDEBUG_ASSERT(!renderPass_)) releaseNative();
  group_ = group;
  // Stored on the first call and then kept. rebuild() passes *subresource_ back in by reference,
  // so replacing the object here would leave that reference dangling while the attachments are
  // built.
  if (!subresource_) subresource_ = std::make_unique<zuSubresource>(subresource);
  // Without a group no native pass is made and renderPass_ stays null.
  if (!group) return;
  const auto attachment = [&subresource](zuTexture* texture, uint32_t loadOp, uint32_t storeOp) {
    return zvkRenderPassAttachment{texture ? texture->getZvkTexture() : nullptr, subresource.mip,
                                   subresource.baseLayer, subresource.layerCount, loadOp, storeOp};
  };
  zvkCreateRenderPassArgs args;
  args.colorAttachmentCount = group->colorCount();
  for (uint32_t i = 0; i < group->colorCount(); ++i)
    args.colorAttachments[i] = attachment(group->colorAttachment(i), group->colorLoadOp(i), group->colorStoreOp(i));
  args.depthAttachment = group->depthAttachment()
                             ? attachment(group->depthAttachment(), group->depthLoadOp(), group->depthStoreOp())
                             : zvkRenderPassAttachment{nullptr, 0, 0, 0, 0, 0};
  zvkCreateRenderPass(device->getZvkInstance(), &args, &renderPass_);
}

void zuRenderPass::rebuild(zuDevice* device) {
  // A missing native pass is logged but still rebuilt; a missing group or subresource ends the
  // call, because both are needed to create the pass again.
  if (!(renderPass_ && group_ && subresource_.get())) {
    zuLogError("<DEBUG_ASSERT> renderPass_ && renderTargetGroup_ && subresource_.get()");
    if (!group_ || !subresource_) return;
  }
  // A single colour texture that reports isRef() is enough to skip the rebuild. The test comes
  // before releaseNative(), so the existing pass survives this exit.
  for (uint32_t i = 0; i < group_->colorCount(); ++i)
    if (zuTexture* texture = group_->colorAttachment(i); texture && texture->isRef()) return;
  releaseNative();
  create(device, group_, *subresource_);
}

// ---- Render buffer ---------------------------------------------------------------------------------

zuRenderBuffer::zuRenderBuffer() { renderPasses_.reserve(8); }

zuRenderBuffer::~zuRenderBuffer() {
  clearCache();
  depth_.reset();
  for (auto& color : colors_) color.reset();
  group_.reset();
  framebuffer_.reset();
}

// currentRenderPass_ points at a pass owned by the map, so it has to be cleared together with the
// entries.
void zuRenderBuffer::clearCache() {
  renderPasses_.clear();
  renderPasses_.rehash(8);
  currentRenderPass_ = nullptr;
}

void zuRenderBuffer::release() {
  clearCache();
  framebuffer_.reset();
  group_.reset();
  for (auto& color : colors_) color.reset();
}

// Textures are allocated at the reserve size while width and height only set the viewport, for
// example 1000x600 inside 1024x1024. colorFormats needs an entry for each colour target; names may
// be shorter, and the remaining textures get a null name.
bool zuRenderBuffer::create(zuDevice* device, uint32_t colorCount, uint32_t width, uint32_t height,
                            uint32_t reserveWidth, uint32_t reserveHeight, const zvkFormat* colorFormats,
                            zuTexture* depthTexture, uint32_t baseLayer, uint32_t layerCount, uint32_t mipCount,
                            uint32_t colorLoadOp, uint32_t depthLoadOp, uint32_t, uint32_t sizeRule, float scale,
                            const char* const* names, uint32_t nameCount, bool fullUsage) {
  zuDEBUG_ASSERT(width <= reserveWidth && height <= reserveHeight && "実装バグ");
  release();
  size_.width = width;
  size_.height = height;
  colorCount = std::min(colorCount, zuRenderTargetCountMax);
  for (uint32_t i = 0; i < colorCount; ++i) {
    const zuTexture2DDesc desc{reserveWidth, reserveHeight, mipCount, layerCount, colorFormats[i],
                               zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                               fullUsage ? 168u : 40u, 0, 0, i < nameCount ? names[i] : nullptr};
    colors_[i] = device->createTexture2D(desc, nullptr);
  }
  attach(device, colorCount, width, height, depthTexture, baseLayer, layerCount, colorLoadOp, depthLoadOp, sizeRule,
         scale);
  return true;
}

// Follows the same path as create(), but with textures supplied by the caller. Extra colour
// targets beyond zuRenderTargetCountMax are silently left out.
bool zuRenderBuffer::setup(zuDevice* device, uint32_t width, uint32_t height, uint32_t colorCount,
                           zuTexture* const* colorTextures, zuTexture* depthTexture, uint32_t baseLayer,
                           uint32_t layerCount, uint32_t colorLoadOp, uint32_t depthLoadOp, uint32_t, uint32_t sizeRule,
                           float scale) {
  release();
  colorCount = std::min(colorCount, zuRenderTargetCountMax);
  for (uint32_t i = 0; i < colorCount; ++i) colors_[i] = colorTextures[i];
  attach(device, colorCount, width, height, depthTexture, baseLayer, layerCount, colorLoadOp, depthLoadOp, sizeRule,
         scale);
  return true;
}

// Both callers run release() first, so the pass cache and framebuffer_ are empty on entry.
void zuRenderBuffer::attach(zuDevice* device, uint32_t colorCount, uint32_t width, uint32_t height,
                            zuTexture* depthTexture, uint32_t baseLayer, uint32_t layerCount, uint32_t colorLoadOp,
                            uint32_t depthLoadOp, uint32_t sizeRule, float scale) {
  group_.reset(device->createRenderTargetGroup(sizeRule, scale, {0, 0, width, height, 0.0f, 1.0f}));
  for (uint32_t i = 0; i < colorCount; ++i) group_->setColorAttachment(i, colors_[i].get(), colorLoadOp, 0);
  if (depthTexture) {
    if (depthTexture != depth_.get()) depth_.reset(depthTexture);
    group_->setDepthAttachment(depthTexture, depthLoadOp, 0);
  }
  // Has to run before createFramebuffer(), because it sets the currentRenderPass_ that the
  // framebuffer is built with.
  getRenderPass(device, {0, baseLayer, layerCount});
  framebuffer_.reset(device->createFramebuffer(currentRenderPass_, group_.get()));
}

zuRenderPass* zuRenderBuffer::getRenderPass(zuDevice* device, const zuSubresource& subresource) {
  // Packs the three values into one number: mip 0, base layer 2 and layer count 1 give 0 + 512 +
  // 65536 = 66048. Keys stay distinct as long as mip and base layer are below 256.
  const uint32_t key = subresource.mip + subresource.baseLayer * 256 + subresource.layerCount * 65536;
  if (auto it = renderPasses_.find(key); it != renderPasses_.end()) {
    currentRenderPass_ = it->second.get();
    if (framebuffer_) framebuffer_->setRenderPass(currentRenderPass_);
    return currentRenderPass_;
  }
  zuRenderPass* pass = device->createRenderPass(group_.get(), subresource);
  currentRenderPass_ = pass;
  // The map takes ownership here; the returned pointer is only borrowed and ends with
  // clearCache().
  renderPasses_.emplace(key, zuDeviceObjectOwner<zuRenderPass>(pass));
  // framebuffer_ is still empty when attach() makes the first pass; later calls switch the
  // existing framebuffer to the chosen pass.
  if (framebuffer_) framebuffer_->setRenderPass(pass);
  return pass;
}
