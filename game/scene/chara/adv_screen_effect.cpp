/*
 * Runs a shader effect over a texture in place, by way of a private copy of its picture. State
 * changes only set dirty bits: setTarget asks for new graphics objects and a new quad fit,
 * setBlock for a uniform upload. drawPasses then settles those bits while recording, so the GPU
 * work waits until a command buffer is at hand. The derived effect supplies the pixel shader and
 * any extra textures, and these must be in place before the first draw builds the descriptor set
 * and pipeline.
 */
#include "game/scene/chara/adv_screen_effect.h"

#include <algorithm>
#include <utility>

#include "game/player/adv_player_clock.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_render_texture.h"

namespace brisk::game {

AdvTexture makeScreenSizedTexture(AdvPlayer* player, const char* debugName) {
  const auto [width, height] = advTextureSize(player ? player->getScreenTexture() : nullptr);
  // The empty result has no size, which later makes drawPasses return early.
  if (width == 0 || height == 0) return AdvTexture();
  zvkCreateTextureArgs args{};
  args.code = 1802;
  args.desc.code = 5400;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {width, height, 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = debugName;
  zvkTextureData* texture = nullptr;
  if (zvkCreateTexture(advDrawInstance(), &args, &texture) != zvkSUCCESS) texture = nullptr;
  return AdvTexture(texture);
}

zvkTextureData* findPatternTexture(AdvPlayer* player, ScenarioCommand* command, const std::string& name) {
  if (!player || name.empty()) return nullptr;
  const std::string path = player->buildPatternPath(command, name);
  if (path.empty()) return nullptr;
  AdvImageSource* source = player->findImageSource(path, false);
  // Without this check the player's placeholder picture would be used as the pattern.
  if (!source || source == player->getErrorImage(false)) {
    advLog(300, "pattern not found: %s", path.c_str());
    return nullptr;
  }
  return source->getTexture(0);
}

AdvScreenEffect::AdvScreenEffect(AdvPlayer* player, std::string debugName, const char* prefix, float reserved,
                                 float power)
    : player_(player), debugName_(std::move(debugName)), prefix_(prefix) {
  vertexShader_ = player_ ? player_->compositorVertexShader.get() : nullptr;
  uniforms_.effect = 0.0f;
  uniforms_.time = 0.0f;
  uniforms_.progress = 0.0f;
  uniforms_.cameraValue = 0.0f;
  uniforms_.weight = 1.0f;
  uniforms_.reserved = reserved;
  uniforms_.loopCount = 0;
  uniforms_.power = power;
  scratch_ = makeScreenSizedTexture(player_, prefix);
  // slot0_ only borrows the scratch texture, which is created once here and keeps its size when
  // the target changes.
  slot0_ = scratch_.get();
  startTicks_ = nowTicks_ = advClock().ticks();
}

AdvScreenEffect::~AdvScreenEffect() {
  vertexBuffer_.reset();
  uniformBuffer_.reset();
  sampler_.reset();
  scratch_.reset();
  descriptorSet_.reset();
  renderPass_.reset();
  pipeline_.reset();
}

void AdvScreenEffect::setTarget(zvkTextureData* target) {
  // Passing the same target every frame is therefore cheap and rebuilds nothing.
  if (target == target_) return;
  target_ = target;
  dirty_ |= kDirtyRebuild | kDirtyVertices;
}

float AdvScreenEffect::elapsedSeconds() const {
  // The ticks are subtracted as integers and divided as doubles, so a large clock value does not
  // cost precision.
  return static_cast<float>(static_cast<double>(nowTicks_ - startTicks_) / static_cast<double>(kAdvTicksPerSecond));
}

float AdvScreenEffect::advance(int32_t milliseconds) {
  nowTicks_ = advClock().ticks();
  if (nowTicks_ < startTicks_) startTicks_ = nowTicks_;
  const float elapsed = elapsedSeconds();
  uniforms_.time = elapsed;
  // For 2000 ms, 0.5 s gives 0.25, while 3 s gives 1.5 and is capped at 1.
  return milliseconds > 0 ? std::min(elapsed * 1000.0f / static_cast<float>(milliseconds), 1.0f) : 1.0f;
}

// advance writes the time without marking the block, so this call must follow it for the new time
// to be uploaded.
void AdvScreenEffect::setBlock(float effect, float progress) {
  uniforms_.effect = effect;
  uniforms_.progress = progress;
  dirty_ |= kDirtyUniforms;
}

// The order matters: the descriptor set takes the uniform buffer and sampler made before it, and
// the pipeline takes the descriptor set and render pass.
void AdvScreenEffect::rebuild() {
  zvkInstanceData* instance = advDrawInstance();
  renderPass_ = makeColorRenderPass(instance, target_);
  sampler_ = makeSampler(instance, 1, 2);
  uniformBuffer_ = makeCompositorUniformBuffer(instance, uniforms_, (prefix_ + "_UniformBuffer").c_str());
  vertexBuffer_ = makeCompositorVertexBuffer(instance, vertices_, (prefix_ + "_VertexBuffer").c_str());
  descriptorSet_ =
      makeCompositorDescriptorSet(instance, uniformBuffer_.get(), slot0_, slot1_, pattern_, sampler_.get());
  pipeline_ = makeCompositorPipeline(instance, descriptorSet_.get(), renderPass_.get(), vertexShader_, fragmentShader_);
}

void AdvScreenEffect::drawPasses(zvkCommandBufferData* commandBuffer, const char* copyLabel) {
  // Without a size there is nothing to copy into or draw over, and the fit would divide by zero.
  const auto [targetWidth, targetHeight] = advTextureSize(target_);
  const auto [scratchWidth, scratchHeight] = advTextureSize(scratch_.get());
  if (targetWidth == 0 || targetHeight == 0 || scratchWidth == 0 || scratchHeight == 0) return;
  // The copy is recorded on every draw, whatever the dirty bits say, and before the effect pass
  // overwrites the target it reads from.
  renderToTexture(player_, commandBuffer, copyLabel, scratch_.get(), target_, nullptr, kAdvBlendOpaque, true, 0,
                  kAdvNoClip);
  // Rebuilding comes before the uploads below, so that they go into the new buffers.
  if (dirty_ & kDirtyRebuild) {
    rebuild();
    dirty_ &= ~kDirtyRebuild;
  }
  advgpu::markerBegin(commandBuffer, debugName_.c_str());
  if (dirty_ & kDirtyUniforms) {
    if (uniformBuffer_) advgpu::updateBuffer(commandBuffer, uniformBuffer_.get(), sizeof uniforms_, &uniforms_);
    dirty_ &= ~kDirtyUniforms;
  }
  if (dirty_ & kDirtyVertices) {
    // The quad starts as zeros and rebuild creates the vertex buffer from whatever it holds, so
    // this fit must reach the buffer before the pass is recorded.
    vertices_ = fitCompositorQuad(targetWidth, targetHeight, scratchWidth, scratchHeight, false);
    if (vertexBuffer_) advgpu::updateBuffer(commandBuffer, vertexBuffer_.get(), sizeof vertices_, vertices_.data());
    dirty_ &= ~kDirtyVertices;
  }
  recordFullPass(commandBuffer, 0, 0, targetWidth, targetHeight, 0, 0, targetWidth, targetHeight, renderPass_.get(),
                 pipeline_.get(), descriptorSet_.get(), vertexBuffer_.get(), 4);
  advgpu::markerEnd(commandBuffer);
}

}  // namespace brisk::game
