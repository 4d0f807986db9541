/*
 * Fills a render target owned by the resource holder with a full-screen pass whose shader reads a
 * generated sample kernel, a random texture and a shared constant block. The kernel is computed
 * once in initialize and kept in its own constant buffer. While the effect is off, render clears
 * the target to white a single time and then does nothing until it is on again.
 */
#include "zu/gfx/ssao.h"

#include <cmath>
#include <numbers>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kSSAOFrameBlock = 0;
// The random 32 x 32 texture at t9 with the state set's point wrapping sampler at s3.
constexpr int32_t kRandomTexture = 1, kSSAORandomSlot = 9, kDepthSamplerSlot = 3, kSSAOPointWrapSampler = 0;

// The test is written so that NaN also falls to 0.001, as do zero and negative values.
float atLeastThousandth(float a) { return a > 0.001f ? a : 0.001f; }

}  // namespace

zuSSAO::~zuSSAO() { terminate(); }

// Keeps the fractional part of a scaled sine, a repeatable value from 0 up to 1, so the kernel is
// the same on each run.
double zuSSAO::hash(double x) {
  const double v = std::sin(x) * 43758.5469;
  return v - std::floor(v);
}

void zuSSAO::buildKernel(float out[kKernelSize * 4]) {
  for (uint32_t i = 0; i < kKernelSize; ++i) {
    // Each entry takes three seeds and the step is 3, so none is shared: entry 0 uses 1000 to
    // 1002, entry 1 uses 1003 to 1005.
    const double s = 1000.0 + 3.0 * i;
    const double a = hash(s), b = hash(s + 1.0), c = hash(s + 2.0);
    // z lies in -1 to 1 and r is the matching circle radius, so xyz has unit length. With b = 0.5,
    // z is 0 and r is 1.
    const double z = 2.0 * b - 1.0, r = std::sqrt(1.0 - z * z);
    const double turn = 2.0 * std::numbers::pi * a;
    out[i * 4 + 0] = float(r * std::cos(turn));
    out[i * 4 + 1] = float(r * std::sin(turn));
    out[i * 4 + 2] = float(z);
    // The fourth float is a separate value from 0 to 1, not part of the direction.
    out[i * 4 + 3] = float(c);
  }
}

void zuSSAO::writeGlobalValues(uint8_t* block, const float settings[8]) {
  // The record is read first and written back whole, so fields not set here keep their values.
  zuPostEffectRecord record = zuPostEffectPS::read(block, kRecord);
  for (int32_t k = 0; k < 4; ++k) record.param0[k] = settings[2 + k];
  // The floor keeps the radius above zero, and the third value follows the floored one: 0.5 gives
  // 0.5 and 1.5, while 0 gives 0.001 and 0.003.
  const float radius = atLeastThousandth(settings[0]);
  record.param1[0] = radius;
  record.param1[1] = atLeastThousandth(settings[1]);
  record.param1[2] = 3.0f * radius;
  zuPostEffectPS::write(block, kRecord, record);
}

bool zuSSAO::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!ssaoPipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  float kernel[kKernelSize * 4];
  buildKernel(kernel);
  const zuBufferInitData init{kernel};
  // The buffer must exist before the pipeline description below, which binds it.
  kernel_ = device->createConstantBuffer(sizeof kernel, &init, "zuSSAO kernel");
  zuRenderBuffer* target = holder->renderTarget(kTarget);
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, target && target->framebuffer() ? target->framebuffer()->renderPass() : nullptr, states,
                          holder->getPixelShader(kPixelShader), holder);
  info.setPixelSampler(kDepthSamplerSlot, states->getSampler(kSSAOPointWrapSampler));
  info.setPixelConstantBuffer(0, holder->getConstantBuffer(kSSAOFrameBlock), false, 0);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
  info.setPixelConstantBuffer(kKernelSlot, kernel_.get(), false, 0);
  info.setPixelTexture(kSSAORandomSlot, holder->getDefaultTexture(kRandomTexture), kDepthSamplerSlot);
  ssaoPipeline_.reset(device->createGraphicsPipeline(info));
  // The target's content is unknown at this point, so a first render with the effect off has to
  // clear it.
  needsClear_ = true;
  return true;
}

void zuSSAO::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  if (!resHolder_ || !context) return;
  zuRenderBuffer* target = resHolder_->renderTarget(kTarget);
  if (!target || !target->framebuffer()) return;
  if (enabled_) {
    if (!ssaoPipeline_) return;
    ssaoPipeline_->update(device);
    renderFullScreen(stateSets_, context, target->framebuffer(), ssaoPipeline_.get());
    // The target now holds a drawn image, so the next render with the effect off must clear it
    // again.
    needsClear_ = true;
  } else if (needsClear_) {
    needsClear_ = false;
    if (zuRenderTargetGroup* group = target->renderTargetGroup())
      context->clearRenderTarget(group, 0, zvkClearValue{{1.0f, 1.0f, 1.0f, 1.0f}}, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
  }
}

void zuSSAO::terminate() {
  ssaoPipeline_.reset();   // to the releaser
  kernel_ = nullptr;
}
