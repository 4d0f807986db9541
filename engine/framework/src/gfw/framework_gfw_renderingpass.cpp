/*
 * Keeps the textures a frame is rendered into, clears them in draw(), and copies the colour output
 * to the back buffer, to a texture handed in by the caller or to an image file. The shown copy
 * routes all end in copyInto(), which draws the output with a pipeline cached per render pass
 * format. Those pipelines hold the output texture, so they have to be dropped whenever it is made
 * again. Drawing and direct copies do nothing unless the device's back buffer context is
 * recording. A small table of views, addressed by id with 0 for the main one, carries sizes and
 * flags beside this.
 */
#include "zu/gfw/renderingpass.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/shaderlibrary.h"

namespace zu::gfw {

namespace {

const zvkTextureSubresourceRange kAll{0, 1, 0, 1};

}  // namespace

// The copy as the texture-saving service drives it: the output over the whole framebuffer.
class zuPBRRenderingPass::CopyTask final : public zuTextureCopyTask {
public:
  explicit CopyTask(zuPBRRenderingPass* pass) : pass_(pass) {}
  // The source is ignored because copyInto() always reads the pass's own output.
  void setSource(zuTexture*) override {}
  void setVariant(uint32_t) override {}
  // Decides whether copyInto() begins and ends the render pass itself; with false, the caller must
  // already be inside one.
  void setOwnRenderPass(bool own) override { own_ = own; }
  void render(zuContext* context, zuFramebuffer* target) override {
    zuRenderTargetGroup* group = target ? target->renderTargetGroup() : nullptr;
    zuTexture* colour = group ? group->colorAttachment(0) : nullptr;
    if (!colour) return;
    // The viewport takes the attachment's size, not the pass's, so the copy covers the destination
    // even when the two differ.
    pass_->copyInto(context, target, {0, 0, colour->getWidth(), colour->getHeight(), 0.0f, 1.0f}, own_);
  }

private:
  zuPBRRenderingPass* pass_;
  bool own_ = true;
};

zuPBRRenderingPass::zuPBRRenderingPass() = default;

zuPBRRenderingPass::~zuPBRRenderingPass() { terminate(); }

bool zuPBRRenderingPass::initialize(zuDevice* device, int32_t, int32_t, float, int32_t width, int32_t height) {
  // Starting from terminate() lets the pass be initialized again; it also forgets all views and
  // cached targets, so ids handed out earlier are no longer valid.
  terminate();
  device_ = device;
  // A zero or negative size becomes 1, which keeps the cast to unsigned from turning -1 into
  // 4294967295. The sizes are kept even when there is no device.
  width_ = uint32_t(std::max(width, 1));
  height_ = uint32_t(std::max(height, 1));
  mainSize_[0] = width_;
  mainSize_[1] = height_;
  if (!device_) return false;

  const char* name = "zuPBRRenderingPass.copy";
  zuMemoryBuffer::Handle vs = findShaderBinary("res://shaders/fullscreen.vso");
  zuMemoryBuffer::Handle ps = findShaderBinary("res://shaders/copy.pso");
  if (vs) vertexShader_.reset(device_->createVertexShader(vs->data(), uint32_t(vs->size()), name));
  if (ps) pixelShader_.reset(device_->createPixelShader(ps->data(), uint32_t(ps->size()), false, name));
  sampler_.reset(device_->createSampler(
      {zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE, zvkCompareOp::NEVER}));
  zuBlendDesc blend{};
  blend.renderTarget[0] = {false, 1, 0, uint32_t(zvkBlendOp::ADD), 1, 0, uint32_t(zvkBlendOp::ADD), 0xF};
  blend_.reset(device_->createBlendState(blend));
  zuRasterizerDesc raster{};
  raster.fillMode = 1;
  raster.cullMode = uint32_t(zvkCullMode::NONE);
  raster.depthClipEnable = true;
  rasterizer_.reset(device_->createRasterizerState(raster));
  zuDepthStencilDesc depth{};
  // The copy has to reach each pixel whatever depth the destination holds, so the comparison
  // always passes.
  depth.depthFunc = uint32_t(zvkCompareOp::ALWAYS);
  depthStencil_.reset(device_->createDepthStencilState(depth));
  // makeTargets() comes first, so the textures exist even when a shader is missing; the pass can
  // then still clear, while copyInto() returns early.
  return makeTargets() && vertexShader_ && pixelShader_;
}

// Runs from both the destructor and initialize(), and may be repeated. Pipelines go before the
// states, shaders and output they were built from, and device_ is cleared last. View ids start
// again from 1.
void zuPBRRenderingPass::terminate() {
  lights_.clear();
  shadowSplitCount_ = 0;
  textureTargets_.clear();
  pipelines_.clear();
  releaseTargets();
  depthStencil_.reset();
  rasterizer_.reset();
  blend_.reset();
  sampler_.reset();
  pixelShader_.reset();
  vertexShader_.reset();
  views_.clear();
  nextViewId_ = 1;
  currentView_ = 0;
  device_ = nullptr;
}

// Makes the four textures at width_ by height_, which the caller must have set along with device_.
// The depth texture is bound for depth-stencil use alone, so shaders cannot sample it.
bool zuPBRRenderingPass::makeTargets() {
  auto make = [this](zvkFormat format, uint32_t bind, const char* name) {
    const zuTexture2DDesc desc{width_, height_, 1, 1, format, zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                               bind, 0, 0, name};
    return device_->createTexture2D(desc, nullptr);
  };
  const uint32_t colour = zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET;
  output_ = make(zvkFormat::R8G8B8A8_UNORM, colour, "zuPBRRenderingPass.output");
  target0_ = make(zvkFormat::R8G8B8A8_UNORM, colour, "zuPBRRenderingPass.target0");
  depth_ = make(zvkFormat::D24_UNORM_S8_UINT, zuBindFlags::DEPTH_STENCIL, "zuPBRRenderingPass.depth");
  objectIds_ = make(zvkFormat::R32_UINT, colour, "zuPBRRenderingPass.objectId");
  return output_ && target0_ && depth_ && objectIds_;
}

void zuPBRRenderingPass::releaseTargets() {
  output_ = nullptr;
  target0_ = nullptr;
  depth_ = nullptr;
  objectIds_ = nullptr;
}

void zuPBRRenderingPass::resize(uint32_t width, uint32_t height, int32_t, uint64_t) {
  // A zero size, such as a minimized window may report, leaves the present targets and sizes
  // alone. Views keep the size they were given: one made at 1280x720 still has it after a resize
  // to 1920x1080.
  if (!device_ || width == 0 || height == 0) return;
  pipelines_.clear();   // they sample the output being re-made
  releaseTargets();
  width_ = width;
  height_ = height;
  mainSize_[0] = width;
  mainSize_[1] = height;
  makeTargets();
}

zuContext* zuPBRRenderingPass::recordingContext() const {
  zuContext* context = device_ ? device_->getBackBufferContext() : nullptr;
  return context && context->work(context->currentIndex()).recording ? context : nullptr;
}

void zuPBRRenderingPass::draw(zuDevice*, zuJobGroup*) {
  // Runs before the context check, so the set-up is ended even in a frame that records nothing.
  endFrameSetUp();
  zuContext* context = recordingContext();
  if (!context) return;
  zvkClearValue value{};
  value.color[3] = 1.0f;
  if (output_) context->clearTexture(output_.get(), value, kAll);
  // The output is cleared to opaque black; alpha returns to 0 here so that target0_ and the object
  // ids are cleared to zero.
  value.color[3] = 0.0f;
  if (target0_) context->clearTexture(target0_.get(), value, kAll);
  if (objectIds_) context->clearTexture(objectIds_.get(), value, kAll);
  zvkClearValue depth{};
  depth.depthStencil.depth = 1.0f;
  if (depth_) context->clearTexture(depth_.get(), depth, kAll);
}

// ---- views -----------------------------------------------------------------------------------------

uint32_t zuPBRRenderingPass::createView(uint8_t flag0, uint8_t flag1) {
  // The id comes from a counter and is not the slot number. With views 1, 2 and 3, releasing 2
  // frees its slot, and the next view takes that slot with id 4, so an old id does not come to
  // mean a new view.
  View view;
  view.id = nextViewId_++;
  view.flags[0] = flag0;
  view.flags[1] = flag1;
  view.width = width_;
  view.height = height_;
  for (View& entry : views_) {
    if (entry.id == 0) {
      entry = view;
      return view.id;
    }
  }
  views_.push_back(view);
  return view.id;
}

bool zuPBRRenderingPass::releaseView(uint32_t id) {
  for (View& entry : views_) {
    // An id of 0 marks a free slot, so without this test releasing 0 could match one and report
    // success. Releasing the current view falls back to the main one.
    if (id != 0 && entry.id == id) {
      if (currentView_ == id) currentView_ = 0;
      entry = View{};
      return true;
    }
  }
  zuLogError("<DEBUG_ASSERT> found");
  return false;
}

// The argument is compared with view ids, not table positions. An unknown id returns false and
// leaves the current view as it was.
bool zuPBRRenderingPass::makeViewCurrent(uint32_t index) {
  if (index == 0) {
    currentView_ = 0;
    return true;
  }
  for (const View& entry : views_) {
    if (entry.id == index) {
      currentView_ = index;
      return true;
    }
  }
  return false;
}

void zuPBRRenderingPass::setViewSize(uint32_t width, uint32_t height) {
  // Records the numbers for the main view or the current one; no texture is made again, and width_
  // and height_ stay as they are.
  if (currentView_ == 0) {
    mainSize_[0] = width;
    mainSize_[1] = height;
    return;
  }
  for (View& entry : views_) {
    if (entry.id == currentView_) {
      entry.width = width;
      entry.height = height;
    }
  }
}

// ---- copies ----------------------------------------------------------------------------------------

void zuPBRRenderingPass::copyInto(zuContext* context, zuFramebuffer* target, const zvkViewport& viewport,
                                  bool ownRenderPass) {
  if (!context || !target || !target->renderPass() || !output_ || !vertexShader_ || !pixelShader_) return;
  zuRenderPass* renderPass = target->renderPass();
  // Render passes with the same format hash share a pipeline. The lookup adds an empty entry, so
  // if creation fails the next copy to that format tries again.
  zuDeviceObjectOwner<zuPipeline>& pipeline = pipelines_[renderPass->getFormatHash()];
  if (!pipeline) {
    zuPipelineCreateInfo info;
    info.setRenderPass(renderPass);
    info.setDepthStencilState(depthStencil_.get(), 0);
    info.setRasterizerState(rasterizer_.get());
    info.setBlendState(blend_.get());
    info.setVertexShader(vertexShader_.get());
    info.setPixelShader(pixelShader_.get());
    info.setPrimitiveTopology(4);
    info.setPixelTexture(8, output_.get(), pixelShader_->findSamplerSlot(8));   // copy.pso's source
    info.setPixelSampler(0, sampler_.get());
    pipeline.reset(device_->createGraphicsPipeline(info));
    if (!pipeline) return;
  }
  if (ownRenderPass) context->beginRenderPass(renderPass, 0, nullptr, false);
  context->setViewport(viewport);
  // The scissor matches the viewport, confining the copy to the requested rectangle.
  const zvkRect2D scissor{viewport.x, viewport.y, viewport.width, viewport.height};
  context->setScissors(1, &scissor);
  context->bindPipeline(pipeline.get());
  context->draw(3, 0);
  if (ownRenderPass) context->endRenderPass();
}

void zuPBRRenderingPass::copyToBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height) {
  zuContext* context = recordingContext();
  if (!context) return;
  // Checked while still signed, since a negative size would turn into a huge unsigned one below.
  if (width <= 0 || height <= 0) return;
  copyInto(context, device_->getBackBufferFramebuffer(), {x, y, uint32_t(width), uint32_t(height), 0.0f, 1.0f}, true);
}

void zuPBRRenderingPass::copyToBackBuffer() {
  zuTexture* back = device_ ? device_->getBackBufferTexture() : nullptr;
  if (!back) return;
  copyToBackBuffer(0, 0, int32_t(back->getWidth()), int32_t(back->getHeight()));
}

zuPBRRenderingPass::TextureTarget* zuPBRRenderingPass::targetFor(zvkTextureData* texture) {
  // The cache is keyed by address, and an address can be reused once its texture is gone, so the
  // serial tells the two apart. If an entry holds serial 7 and the texture now there has serial
  // 12, the entry is rebuilt; serial 0 yields no target.
  const uint64_t serial = zvkFindLiveTextureSerial(uint64_t(reinterpret_cast<uintptr_t>(texture)));
  if (!serial) return nullptr;
  TextureTarget& target = textureTargets_[texture];
  if (target.serial == serial && target.framebuffer) return &target;
  target = TextureTarget{};
  target.serial = serial;
  target.texture = zuGrab<zuTexture>(new zuTexture);
  target.texture->createFromZvkTexture(device_, texture, true, false, "zuPBRRenderingPass.copyTarget");
  const uint32_t w = target.texture->getWidth(), h = target.texture->getHeight();
  target.group.reset(device_->createRenderTargetGroup(zuSIZE_RULE_FIXED, 1.0f, {0, 0, w, h, 0.0f, 1.0f}));
  target.group->setColorAttachment(0, target.texture.get(), 0, 0);
  target.pass.reset(device_->createRenderPass(target.group.get(), {0, 0, 1}));
  target.framebuffer.reset(device_->createFramebuffer(target.pass.get(), target.group.get()));
  return &target;
}

void zuPBRRenderingPass::copyToTexture(zvkTextureData* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t, int32_t) {
  if (!texture) {
    zuLogError("<DEBUG_ASSERT> texture");
    return;
  }
  if (!output_) {
    zuLogError("<DEBUG_ASSERT> tmpMainBuffer_");
    return;
  }
  zuContext* context = recordingContext();
  // Outside recording no target is looked up or built, and the copy is dropped silently.
  TextureTarget* target = context ? targetFor(texture) : nullptr;
  if (!target || width <= 0 || height <= 0) return;
  copyInto(context, target->framebuffer.get(), {x, y, uint32_t(width), uint32_t(height), 0.0f, 1.0f}, true);
}

void zuPBRRenderingPass::copyToTexture(zvkTextureData* texture, uint8_t, int32_t) {
  if (!texture) {
    zuLogError("<DEBUG_ASSERT> texture");
    return;
  }
  const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
  if (!desc) return;
  // Covers the whole destination by taking its size from the texture's description.
  copyToTexture(texture, 0, 0, int32_t(desc->extent.width), int32_t(desc->extent.height), 0, 0);
}

bool zuPBRRenderingPass::saveScreenShot(const char* path) {
  if (!output_) {
    zuLogError("<DEBUG_ASSERT> tmpMainBuffer_");
    return false;
  }
  // The task lives on the stack and points back to this pass, so it is valid only during this
  // call.
  CopyTask task(this);
  const uint32_t size[2] = {width_, height_};
  return saveTextureCopyToFile(device_, output_.get(), path, size, &task);
}

// ---- statistics ------------------------------------------------------------------------------------

void zuPBRRenderingPass::resetDrawCounters() {
  for (uint32_t& counter : drawCounters_) counter = 0;
}

// The nine draw counters, then the two pool counts of the layer below (none here).
void zuPBRRenderingPass::getStatistics(uint32_t out[kStatisticsCount]) const {
  // Entries past the draw counters are written as 0, so the caller's array is filled completely.
  for (uint32_t i = 0; i < kStatisticsCount; ++i) out[i] = i < kDrawCounterCount ? drawCounters_[i] : 0;
}

void zuPBRRenderingPass::getPoolFigures(int32_t* a, int32_t* b, uint32_t* c) const {
  if (a) *a = 0;
  if (b) *b = 0;
  if (c) *c = 0;
}

// ---- lights and shadow cascades -------------------------------------------------------------------

void zuPBRRenderingPass::keepShadowCascades(uint32_t count, const float (*viewProjections)[16]) {
  // A null array keeps no cascades, and a count above the limit is cut to it. The matrices are
  // copied, 16 floats each, so the caller's array need not outlive the call; they stay until the
  // next call or terminate().
  shadowSplitCount_ = viewProjections ? std::min(count, zuPassLightLists::kMaxShadowCascades) : 0;
  for (uint32_t i = 0; i < shadowSplitCount_; ++i) std::copy(viewProjections[i], viewProjections[i] + 16, shadowCascades_[i]);
}

const float* zuPBRRenderingPass::shadowCascade(uint32_t index) const {
  if (index >= shadowSplitCount_) {
    zuLogError("<DEBUG_ASSERT> index < shadowSplitCount_");
    return nullptr;
  }
  // Points into the pass's own storage, which the next keepShadowCascades() may overwrite.
  return shadowCascades_[index];
}

}  // namespace zu::gfw
