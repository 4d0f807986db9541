/*
 * Holds two colour correctors that share a parameter block and its set-up: one works as a modifier
 * in a stack, the other also takes the shadow mask. Each owns a constant buffer and a pipeline
 * that reads it. Setters change the CPU copy and mark it dirty, and render uploads it only then
 * before drawing the source into the destination. Source and draw parameters must be set before
 * render, and correction values after initialize, which resets them.
 */
#include "zu/gfx/colorcorrector.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/huerotation.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

// Compared with NaN a value never differs.
bool differs(float a, float b) { return a < b || a > b; }

// Both correctors' set-up: the defaults, their own block's buffer and the pipeline that reads it at
// slot 2, with the draw records and, for the shadow corrector, the shadow mask at slot 9.
zuPipeline* buildCorrector(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder,
                           int32_t pixelShader, zuTexture* mask, zuColorCorrectBlock& values,
                           zuGrab<zuConstantBuffer>& constants) {
  // Marks the block dirty as well, so the first render fills the buffer created on the next line.
  values.reset();
  // Stored in the caller's member before the pipeline is built, since the description below
  // carries only a plain pointer to it.
  constants = device->createConstantBuffer(sizeof(zuConstantBufferColorCorrect), nullptr, "zuConstantBufferColorCorrect");
  zuModifierPipelineDesc desc;
  desc.pixelShader = pixelShader;
  desc.parameters = constants.get();
  desc.drawParameters = true;
  desc.extraTexture = mask;
  return zuCreateModifierPipeline(device, states, holder, desc);
}

// Clears the flag after the upload, so unchanged values cost nothing on later frames.
void uploadWhenDirty(zuContext* context, zuConstantBuffer* buffer, zuColorCorrectBlock& values) {
  if (!values.dirty()) return;
  context->updateBuffer(buffer, 0, sizeof(zuConstantBufferColorCorrect), &values.block());
  values.setDirty(false);
}

}  // namespace

// ---- The block -------------------------------------------------------------------------------------------

void zuColorCorrectBlock::reset() {
  std::memset(&block_, 0, sizeof block_);
  for (int range = 0; range < 4; ++range) {
    // An angle of 0 writes the exact identity, replacing the zeros from the memset, which would
    // turn every colour black.
    zu::gfx::hueRotationMatrix(0.0f, block_.huematrix[range]);
    hue_[range] = 0.0f;
  }
  block_.ratio[0] = 0.33f;
  block_.ratio[1] = 0.66f;
  dirty_ = true;
}

void zuColorCorrectBlock::setHue(int range, float degrees) {
  // The matrix is recomputed only for a new angle, which saves the sine and cosine. A NaN angle
  // never differs and leaves the old hue in place. range is not checked here and must be 0 to 3.
  if (!differs(degrees, hue_[range])) return;
  zu::gfx::hueRotationMatrix(degrees, block_.huematrix[range]);
  hue_[range] = degrees;
  dirty_ = true;
}

// Raises the flag but never lowers it, so a change made earlier in the frame is not lost when a
// later value is equal.
void zuColorCorrectBlock::store(float& to, float value) {
  if (differs(value, to)) dirty_ = true;
  to = value;
}

// ---- The stack's colour corrector -----------------------------------------------------------------------

zuColorCorrector::~zuColorCorrector() { terminate(); }

bool zuColorCorrector::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  pipeline_.reset(buildCorrector(device, states, holder, kPixelShader, nullptr, values_, constants_));
  return true;
}

void zuColorCorrector::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_ && drawParameter_)) return;
  // Comes after the check, so a render that gives up keeps the block dirty for the next one.
  uploadWhenDirty(context, constants_.get(), values_);
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), 0, true,
                   drawParameter_.get(), nullptr, 0);
}

void zuColorCorrector::terminate() {
  // The pipeline refers to the constant buffer and is therefore let go first.
  pipeline_.reset();   // to the releaser
  constants_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();   // the source and the draw records
}

void zuColorCorrector::setColorCorrectLimits(float low, float middle) {
  setLowLimit(low);
  setMiddleLimit(middle);
}

void zuColorCorrector::setColorCorrectRange(int range, float hue, float saturation, float brightness) {
  // This check protects the arrays indexed by the setters below; a range outside 0 to 3 changes
  // nothing.
  if (range < 0 || range > 3) return;
  setHue(range, hue);
  setSaturation(range, saturation);
  setBrightness(range, brightness);
}

// ---- The pass's shadow colour corrector ----------------------------------------------------------------

zuShadowColorCorrector::~zuShadowColorCorrector() { terminate(); }

bool zuShadowColorCorrector::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  // The mask is looked up once, at set-up. Without such a target the pipeline is built with no
  // extra texture.
  zuRenderBuffer* shadowMask = holder->renderTarget(kShadowMaskTarget);
  pipeline_.reset(buildCorrector(device, states, holder, kPixelShader, shadowMask ? shadowMask->attachment(0) : nullptr,
                                 values_, constants_));
  return true;
}

// Looks only at the hue of range 0 and the first two values of param[0]; settings in other ranges
// do not make the corrector active. Zero of either sign and NaN count as unset. render does not
// ask this itself, so skipping an idle corrector is up to the caller.
bool zuShadowColorCorrector::isActive() const {
  const auto set = [](float v) { return v < 0.0f || v > 0.0f; };
  const zuConstantBufferColorCorrect& b = values_.block();
  return enabled_ && (set(values_.hue(0)) || set(b.param[0][0]) || set(b.param[0][1]));
}

void zuShadowColorCorrector::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_ && drawParameter_)) return;
  uploadWhenDirty(context, constants_.get(), values_);
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), 0, true,
                   drawParameter_, nullptr, 0);
}

void zuShadowColorCorrector::terminate() {
  pipeline_.reset();
  constants_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  drawParameter_ = nullptr;
  // Source and draw parameters are dropped by hand here, where the stack's corrector leaves that
  // to its base class.
  setSrc(nullptr);
}
