/*
 * Blurs src_ along a direction in one full-screen pass, weighted by a mask texture. Settings are
 * gathered in parameters_, and writeGlobalValues packs them into block_, which render pushes to
 * the shader. A changed setting therefore reaches the screen only once writeGlobalValues has run
 * before render.
 */
#include "zu/gfx/directionalblurmodifier.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kDirectionalBlurLinearSampler = 1;

}  // namespace

zuDirectionalBlur::~zuDirectionalBlur() { terminate(); }

bool zuDirectionalBlur::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  block_ = {};
  // Held by the task because currentMask falls back to it whenever no mask is set, and it also
  // stands in for the source below.
  defaultMask_ = holder->getDefaultTexture(kWhiteTexture);
  zuModifierPipelineDesc desc;
  desc.pixelShader = kPixelShader;
  desc.pushBytes = sizeof block_;
  desc.frameBlock = true;
  desc.sourcePlaceholder = defaultMask_.get();
  desc.sourceSampler = kDirectionalBlurLinearSampler;
  desc.extraTexture = defaultMask_.get();
  pipeline_.reset(zuCreateModifierPipeline(device, states, holder, desc));
  return true;
}

zuTexture* zuDirectionalBlur::currentMask() const {
  return parameters_.mask() ? parameters_.mask() : defaultMask_.get();
}

void zuDirectionalBlur::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  // Bound on each render, so a mask changed since the last one takes effect without rebuilding the
  // pipeline.
  pipeline_->setPixelTexture(zuMODIFIER_EXTRA_TEXTURE_SLOT, currentMask(), 1);
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), kDirectionalBlurLinearSampler,
                   false, nullptr, &block_, sizeof block_);
}

void zuDirectionalBlur::terminate() {
  pipeline_.reset();   // to the releaser
  parameters_.setMaskTexture("");   // the current mask and its name
  defaultMask_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();
}

void zuDirectionalBlur::writeGlobalValues(uint8_t*) {
  parameters_.writeConstants();
  // Stops the build if the packed constants and the push block differ in size, which would make
  // the copy below read too far or leave part of block_ stale.
  static_assert(zu::gfx::scene::zuDirectionalBlurParameters::kConstantsSize == sizeof(zuPostEffectPushConstantPS));
  std::memcpy(&block_, parameters_.constants(), sizeof block_);
}

void zuDirectionalBlur::setDirectionalBlur(const float params[3], const float uvOffsetScale[4], uint32_t width,
                                           uint32_t height) {
  // Only the argument order changes: the UV offset and scale go first, then the three blur values
  // one by one.
  setParameters(uvOffsetScale, params[0], params[1], params[2], width, height);
}
