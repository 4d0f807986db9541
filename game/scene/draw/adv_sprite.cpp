/*
 * Keeps a drawer's wanted look in a pass state, a uniform block and a vertex list, and turns it
 * into graphics objects late. Setters write the values and mark dirty bits; prepare answers the
 * bits with a full rebuild or with buffer uploads, then settles viewport and scissor; record binds
 * and draws from what prepare left. The calls therefore go setters, prepare, record. A chain is
 * formed by handing the state that one record returns to the next one, while draw runs a chain of
 * one and ends its render pass.
 */
#include "game/scene/draw/adv_sprite.h"

#include <cstring>
#include <utility>

#include "game/player/adv_player.h"

namespace brisk::game {

namespace {

// Compares bit patterns, not numbers: 0.0 and -0.0 differ, and a NaN equals the same NaN, so
// setting it again is no change.
bool sameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

template <typename T>
bool store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

bool storeFloats(float* field, const float* value, size_t count) {
  if (sameBytes(field, value, count * sizeof(float))) return false;
  std::memcpy(field, value, count * sizeof(float));
  return true;
}

}  // namespace

zvkShaderData* advSpriteVertexShader(AdvPlayer* player) {
  return player ? player->spriteVertexShader.get() : nullptr;
}

// The sign is tested before the cast, since a negative value would turn into a huge index. An
// index past the list gives null.
zvkShaderData* advSpritePixelShader(AdvPlayer* player, AdvSpriteShader which) {
  if (!player || which < 0 || static_cast<size_t>(which) >= player->spriteShaders.size()) return nullptr;
  return player->spriteShaders[static_cast<size_t>(which)].get();
}

// The screen texture is fetched once, here; a drawer that must follow another one needs setTarget.
AdvSprite::AdvSprite(AdvPlayer* player, std::string debugName) : player_(player), debugName_(std::move(debugName)) {
  state_.target = player_ ? player_->getScreenTexture() : nullptr;
  initSpriteUniforms(state_.uniforms);
  state_.blendMode = kAdvBlendNormal;
  state_.topology = kAdvTriangleStrip;
}

AdvSprite::~AdvSprite() {
  model_.clear();
  releaseObjects();
}

void AdvSprite::releaseObjects() {
  vertexBuffer_.reset();
  uniformBuffer_.reset();
  sampler_.reset();
  descriptorSet_.reset();
  renderPass_.reset();
  pipeline_.reset();
  // With capacity 0 the next setVertices finds its list too long and asks for a rebuild, even
  // after a rebuild that failed.
  vertexCapacity_ = 0;
}

// ---- setters

void AdvSprite::setTarget(zvkTextureData* target) {
  if (store(state_.target, target)) markDirty(kDirtyRebuild);
}

void AdvSprite::setShaders(zvkShaderData* vertexShader, zvkShaderData* fragmentShader) {
  // The single | runs both stores; with || a changed vertex shader would leave the new fragment
  // shader unstored.
  const bool changed = store(state_.vertexShader, vertexShader) | store(state_.fragmentShader, fragmentShader);
  if (changed) markDirty(kDirtyRebuild);
}

// Null is replaced before the compare, so repeated nulls log each time but rebuild only if the
// error image differs from the texture held.
void AdvSprite::setTexture(zvkTextureData* texture) {
  if (!texture) {
    advLog(400, "テクスチャの生成に失敗しています.");
    texture = player_ ? player_->getErrorTexture(false) : nullptr;
  }
  if (store(state_.texture0, texture)) markDirty(kDirtyRebuild);
}

void AdvSprite::setMaskTexture(zvkTextureData* mask) {
  if (store(state_.texture1, mask)) markDirty(kDirtyRebuild);
}

void AdvSprite::setExtraUniformBuffer(zvkBufferData* buffer) {
  if (store(state_.extraUniformBuffer, buffer)) markDirty(kDirtyRebuild);
}

void AdvSprite::setBlendMode(AdvBlendMode mode) {
  const float opaque = mode == kAdvBlendOpaque ? 1.0f : 0.0f;
  bool changed = store(state_.blendMode, mode);
  changed |= store(state_.uniforms.opaque, opaque);
  // The pipeline blends by the mode it was built with: a new mode needs a new pipeline.
  if (changed) markDirty(kDirtyRebuild | kDirtyUniforms);
}

// The block holds the transposed form, so the compare is made after transposing: matrix[3], the
// end of the first row, lands in transposed[12].
void AdvSprite::setMatrix(const float matrix[16]) {
  float transposed[16];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) transposed[row * 4 + column] = matrix[column * 4 + row];
  }
  if (storeFloats(state_.uniforms.matrix, transposed, 16)) markDirty(kDirtyUniforms);
}

void AdvSprite::setMulColor(const float color[4]) {
  if (storeFloats(state_.uniforms.mulColor, color, 4)) markDirty(kDirtyUniforms);
}

void AdvSprite::setAddColor(const float color[4]) {
  if (storeFloats(state_.uniforms.addColor, color, 4)) markDirty(kDirtyUniforms);
}

void AdvSprite::setStillImage(bool still) {
  if (store(state_.uniforms.stillImage, still ? 1.0f : 0.0f)) markDirty(kDirtyUniforms);
}

void AdvSprite::setLevel(float level) {
  if (!sameBytes(&state_.uniforms.level, &level, sizeof level)) {
    state_.uniforms.level = level;
    markDirty(kDirtyUniforms);
  }
}

void AdvSprite::setMaskOffset(float x, float y) {
  const float offset[2] = {x, y};
  if (storeFloats(state_.uniforms.maskOffset, offset, 2)) markDirty(kDirtyUniforms);
}

// The size lives in two places, the uniform block and the quad's corners, and each is compared and
// marked on its own.
void AdvSprite::setSize(float width, float height) {
  const float size[2] = {width, height};
  if (storeFloats(state_.uniforms.size, size, 2)) markDirty(kDirtyUniforms);
  if (width_ != width || height_ != height) {
    width_ = width;
    height_ = height;
    markDirty(kDirtyVertices);
  }
}

void AdvSprite::setOrigin(float x, float y) {
  if (originX_ != x || originY_ != y) {
    originX_ = x;
    originY_ = y;
    markDirty(kDirtyVertices);
  }
}

// Marks the vertices at every call, without comparing the lists.
void AdvSprite::setVertices(const std::vector<AdvVertex>& vertices) {
  model_ = vertices;
  markDirty(kDirtyVertices);
  // The vertex buffer holds what it was made for, and the sampler's addressing follows the mode.
  const bool model = !model_.empty();
  // A buffer made for 6 vertices takes a list of 5 by upload; a list of 7 needs a new buffer.
  const uint32_t needed = model ? static_cast<uint32_t>(model_.size()) : 4u;
  if (model != modelBuilt_ || needed > vertexCapacity_) markDirty(kDirtyRebuild);
}

// Marks nothing, because prepare reads the rectangle at every call.
void AdvSprite::setClipRect(float x, float y, float width, float height) {
  clip_[0] = x;
  clip_[1] = y;
  clip_[2] = width;
  clip_[3] = height;
}

// ---- drawing

void AdvSprite::buildQuad() {
  // The origin is the point of the quad that sits at (0, 0), with y upwards: size 100x50 and
  // origin (50, 25) give left -50, top 25, right 50, bottom -25.
  const float left = -originX_;
  const float top = originY_;
  const float right = left + width_;
  const float bottom = top - height_;
  // Strip order: the first three corners make one triangle, the last three the other. Another
  // order would fold the quad.
  const float corners[4][4] = {
      {left, top, uLeft_, vTop_},
      {right, top, uRight_, vTop_},
      {left, bottom, uLeft_, vBottom_},
      {right, bottom, uRight_, vBottom_},
  };
  for (int i = 0; i < 4; ++i) {
    quad_[i] = AdvVertex{{corners[i][0], corners[i][1], 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {corners[i][2], corners[i][3]}};
  }
}

void AdvSprite::rebuild() {
  zvkInstanceData* instance = advDrawInstance();
  const bool model = !model_.empty();
  if (!model) buildQuad();
  // Made afresh and kept only all together: when one cannot be made, those made before it go again and
  // the drawer holds none until a later change rebuilds it.
  AdvGpuRenderPass renderPass = makeColorRenderPass(instance, state_.target);
  AdvGpuSampler sampler = makeSampler(instance, 1, model ? 0 : 2);
  AdvGpuBuffer uniformBuffer =
      makeUniformBuffer("UB0_AdvSprite", instance, sizeof(AdvSpriteUniforms), &state_.uniforms);
  AdvGpuBuffer vertexBuffer =
      model ? makeVertexBuffer("VB_AdvModel", instance, static_cast<uint32_t>(model_.size()), model_.data())
            : makeVertexBuffer("VB_AdvSprite", instance, 4, quad_);
  // The set is made from the buffers and sampler above, and the pipeline from the set and render
  // pass, so the order of creation matters.
  AdvGpuDescriptorSet descriptorSet = makeSpriteDescriptorSet(
      instance, uniformBuffer.get(), state_.extraUniformBuffer, state_.texture0, state_.texture1, sampler.get());
  AdvGpuPipeline pipeline = makeSpritePipeline(instance, descriptorSet.get(), renderPass.get(), state_.vertexShader,
                                               state_.fragmentShader, state_.blendMode, state_.topology);
  const bool whole = renderPass && sampler && uniformBuffer && vertexBuffer && descriptorSet && pipeline;
  // The old objects go only after the new ones were tried, and go even if that failed, so nothing
  // stale is drawn.
  releaseObjects();
  modelBuilt_ = model;
  if (!whole) return;
  pipeline_ = std::move(pipeline);
  renderPass_ = std::move(renderPass);
  descriptorSet_ = std::move(descriptorSet);
  sampler_ = std::move(sampler);
  uniformBuffer_ = std::move(uniformBuffer);
  vertexBuffer_ = std::move(vertexBuffer);
  vertexCapacity_ = model ? static_cast<uint32_t>(model_.size()) : 4u;
}

void AdvSprite::prepare(zvkCommandBufferData* commandBuffer) {
  if (dirty_ & kDirtyRebuild) {
    rebuild();
    // New buffers start with the current block and vertices: nothing left to upload.
    dirty_ &= ~kDirtyAll;
  }
  if (dirty_ & kDirtyVertices) {
    // The quad is computed even without a buffer, so quadVertices() stays current.
    if (model_.empty()) {
      buildQuad();
      if (vertexBuffer_) advgpu::updateBuffer(commandBuffer, vertexBuffer_.get(), sizeof quad_, quad_);
    } else if (vertexBuffer_) {
      // A list shorter than the buffer overwrites just its front; record draws model_.size()
      // vertices, so the old tail is not read.
      advgpu::updateBuffer(commandBuffer, vertexBuffer_.get(), static_cast<uint32_t>(model_.size() * sizeof(AdvVertex)),
                           model_.data());
    }
    dirty_ &= ~kDirtyVertices;
  }
  if (dirty_ & kDirtyUniforms) {
    // Without a buffer the bit is dropped and no value is lost: the next rebuild starts its buffer
    // from the whole block.
    if (uniformBuffer_) {
      advgpu::updateBuffer(commandBuffer, uniformBuffer_.get(), sizeof(AdvSpriteUniforms), &state_.uniforms);
    }
    dirty_ &= ~kDirtyUniforms;
  }
  setPassViewport(state_, player_);
  // Written after setPassViewport so that the clip has the last word on the scissor. Both sides
  // must be positive, and the casts cut fractions: 10.9 becomes 10.
  if (clip_[2] > 0.0f && clip_[3] > 0.0f) {
    state_.scissorX = static_cast<int32_t>(clip_[0]);
    state_.scissorY = static_cast<int32_t>(clip_[1]);
    state_.scissorWidth = static_cast<int32_t>(clip_[2]);
    state_.scissorHeight = static_cast<int32_t>(clip_[3]);
  }
}

const AdvPassState* AdvSprite::record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous) {
  // Without its objects the drawer draws nothing and leaves the chain as it was.
  if (!pipeline_) return previous;
  advgpu::markerBegin(commandBuffer, debugName_.c_str());
  bindChained(commandBuffer, state_, previous, renderPass_.get(), pipeline_.get(), descriptorSet_.get());
  advgpu::bindVertexBuffer(commandBuffer, vertexBuffer_.get());
  // The count comes from the list as it is now, so the vertices must not change between prepare
  // and record.
  advgpu::draw(commandBuffer, model_.empty() ? 4u : static_cast<uint32_t>(model_.size()));
  advgpu::markerEnd(commandBuffer);
  // Points at the drawer's own state: a setter or prepare called before the next drawer records
  // would alter what that one compares with.
  return &state_;
}

void AdvSprite::draw(zvkCommandBufferData* commandBuffer) {
  prepare(commandBuffer);
  // With no previous state, null means that nothing was recorded, so there is no render pass to
  // end.
  if (record(commandBuffer, nullptr)) advgpu::endRenderPass(commandBuffer);
}

}  // namespace brisk::game
