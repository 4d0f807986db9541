/*
 * Draws distance and height fog over a source image with one full-screen draw, and can work out
 * the fog colour for a distance on the CPU. Two parameter blocks are kept, one for plain fog and
 * one for the variant with hue, saturation and brightness; hslMode_ picks the block together with
 * its pipeline. The setters fill a block, and render() pushes it whole. Parameters belong after
 * initialize(), which restores the defaults.
 */
#include "zu/gfx/fog.h"

#include <algorithm>
#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/huerotation.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kFogPushSlot = 2;
constexpr uint32_t kFogPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);

// Keeps a divisor from falling below kMinDivisor, so a zero or negative range does not flip the
// sign or divide by zero.
float guarded(float divisor) { return std::max(divisor, zuFog::kMinDivisor); }

}  // namespace

zuFog::zuFog() { writeDefaults_(); }

zuFog::~zuFog() { terminate(); }

// Clears both blocks before filling them, which leaves hue, saturation, brightness and sky ratio
// at zero. The second block also gets the matrix for a hue of 0.
void zuFog::writeDefaults_() {
  for (zuConstantBufferColorFog& half : block_) {
    half = {};
    const float param0[4] = {500.0f, 1000.0f, 1.0f, 0.5f};
    const float param2[4] = {999.0f, 999.0f, 1.0f, 0.0f};
    const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(param0, param0 + 4, half.param0_g);
    std::copy(param2, param2 + 4, half.param2_g);
    std::copy(color, color + 4, half.color_g);
  }
  zu::gfx::hueRotationMatrix(0.0f, block_[1].huematrix_g);
}

bool zuFog::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // Existing pipelines make this fail with nothing changed, so terminate() must come before a
  // second initialize().
  if (!zuASSERT(!fogPipeline_ && !fogCCPipeline_)) return false;
  writeDefaults_();
  stateSets_ = states;
  resHolder_ = holder;
  const auto build = [&](int32_t pixelShader) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, postEffectRenderPass(holder), states, holder->getPixelShader(pixelShader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelPushConstants(kFogPushSlot, sizeof(zuConstantBufferColorFog), 0);
    bindInputPlaceholders(info, holder, true);
    return device->createGraphicsPipeline(info);
  };
  fogPipeline_.reset(build(kFogPixelShader));
  fogCCPipeline_.reset(build(kFogCCPixelShader));
  return true;
}

void zuFog::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  // Both pipelines must exist although one is used, so switching hslMode_ between frames cannot
  // meet a missing one.
  if (!zuASSERT(fogPipeline_ && fogCCPipeline_ && src_ && drawParameter_)) return;
  zuPipeline* pipeline = hslMode_ ? fogCCPipeline_.get() : fogPipeline_.get();
  pipeline->setPixelTexture(kSourceSlot, src_.get(), 0);
  pipeline->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
  pipeline->update(device);
  // The block index follows the same flag as the pipeline choice above; the two must change
  // together.
  context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kFogPixelStageMask, 0,
                          sizeof(zuConstantBufferColorFog), &block_[hslMode_ ? 1 : 0]});
  renderFullScreen(stateSets_, context, destination, pipeline);
}

void zuFog::terminate() {
  fogPipeline_.reset();   // to the releaser
  fogCCPipeline_.reset();
  setSrc(nullptr);
  drawParameter_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}

void zuFog::setParameters(float start, float end, float power, float heightStart, float heightEnd, float heightPower,
                          float skyRatio, float blend) {
  zuConstantBufferColorFog& half = current_();
  half.param0_g[0] = start;
  half.param0_g[1] = end;
  half.param0_g[2] = power;
  half.param0_g[3] = blend;
  half.param1_g[3] = skyRatio;
  half.param2_g[0] = heightStart;
  half.param2_g[1] = heightEnd;
  half.param2_g[2] = heightPower;
}

// Reads three components of color; the fourth stored value is the intensity, not an alpha.
void zuFog::setColor(const float color[4], float intensity) {
  zuConstantBufferColorFog& half = current_();
  std::copy(color, color + 3, half.color_g);
  half.color_g[3] = intensity;
}

void zuFog::setHSL(float hue, float saturation, float brightness) {
  zuConstantBufferColorFog& half = current_();
  half.param1_g[0] = hue;
  half.param1_g[1] = saturation;
  half.param1_g[2] = brightness;
  zu::gfx::hueRotationMatrix(hue, half.huematrix_g);
}

// Reads the plain block whatever hslMode_ says, so the hue, saturation and brightness settings
// play no part.
void zuFog::computeFogColor(float distance, float out[4]) const { fogColorOf(block_[0], distance, out); }

void zuFog::fogColorOf(const zuConstantBufferColorFog& half, float distance, float out[4]) {
  const float start = half.param0_g[0], end = half.param0_g[1], power = half.param0_g[2], blend = half.param0_g[3];
  const float heightStart = half.param2_g[0], heightEnd = half.param2_g[1], heightPower = half.param2_g[2];
  // param0_g[1] acts as a length, not an end point. With the defaults 500 and 1000, a distance of
  // 1000 gives 0.5 and full fog comes at 1500.
  const float d = std::min(std::max((distance - start) / guarded(end), 0.0f), 1.0f);
  const float distanceFactor = std::pow(d, power);
  const float h = std::clamp(-(heightStart / guarded(std::fabs(heightStart - heightEnd))), 0.0f, 1.0f);
  const float heightFactor = std::pow(1.0f - h, heightPower);
  std::copy(half.color_g, half.color_g + 3, out);
  // At a distance of 1000 the defaults give a distance factor of 0.5, a height factor of 1 and a
  // blend of 0.5, so alpha is 0.25.
  out[3] = heightFactor * distanceFactor * blend;
}
