/*
 * Blurs a source image radially in one full-screen modifier pass. The setters store radii, scales
 * and texel size, writeGlobalValues() packs them into the push block, and render() sends that
 * block with the draw. New parameters therefore have no effect until writeGlobalValues() has run,
 * and initialize() clears the block.
 */
#include "zu/gfx/radialblur.h"

#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"

namespace {

// The blur samples its source through the linear sampler (slot 1).
constexpr int32_t kRadialBlurLinearSampler = 1;

}  // namespace

zuRadialBlur::~zuRadialBlur() { terminate(); }

bool zuRadialBlur::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  block_ = {};
  zuModifierPipelineDesc desc;
  desc.pixelShader = kPixelShader;
  desc.pushBytes = sizeof block_;
  desc.frameBlock = true;
  desc.sourceSampler = kRadialBlurLinearSampler;
  pipeline_.reset(zuCreateModifierPipeline(device, states, holder, desc));
  return true;
}

void zuRadialBlur::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), kRadialBlurLinearSampler,
                   false, nullptr, &block_, sizeof block_);
}

void zuRadialBlur::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();
}

void zuRadialBlur::writeGlobalValues(uint8_t*) {
  // Equal radii would make 1 / width infinite (and not a number exactly at the inner radius).
  float range = outerRadius_ - innerRadius_;
  // The negated test also catches a range that is not a number. A clearly negative range, with the
  // outer radius below the inner, passes unchanged. Radii 0.2 and 0.7 give a range of 0.5, so 2 is
  // stored.
  if (!(std::fabs(range) >= kMinRange)) range = kMinRange;
  block_ = {{innerRadius_, innerScale_, outerRadius_, outerScale_},
            {1.0f / range, texelDiagonal_, texelDiagonalInverse_, 0.0f},
            {0.0f, 0.0f, 0.0f, 0.0f}};
}

void zuRadialBlur::setParameters(float innerRadius, float innerScale, float outerRadius, float outerScale,
                                 uint32_t width, uint32_t height) {
  innerRadius_ = innerRadius;
  innerScale_ = innerScale * kScaleUnit;
  outerRadius_ = outerRadius;
  outerScale_ = outerScale * kScaleUnit;
  // The square root is redone only when the size changes. At 100 by 100 the diagonal is about
  // 0.01414 and its inverse about 70.71. Both sizes must be nonzero.
  if (width != width_ || height != height_) {
    const float w = 1.0f / float(width), h = 1.0f / float(height);
    texelDiagonal_ = std::sqrt(w * w + h * h);
    texelDiagonalInverse_ = 1.0f / texelDiagonal_;
    width_ = width;
    height_ = height;
  }
}

void zuRadialBlur::setRadialBlur(const float params[4], uint32_t width, uint32_t height) {
  // The array holds both radii first and then both scales, while setParameters() takes radius and
  // scale in pairs, hence the crossed indices.
  setParameters(params[0], params[2], params[1], params[3], width, height);
}
