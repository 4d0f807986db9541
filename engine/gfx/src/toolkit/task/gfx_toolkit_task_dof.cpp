/*
 * Renders depth of field in two render passes. The first fills work_ with a full-screen focus draw
 * and then adds a grid of bokeh sprites on top; the second resolves work_ into the destination.
 * The sprite grid follows from the size and quality, and its counts travel to the shaders in
 * block_, which render uploads before drawing. src_, work_ and drawParameter_ must be set before
 * render.
 */
#include "zu/gfx/dof.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

// The holder's textures the passes read: the bokeh shape, the black placeholder, G-buffer RT3 and RT4.
constexpr int32_t kBokehShape = 7, kDofBlackTexture = 9, kObjectIds = 17, kLinearDepth = 18;
// The same slot number is used for the vertex and pixel stages, so both see one block.
constexpr int32_t kDofBlockSlot = 2;
// Vertex-stage texture slots of the sprite pass.
constexpr uint32_t kVertexObjectIds = 3, kVertexSource = 8, kVertexDepth = 9, kVertexDrawParameters = 15;
constexpr uint32_t kBokehSlot = 10;
constexpr int32_t kDofPointSampler = 3, kDofLinearSampler = 5;
constexpr int32_t kDofAdditiveBlend = 3;

}  // namespace

zuDof::zuDof() = default;

zuDof::~zuDof() { terminate(); }

bool zuDof::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // Refused while any pipeline is alive; terminate has to come first.
  if (!zuASSERT(!focusPipeline_ && !spritePipeline_ && !dofPipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuRenderPass* post = postEffectRenderPass(holder);
  zuBuffer* frame = holder->getConstantBuffer(0);
  zuBuffer* dofBlock = holder->getConstantBuffer(kConstantBuffer);

  // The frame's block at b0 and the depth of field's at b2 of both stages.
  const auto common = [&](zuPipelineCreateInfo& info, int32_t pixelShader) {
    setupFullScreenPipeline(info, post, states, holder->getPixelShader(pixelShader), holder);
    info.setPixelConstantBuffer(0, frame, false, 0);
    info.setPixelConstantBuffer(kDofBlockSlot, dofBlock, false, 0);
    info.setVertexConstantBuffer(kDofBlockSlot, dofBlock, false, 0);
  };
  {
    zuPipelineCreateInfo info;
    common(info, kFocusPixelShader);
    bindInputPlaceholders(info, holder, true);
    focusPipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    common(info, kSpritePixelShader);
    // Replaces the full-screen vertex shader set by common, as the sprites place their own
    // vertices.
    info.setVertexShader(holder->getVertexShader(kSpriteVertexShader));
    // Additive, so overlapping sprites accumulate over the focus result instead of replacing it.
    info.setBlendState(states->getBlendState(kDofAdditiveBlend, true));
    info.setVertexSampler(0, states->getSampler(kDofPointSampler));
    info.setVertexSampler(1, states->getSampler(kDofLinearSampler));
    // render rebinds just the source and draw parameters; the object IDs, depth and bokeh shape
    // stay the ones bound here.
    info.setVertexTexture(kVertexObjectIds, holder->getDefaultTexture(kObjectIds), 0);
    info.setVertexTexture(kVertexSource, holder->getDefaultTexture(kDofBlackTexture), 0);
    info.setVertexTexture(kVertexDepth, holder->getDefaultTexture(kLinearDepth), 0);
    info.setVertexTexture(kVertexDrawParameters, holder->getBuffer(0), 0);
    info.setPixelTexture(kBokehSlot, holder->getDefaultTexture(kBokehShape), 1);
    info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(0), 0);
    spritePipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, post, states, holder->getPixelShader(kResolvePixelShader), holder);
    zuDoubleBuffer* first = holder->getDoubleBuffer(0);
    // The first double buffer's colour texture is preferred as the placeholder, with black as the
    // fallback when it is absent.
    zuTexture* placeholder = first && first->buffers_[0] ? first->buffers_[0]->attachment(0) : nullptr;
    info.setPixelTexture(kSourceSlot, placeholder ? placeholder : holder->getDefaultTexture(kDofBlackTexture), 0);
    dofPipeline_.reset(device->createGraphicsPipeline(info));
  }
  return true;
}

void zuDof::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(src_ && work_ && drawParameter_)) return;
  if (!focusPipeline_ || !spritePipeline_ || !dofPipeline_ || !destination) return;
  // Done before a render pass opens, so both draws see the counts and focus values last set.
  uploadConstants(context);

  focusPipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  focusPipeline_->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
  focusPipeline_->update(device);
  spritePipeline_->setVertexTexture(kVertexSource, src_.get(), 0);
  spritePipeline_->setVertexTexture(kVertexDrawParameters, drawParameter_, 0);
  spritePipeline_->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
  spritePipeline_->update(device);

  zuSetViewportAndScissor(stateSets_, context, 0, 0, work_->getViewportWidth(), work_->getViewportHeight(), 0.0f,
                          1.0f);
  context->beginRenderPass(work_->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, focusPipeline_.get());
  // The sprite draw has a vertex count of its own, so it binds its pipeline directly instead of
  // going through drawFullScreen.
  context->bindPipeline(spritePipeline_.get());
  context->draw(spriteVertexCount(), 0);
  // The pass must end before work_ is read as a texture by the resolve below.
  context->endRenderPass();

  dofPipeline_->setPixelTexture(kSourceSlot, work_->attachment(0), 0);
  dofPipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, dofPipeline_.get());
}

void zuDof::terminate() {
  focusPipeline_.reset();   // to the releaser
  spritePipeline_.reset();
  dofPipeline_.reset();
  setSrc(nullptr);
  drawParameter_ = nullptr;
  work_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}

void zuDof::setParameters(uint32_t quality, float focusPos, float focusRange, float fadeWidth, float cocSize) {
  // These values stay on the CPU until the next render uploads block_.
  block_.dofFocusPos = focusPos;
  block_.dofFocusRange = focusRange;
  block_.dofFadeWidth = fadeWidth;
  block_.dofCocSize = cocSize;
  quality_ = quality;
  countSprites_();
}

void zuDof::setSize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  // The grid depends on both size and quality, so either setter recounts it and the order of the
  // two calls does not matter.
  countSprites_();
}

void zuDof::uploadConstants(zuContext* context) {
  // Quietly does nothing before initialize or after terminate, when there is no holder to take the
  // buffer from.
  if (!resHolder_ || !context) return;
  if (zuBuffer* buffer = resHolder_->getConstantBuffer(kConstantBuffer))
    context->updateBuffer(buffer, 0, sizeof block_, &block_);
}

void zuDof::countSprites_() {
  // Whole cells: a fractional column would be drawn by the draw count but never walked by the vertex
  // stage, and fewer than two cells a side would space the centres over zero steps.
  const uint64_t divisor = uint64_t(quality_) + 1u;
  // The 64-bit divisor cannot wrap to zero, even at the largest quality. At 1920x1080 with quality
  // 1 the divisor is 2, giving 960 columns and 540 rows; a higher quality number means fewer
  // sprites.
  columns_ = std::max(uint32_t(width_ / divisor), kMinSpriteCount);
  rows_ = std::max(uint32_t(height_ / divisor), kMinSpriteCount);
  block_.dofSpriteCountX = float(columns_);
  block_.dofSpriteCountY = float(rows_);
}
