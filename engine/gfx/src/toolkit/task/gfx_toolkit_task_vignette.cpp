/*
 * Draws the vignette pass from a source texture, while its settings travel separately.
 * setParameters() turns them into shader-ready values, writeGlobalValues() puts those into the
 * shared post-effect block, and render() only binds textures and draws. New settings therefore
 * reach the shader only after writeGlobalValues() has run.
 */
#include "zu/gfx/vignette.h"

#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/posteffectblock.h"

zuVignette::zuVignette() = default;

zuVignette::~zuVignette() { terminate(); }

bool zuVignette::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  pipeline_.reset(createPostEffectPipeline(device, states, holder, kPixelShader, true));
  return true;
}

void zuVignette::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->setPixelTexture(kDrawParameterSlot, drawParametersOrPlaceholder(drawParameter_.get(), resHolder_), 0);
  pipeline_->update(device);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuVignette::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();   // the source and the draw records
}

void zuVignette::writeGlobalValues(uint8_t* globalValues) {
  // Read first, so the fields of the record not set here go back unchanged.
  zuPostEffectRecord record = zuPostEffectPS::read(globalValues, zuPostEffectPS::kVignette);
  record.param0[0] = start_;
  record.param0[1] = invRange_;
  record.param0[2] = power_;
  record.param0[3] = alpha_;
  zuPostEffectPS::write(globalValues, zuPostEffectPS::kVignette, record);
}

void zuVignette::setParameters(float start, float end, float power, float alpha) {
  start_ = start;
  end_ = end;
  power_ = power;
  alpha_ = alpha;
  // End equal to start would make the factor infinite (and not a number exactly at start).
  float range = end - start;
  // The negated test also catches a NaN range. A reversed range keeps its sign: start 0.8 and end
  // 0.3 give an invRange_ of about -2.
  if (!(std::fabs(range) >= kMinRange)) range = kMinRange;
  invRange_ = 1.0f / range;
}
