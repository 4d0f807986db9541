/*
 * Grades colours by tonal range, drawing the source into the destination with four sets of white
 * point, black point, lift, gain, offset and gamma. The setters adjust values the shader divides
 * by before storing them, so the block never holds a plain zero divisor. The block goes into a
 * buffer owned by the resource holder. Settings belong after initialize, which restores the
 * defaults.
 */
#include "zu/gfx/colorgrade.h"

#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkitresourceholder.h"

// Values of at least kMinMagnitude pass unchanged. Smaller ones move out to that magnitude and
// keep their sign, so -0 becomes -kMinMagnitude; NaN becomes +kMinMagnitude.
float zuColorGrade::awayFromZero(float value) {
  if (std::fabs(value) >= kMinMagnitude) return value;
  return std::signbit(value) && !std::isnan(value) ? -kMinMagnitude : kMinMagnitude;
}

zuColorGrade::zuColorGrade() { writeDefaults(); }

zuColorGrade::~zuColorGrade() { terminate(); }

void zuColorGrade::writeDefaults() {
  // setRange writes only two of the values in param1, so the others depend on this clearing.
  std::memset(&block_, 0, sizeof block_);
  for (int range = 0; range < 4; ++range) setRange(range, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
  setLowLimit(0.33f);
  setMiddleLimit(0.66f);
}

bool zuColorGrade::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  writeDefaults();
  zuModifierPipelineDesc desc;
  desc.pixelShader = kPixelShader;
  desc.parameters = holder->getConstantBuffer(kSharedBlock);
  desc.frameBlock = true;
  desc.drawParameters = true;
  pipeline_.reset(zuCreateModifierPipeline(device, states, holder, desc));
  return true;
}

void zuColorGrade::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  // Without a holder there is no buffer to fill, so this must come before the upload.
  if (!resHolder_) {
    zuASSERT(pipeline_ && src_ && drawParameter_);
    return;
  }
  // Every render: other tasks may share the holder's buffer.
  context->updateBuffer(resHolder_->getConstantBuffer(kSharedBlock), 0, sizeof block_, &block_);
  if (!zuASSERT(pipeline_ && src_ && drawParameter_)) return;
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), 0, true,
                   drawParameter_.get(), nullptr, 0);
}

void zuColorGrade::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();
}

void zuColorGrade::setRange(int range, float whitepoint, float blackpoint, float lift, float gain, float offset,
                            float gamma) {
  if (range < 0 || range > 3) return;
  // The shader divides by the white point, by 1 - black point and by the gamma.
  block_.param0[range][0] = awayFromZero(whitepoint);
  // The divisor is what has to stay away from zero, not the black point itself. A black point of 1
  // gives 0 here and is stored as 1 - kMinMagnitude; one of 0.25 gives 0.75 and is kept.
  const float oneMinusBlack = 1.0f - blackpoint;
  block_.param0[range][1] = std::fabs(oneMinusBlack) >= kMinMagnitude ? blackpoint : 1.0f - awayFromZero(oneMinusBlack);
  block_.param0[range][2] = lift;
  block_.param0[range][3] = gain;
  block_.param1[range][0] = offset;
  block_.param1[range][1] = awayFromZero(gamma);
}

void zuColorGrade::setGradeLimits(float low, float middle) {
  setLowLimit(low);
  setMiddleLimit(middle);
}
