/*
 * Builds glare streaks from a bright source image and composes them into the destination. The type
 * selects up to four directions; each is blurred in three or four passes that alternate between
 * one shared scratch target and the direction's own buffer. The compose draw then reads the
 * buffers together, so they must stay untouched until the last streak is done. Type 0 clears the
 * destination instead, and an unknown type draws nothing. The targets belong to the holder and are
 * only borrowed here.
 */
#include "zu/gfx/glare.h"

#include <cmath>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kGlarePushSlot = 2, kGlareBlackTexture = 9;
constexpr uint32_t kGlarePixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);

// The tints of tables A, B and C, per tap, rgb.
using Tints = float[3][4][3];
const Tints kWhite = {{{0.95f, 0.95f, 0.95f}, {0.95f, 0.95f, 0.95f}, {0.9f, 0.9f, 0.9f}, {0.95f, 0.95f, 0.95f}},
                      {{0.95f, 0.95f, 0.95f}, {0.9f, 0.9f, 0.9f}, {0.99f, 0.99f, 0.99f}, {0.99f, 0.99f, 0.99f}},
                      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
const Tints kBlue = {{{0.2f, 0.3f, 0.95f}, {0.2f, 0.3f, 0.95f}, {0.1f, 0.2f, 0.9f}, {0.2f, 0.3f, 0.95f}},
                     {{0.2f, 0.3f, 0.95f}, {0.1f, 0.2f, 0.9f}, {0.02f, 0.1f, 0.99f}, {0.02f, 0.1f, 0.99f}},
                     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
const Tints kChromatic = {{{1, 0.95f, 0.9f}, {0.8f, 1, 0.9f}, {0.9f, 0.9f, 1}, {0.9f, 1, 0.9f}},
                          {{1, 0.9f, 0.8f}, {1, 0.6f, 0.5f}, {0.5f, 1, 0.6f}, {0.6f, 0.4f, 1}},
                          {{1, 0.6f, 0.6f}, {0.6f, 1, 0.6f}, {0.6f, 0.6f, 1}, {1, 1, 1}}};

}  // namespace

// Maps a glare type to its directions, tint scheme and pass count. A type without a case keeps the
// default-made value, which render() tests through its count.
zuGlare::Streaks zuGlare::streaksOf(int32_t type) {
  Streaks s;
  switch (type) {
    case 1: s = {4, {DIAGONAL0, DIAGONAL1, DIAGONAL2, DIAGONAL3}, CHROMATIC, true}; break;
    case 2: s = {2, {RIGHT, LEFT}, BLUE, false}; break;
    case 3: s = {2, {RIGHT, LEFT}, WHITE, false}; break;
    case 4: s = {2, {DOWN, UP}, WHITE, false}; break;
    case 5: s = {2, {RIGHT, LEFT}, CHROMATIC, false}; break;
    case 6: s = {2, {DOWN, UP}, CHROMATIC, false}; break;
    case 7: s = {4, {RIGHT, LEFT, DOWN, UP}, CHROMATIC, false}; break;
    default: break;
  }
  return s;
}

// Computes the constants for one pass. pass must be 0 to 2 with threePass and 0 to 3 without,
// since it indexes the tables unchecked.
zuGlare::PassBlock zuGlare::passBlock(Direction direction, Scheme scheme, bool threePass, int32_t pass,
                                      float brightScale, float glareScale, float aspect) {
  // Indexed by Direction, so the order of the rows has to follow that enum.
  static constexpr float kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  const Tints& tints = threePass || scheme == CHROMATIC ? kChromatic : scheme == BLUE ? kBlue : kWhite;
  // Four passes take tables A, A, B, C; three passes A, B, C.
  static constexpr int32_t kFourPassTables[4] = {0, 0, 1, 2};
  const int32_t table = threePass ? pass : kFourPassTables[pass];
  const float base = (threePass ? 0.25f : 0.5f) * brightScale;
  const float attenuation = threePass ? 0.9f : 0.96f;
  // The reach grows fourfold per pass: 1, 4, 16, 64. Tap exponents are 0 to 3 in pass 0 and 0, 4,
  // 8, 12 in pass 1, and their sums give each number from 0 to 15 once, so the fade continues
  // evenly from pass to pass.
  const float reach = std::pow(4.0f, float(pass));
  PassBlock out;
  for (int32_t s = 0; s < 4; ++s) {
    const float fade = std::pow(attenuation, float(s) * reach);
    // For a white four-pass streak with brightScale 1, pass 1 and tap 2 give a fade of 0.96 to the
    // power 8, about 0.721, and a weight of 0.5 * 0.9 * 0.721, about 0.325.
    for (int32_t c = 0; c < 3; ++c) out.colorCoeff[s][c] = base * tints[table][s][c] * fade;
    out.colorCoeff[s][3] = 0.25f * fade;
  }
  out.stepSize[0] = kSteps[direction][0] * kStep;
  // Scaling by width over height makes a vertical step cover as many pixels as a horizontal one:
  // at 1920 by 1080 the factor is 1.78.
  out.stepSize[1] = kSteps[direction][1] * aspect * kStep;
  out.stride = glareScale * reach;
  out.texcoordSwitch = pass == 0 ? 1.0f : 0.0f;
  return out;
}

zuGlare::~zuGlare() { terminate(); }

bool zuGlare::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!glarePipeline_ && !starStreakComposePipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuDoubleBuffer* level8 = holder->getDoubleBuffer(4);
  zuRenderPass* renderPass = nullptr;
  // Without this buffer the pipelines get a null render pass, and black takes the place of the
  // streak source.
  if (level8) {
    level8->current_ = 0;
    renderPass = level8->buffers_[0]->currentRenderPass();
  }
  zuTexture* black = holder->getDefaultTexture(kGlareBlackTexture);
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(kStreakPixelShader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelPushConstants(kGlarePushSlot, sizeof(PassBlock), 0);
    // Entry 1 is bound because the render pass comes from entry 0; pass_() replaces it before each
    // draw.
    info.setPixelTexture(kSourceSlot, level8 ? level8->buffers_[1]->attachment(0) : black, 1);
    glarePipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(kComposePixelShader), holder);
    for (int32_t i = 0; i < kBufferCount; ++i) info.setPixelTexture(kSourceSlot + i, black, 1);
    starStreakComposePipeline_.reset(device->createGraphicsPipeline(info));
  }
  glareFinal_ = holder->renderTarget(kFinalTarget);
  // Buffer i later receives the streak of direction i, so their order is that of the compose
  // slots.
  for (int32_t i = 0; i < kBufferCount; ++i) glareBuffers_[i] = holder->renderTarget(kFirstBufferTarget + i);
  black_ = black;
  return true;
}

// Draws input into output with the streak pipeline. The two must be different targets, which
// streak_() ensures by alternating them.
void zuGlare::pass_(zuDevice* device, zuContext* context, const PassBlock& block, zuTexture* input,
                    zuRenderBuffer* output) {
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, glarePipeline_->getZvkPipeline(), kGlarePixelStageMask, 0, sizeof block, &block});
  glarePipeline_->setPixelTexture(kSourceSlot, input, 1);
  glarePipeline_->update(device);
  context->beginRenderPass(output->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, glarePipeline_.get());
  context->endRenderPass();
}

void zuGlare::streak_(zuDevice* device, zuContext* context, const Streaks& streaks, int32_t index) {
  zuRenderBuffer* buffer = glareBuffers_[index];
  const Direction direction = streaks.directions[index];
  if (!streaks.threePass && !zuASSERT(screenWidth_ > 0 && screenHeight_ > 0)) return;
  // Four-pass streaks have already had both sizes checked. Three-pass ones have not, so a height
  // of zero gives an aspect of 0 instead of a division by zero.
  const float aspect = screenHeight_ ? float(screenWidth_) / float(screenHeight_) : 0.0f;
  zuSetViewportAndScissor(stateSets_, context, 0, 0, buffer->getViewportWidth(), buffer->getViewportHeight(), 0.0f,
                          1.0f);
  const auto block = [&](int32_t pass) {
    return passBlock(direction, streaks.scheme, streaks.threePass, pass, brightScale, scale, aspect);
  };
  zuTexture* finalColour = glareFinal_->attachment(0);
  zuTexture* bufferColour = buffer->attachment(0);
  // An odd number of passes starts in the buffer and an even number in the scratch target, so both
  // end in the buffer. The scratch target is overwritten by the next streak.
  if (streaks.threePass) {
    pass_(device, context, block(0), src_.get(), buffer);
    pass_(device, context, block(1), bufferColour, glareFinal_);
    pass_(device, context, block(2), finalColour, buffer);
  } else {
    pass_(device, context, block(0), src_.get(), glareFinal_);
    pass_(device, context, block(1), finalColour, buffer);
    pass_(device, context, block(2), bufferColour, glareFinal_);
    pass_(device, context, block(3), finalColour, buffer);
  }
}

void zuGlare::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(glarePipeline_ && src_ && destination)) return;
  zuRenderPass* renderPass = destination->renderPass();
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  if (type == 0) {
    zvkClearValue black{};
    black.color[3] = 1.0f;
    if (group) context->clearRenderTarget(group, 0, black, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
    return;
  }
  const Streaks streaks = streaksOf(type);
  if (streaks.count == 0) return;
  for (int32_t i = 0; i < streaks.count; ++i) streak_(device, context, streaks, i);
  // The exchange takes the request and clears it in one step. A change of type that alters the
  // number of streaks needs rebuild set, or the compose draw keeps its old bindings.
  if (rebuild.exchange(0) != 0) {
    for (int32_t i = 0; i < kBufferCount; ++i)
      starStreakComposePipeline_->setPixelTexture(kSourceSlot + i,
                                                  i < streaks.count ? glareBuffers_[i]->attachment(0) : black_, 1);
    starStreakComposePipeline_->update(device);
    ++composeBinds_;
  }
  renderFullScreen(stateSets_, context, destination, starStreakComposePipeline_.get());
}

// The targets are set to null, not destroyed, because the holder owns them.
void zuGlare::terminate() {
  glarePipeline_.reset();   // to the releaser
  starStreakComposePipeline_.reset();
  glareFinal_ = nullptr;
  for (auto& buffer : glareBuffers_) buffer = nullptr;
  black_ = nullptr;
  setSrc(nullptr);
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
