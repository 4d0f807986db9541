#include "game/scene/draw/adv_compositor.h"

#include <algorithm>
#include <utility>

#include "game/player/adv_player.h"
#include "game/scene/draw/adv_render_texture.h"

namespace brisk::game {

AdvCompositor::AdvCompositor(AdvPlayer* player, std::string debugName)
    : player_(player), debugName_(std::move(debugName)) {
  target_ = player_ ? player_->getScreenTexture() : nullptr;
}

AdvCompositor::~AdvCompositor() {
  vertexBuffer_.reset();
  uniformBuffer_.reset();
  sampler_.reset();
  descriptorSet_.reset();
  renderPass_.reset();
  pipeline_.reset();
  laterAlonePipeline_.reset();
}

// ---- setters

void AdvCompositor::setTarget(zvkTextureData* target) {
  target_ = target;
  dirty_ |= kDirtyRebuild | kDirtyVertices;
}

void AdvCompositor::setShaders(zvkShaderData* vertexShader, zvkShaderData* fragmentShader) {
  vertexShader_ = vertexShader;
  fragmentShader_ = fragmentShader;
  dirty_ |= kDirtyRebuild;
}

void AdvCompositor::setSourceTexture(int index, zvkTextureData* texture) {
  if (index != 0 && index != 1) return;
  sources_[index] = texture;
  dirty_ |= kDirtyRebuild;
}

void AdvCompositor::setPatternTexture(zvkTextureData* pattern) {
  pattern_ = pattern;
  dirty_ |= kDirtyRebuild;
}

void AdvCompositor::setPositions(float x0, float y0, float x1, float y1) {
  uniforms_.positions[0] = x0;
  uniforms_.positions[1] = -y0;
  uniforms_.positions[2] = x1;
  uniforms_.positions[3] = -y1;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setEffect(float effect) {
  uniforms_.effect = effect;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setTime(float milliseconds) {
  uniforms_.time = milliseconds;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setProgress(float progress) {
  uniforms_.progress = progress;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setCameraValue(float value) {
  uniforms_.cameraValue = value;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setWeight(float weight) {
  uniforms_.weight = weight;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setLoopCount(int32_t count) {
  uniforms_.loopCount = count;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setPower(float power) {
  uniforms_.power = power;
  dirty_ |= kDirtyUniforms;
}

void AdvCompositor::setWindow(float left, float top, float right, float bottom) { window_ = {left, top, right, bottom}; }

void AdvCompositor::setFit16x9(bool fit) { fit16x9_ = fit; }

// ---- drawing

void AdvCompositor::rebuild() {
  zvkInstanceData* instance = advDrawInstance();
  laterAlonePipeline_.reset();
  renderPass_ = makeColorRenderPass(instance, target_);
  sampler_ = makeSampler(instance, 1, 2);
  uniformBuffer_ = makeCompositorUniformBuffer(instance, uniforms_);
  vertexBuffer_ = makeCompositorVertexBuffer(instance, vertices_);
  descriptorSet_ =
      makeCompositorDescriptorSet(instance, uniformBuffer_.get(), sources_[0], sources_[1], pattern_, sampler_.get());
  pipeline_ = makeCompositorPipeline(instance, descriptorSet_.get(), renderPass_.get(), vertexShader_, fragmentShader_);
}

AdvCompositorQuad fitCompositorQuad(uint32_t targetWidth, uint32_t targetHeight, uint32_t sourceWidth,
                                    uint32_t sourceHeight, bool fit16x9) {
  const float targetAspect = static_cast<float>(targetWidth) / static_cast<float>(targetHeight);
  const float sourceAspect = static_cast<float>(sourceWidth) / static_cast<float>(sourceHeight);
  float x = 1.0f;
  float y = 1.0f;
  if (fit16x9) {
    // A 16:9 picture on the target's height: bars beside a wider target, the sides cut on a narrower one.
    x = 1.7777778f / targetAspect;
  } else if (targetAspect > sourceAspect) {
    y = targetAspect / sourceAspect;  // the source fills the width; top and bottom are cut
  } else {
    x = sourceAspect / targetAspect;  // the source fills the height; the sides are cut
  }
  return {
      AdvCompositorVertex{{-x, y, 0.0f, 1.0f}, {0.0f, 0.0f}},
      AdvCompositorVertex{{x, y, 0.0f, 1.0f}, {1.0f, 0.0f}},
      AdvCompositorVertex{{-x, -y, 0.0f, 1.0f}, {0.0f, 1.0f}},
      AdvCompositorVertex{{x, -y, 0.0f, 1.0f}, {1.0f, 1.0f}},
  };
}

void AdvCompositor::draw(zvkCommandBufferData* commandBuffer) {
  if (uniforms_.progress <= 0.0f || !sources_[0] || !sources_[1]) return;
  // Without a size the fit would divide by zero: nothing to draw into or from.
  const auto [targetWidth, targetHeight] = advTextureSize(target_);
  const auto [sourceWidth, sourceHeight] = advTextureSize(sources_[0]);
  if (targetWidth == 0 || targetHeight == 0 || sourceWidth == 0 || sourceHeight == 0) return;
  // Two transparent black pictures cross-faded are transparent black, which the Normal blend lays
  // over the target without changing a bit of it: nothing to draw (what is due to upload waits).
  if (crossFades() && advgpu::holdsTransparentBlack(sources_[0]) && advgpu::holdsTransparentBlack(sources_[1])) return;
  if (dirty_ & kDirtyRebuild) {
    rebuild();
    dirty_ &= ~kDirtyRebuild;
  }
  if (dirty_ & kDirtyUniforms) {
    if (uniformBuffer_) advgpu::updateBuffer(commandBuffer, uniformBuffer_.get(), sizeof uniforms_, &uniforms_);
    dirty_ &= ~kDirtyUniforms;
  }
  if (dirty_ & kDirtyVertices) {
    vertices_ = fitCompositorQuad(targetWidth, targetHeight, sourceWidth, sourceHeight, fit16x9_);
    if (vertexBuffer_) advgpu::updateBuffer(commandBuffer, vertexBuffer_.get(), sizeof vertices_, vertices_.data());
    dirty_ &= ~kDirtyVertices;
  }
  zvkPipelineData* pipeline = pipeline_.get();
  if (showsLaterAlone()) {
    if (!laterAlonePipeline_ && player_->crossFadeLaterShader) {
      laterAlonePipeline_ = makeCompositorPipeline(advDrawInstance(), descriptorSet_.get(), renderPass_.get(),
                                                   vertexShader_, player_->crossFadeLaterShader.get());
    }
    if (laterAlonePipeline_) pipeline = laterAlonePipeline_.get();
  }
  const auto [left, top, right, bottom] = window_;
  const float width = static_cast<float>(targetWidth);
  const float height = static_cast<float>(targetHeight);
  // A window reaching past the right or bottom edge moves the whole picture along with it.
  const int32_t viewportX = right > 1.0f ? static_cast<int32_t>(std::min(right - 1.0f, left) * width) : 0;
  const int32_t viewportY = bottom > 1.0f ? static_cast<int32_t>(std::min(bottom - 1.0f, top) * height) : 0;
  const int32_t scissorX = static_cast<int32_t>(width * left);
  const int32_t scissorY = static_cast<int32_t>(height * top);
  const int32_t scissorWidth = static_cast<int32_t>(width * right) - scissorX;
  const int32_t scissorHeight = static_cast<int32_t>(height * bottom) - scissorY;
  drawFullPass(commandBuffer, debugName_.c_str(), viewportX, viewportY, targetWidth, targetHeight, scissorX, scissorY,
               static_cast<uint32_t>(std::max(scissorWidth, 0)), static_cast<uint32_t>(std::max(scissorHeight, 0)),
               renderPass_.get(), pipeline, descriptorSet_.get(), vertexBuffer_.get(), 4);
}

bool AdvCompositor::crossFades() const {
  if (!player_ || !fragmentShader_) return false;
  const auto found = player_->fragmentShaders.find(kAdvCrossFadeWay);
  return found != player_->fragmentShaders.end() && found->second.get() == fragmentShader_;
}

bool AdvCompositor::showsLaterAlone() const {
  if (!crossFades()) return false;
  if (advgpu::holdsTransparentBlack(sources_[0])) return true;
  if (!(uniforms_.effect >= 1.0f && uniforms_.progress >= 1.0f && uniforms_.cameraValue == 0.0f)) return false;
  const zvkTextureDesc* desc = target_ ? zvkGetTextureDesc(target_) : nullptr;
  return desc && (desc->format == zvkFormat::R8G8B8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_UNORM);
}

AdvHolder<AdvCompositor> makeAdvCompositor(AdvPlayer* player, const std::string& debugName) {
  return makeAdvHolder<AdvCompositor>(player, debugName);
}

// ---- builders

AdvGpuBuffer makeCompositorUniformBuffer(zvkInstanceData* instance, const AdvCompositorUniforms& block,
                                         const char* name) {
  return makeUpdatableBuffer(name, instance, sizeof block, 1, zvkBufferUsage::CONSTANT_BIT,
                             &block);
}

AdvGpuBuffer makeCompositorVertexBuffer(zvkInstanceData* instance, const AdvCompositorQuad& vertices,
                                        const char* name) {
  return makeUpdatableBuffer(name, instance, sizeof(AdvCompositorVertex),
                             static_cast<uint32_t>(vertices.size()), zvkBufferUsage::VERTEX_BIT, vertices.data());
}

AdvGpuDescriptorSet makeCompositorDescriptorSet(zvkInstanceData* instance, zvkBufferData* uniformBuffer,
                                                zvkTextureData* source0, zvkTextureData* source1,
                                                zvkTextureData* pattern, zvkSamplerData* sampler) {
  AdvDescriptorItems items;
  items.addBuffer(1, uniformBuffer);
  items.addTexture(0, source0, sampler);
  items.addTexture(1, source1, sampler);
  if (pattern) items.addTexture(2, pattern, sampler);
  return items.create(instance);
}

AdvGpuPipeline makeCompositorPipeline(zvkInstanceData* instance, zvkDescriptorSetData* /*descriptorSet*/,
                                      zvkRenderPassData* /*renderPass*/, zvkShaderData* vertexShader,
                                      zvkShaderData* fragmentShader) {
  static const zvkVertexAttribute kAttributes[] = {
      {0, 0, zvkFormat::R32G32B32A32_FLOAT, static_cast<uint32_t>(offsetof(AdvCompositorVertex, position))},
      {1, 0, zvkFormat::R32G32_FLOAT, static_cast<uint32_t>(offsetof(AdvCompositorVertex, uv))},
  };
  return makeDrawPipeline(instance, vertexShader, fragmentShader, sizeof(AdvCompositorVertex), kAttributes, 2,
                          kAdvTriangleStrip, kAdvBlendNormal);
}

}  // namespace brisk::game
