/*
 * Draws the volumetric fog pass from three layers of settings and a constant buffer of its own.
 * setValues() only copies the settings into members; render() packs them with block() and uploads
 * them before the draw, so a change shows at the next render(). initialize() must come first, and
 * a source must be set before each draw that is to have an effect.
 */
#include "zu/gfx/volumetricfog.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
// The two texture numbers index the holder's default textures and the block number its constant
// buffers; they are not pipeline slots.
constexpr int32_t kNoiseTexture = 2, kVolumetricFogShadowDepthTexture = 6, kVolumetricFogShadowBlock = 1;
constexpr int32_t kVolumetricFogLinearSampler = 1, kVolumetricFogComparisonSampler = 2;

float unitClamp(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

zuVolumetricFog::~zuVolumetricFog() { terminate(); }

bool zuVolumetricFog::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!pipeline_);
  stateSets_ = states;
  // Created before the pipeline, because the create info below takes its pointer.
  constantBuffer_ = device->createConstantBuffer(sizeof(zuConstantBufferVolumetricFog), nullptr,
                                                 "zuConstantBufferVolumetricFog");
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(kPixelShader), holder);
  info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
  info.setPixelConstantBuffer(kBlockSlot, constantBuffer_.get(), false, 0);
  info.setPixelConstantBuffer(kShadowBlockSlot, holder->getConstantBuffer(kVolumetricFogShadowBlock), false, 0);
  bindInputPlaceholders(info, holder, false);
  // Repeat addressing lets noise coordinates run past 0..1 and still tile.
  noiseSampler_.reset(device->createSampler({zvkSAMPLER_DESC_CODE, zvkFilter::LINEAR, zvkAddressMode::REPEAT,
                                             zvkCompareOp::NEVER}));
  info.setPixelSampler(kVolumetricFogLinearSampler, noiseSampler_.get());
  info.setPixelTexture(kNoiseSlot, holder->getDefaultTexture(kNoiseTexture), kVolumetricFogLinearSampler);
  info.setPixelTexture(kShadowSlot, holder->getDefaultTexture(kVolumetricFogShadowDepthTexture), kVolumetricFogComparisonSampler);
  pipeline_.reset(device->createGraphicsPipeline(info));
  return true;
}

void zuVolumetricFog::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  pipeline_->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline_->update(device);
  // A local copy gives updateBuffer() one contiguous block of exactly the size the buffer was
  // created with.
  const zuConstantBufferVolumetricFog b = block();
  context->updateBuffer(constantBuffer_.get(), 0, sizeof b, &b);
  renderFullScreen(stateSets_, context, destination, pipeline_.get());
}

void zuVolumetricFog::terminate() {
  // The pipeline goes first, since it was built with the sampler and the constant buffer dropped
  // next.
  pipeline_.reset();   // to the releaser
  noiseSampler_.reset();
  constantBuffer_ = nullptr;
  setSrc(nullptr);
  stateSets_ = nullptr;
}

void zuVolumetricFog::setValues(const zu::gfw::zuVolumetricFogValues& v) {
  enabled_ = v.enabled;
  start_ = v.start, end_ = v.end, power_ = v.power;
  heightStart_ = v.heightStart, heightEnd_ = v.heightEnd, heightPower_ = v.heightPower;
  limit_ = v.limit, ratio_ = v.ratio;
  for (int k = 0; k < 3; ++k) {
    std::copy(v.color[k], v.color[k] + 4, colors_[k]);
    std::copy(v.layers[k].direction, v.layers[k].direction + 3, dirs_[k]);
    // Only x, y and z come from the settings; block() puts the layer's density in the fourth place
    // of its own copy.
    dirs_[k][3] = 0.0f;
    speeds_[k] = v.layers[k].speed;
    frequencies_[k] = v.layers[k].frequency;
    densities_[k] = v.layers[k].density;
    shadowEffects_[k] = v.layers[k].shadowEffect;
  }
}

zuConstantBufferVolumetricFog zuVolumetricFog::block() const {
  // Value-initialised, so the components of param4 not set below are uploaded as zero.
  zuConstantBufferVolumetricFog b{};
  b.param0[0] = start_, b.param0[1] = end_, b.param0[2] = power_, b.param0[3] = heightStart_;
  // The shadow effect is stored inverted, as the part of the light a full shadow leaves: 0.25
  // becomes 0.75, and 1.5 is clamped to 0. The three layers' values fill the spare fourth
  // components of param1, param2 and param3.
  b.param1[0] = heightEnd_, b.param1[1] = heightPower_, b.param1[2] = limit_, b.param1[3] = unitClamp(1.0f - shadowEffects_[0]);
  for (int k = 0; k < 3; ++k) {
    b.param2[k] = frequencies_[k];
    b.param3[k] = speeds_[k];
    std::copy(dirs_[k], dirs_[k] + 3, b.dir[k]);
    b.dir[k][3] = densities_[k];
    std::copy(colors_[k], colors_[k] + 4, b.color[k]);
  }
  b.param2[3] = unitClamp(1.0f - shadowEffects_[1]);
  b.param3[3] = unitClamp(1.0f - shadowEffects_[2]);
  b.param4[0] = ratio_;
  return b;
}
