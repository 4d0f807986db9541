/*
 * Draws batches of camera-facing sprites in the order given, since blending depends on it. draw
 * stores the camera and shading in members, then gathers runs of batches for drawQuadBatches,
 * which writes four vertices per sprite into a shared buffer. Batches with a frame grid go to
 * drawFlipbookBatch if the device has the shader for it: the geometry stage gets one point per
 * sprite and reads frame rectangles written by a compute pass. Otherwise they are drawn as quads
 * too. Buffers and the quad shader are made on first use, and a failed attempt is not repeated.
 */
#include "spark/sprite_particles/src/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sprite_particles {

namespace {

constexpr uint32_t kVerticesPerSprite = 4;
constexpr uint32_t kIndicesPerSprite = 6;
constexpr uint32_t kIndexBytesPerSprite = kIndicesPerSprite * sizeof(uint16_t);
constexpr uint32_t kVertexBytesPerSprite = kVerticesPerSprite * kSpriteVertexBytes;
// 16384 sprites use vertices 0 to 65535, which is as far as a 16-bit index reaches.
constexpr uint32_t kMaxSpritesPerPass = 65536 / kVerticesPerSprite;  // 16-bit indices

// Blend modes and sampling of the device.
constexpr int32_t kBlendAlpha = 1;
constexpr int32_t kBlendAdditive = 2;
constexpr int32_t kCullNone = 2;
constexpr int32_t kFilterLinear = 1;
constexpr int32_t kAddressClamp = 0;
constexpr int32_t kFlipbookFacingRotated = 1;

// The flipbook compute pass's grid table (compute constant buffer 0 of the flipbook source).
struct GridTableBlock {
  uint32_t gridCount[4];
  float texelSize[4];
  uint32_t grids[SpriteRenderer::kFlipbookGridCapacity][4];
};
// The flipbook geometry stage's view block (geometry constant buffer 0).
struct FlipbookViewBlock {
  float viewProjection[16];
  float cameraRight[4];
  float cameraUp[4];
  uint32_t batchGrid[4];
};
// One sprite of the flipbook geometry stage's sprite block (geometry constant buffer 1).
struct FlipbookSpriteBlock {
  float centerSize[4];
  float color[4];
  float rotationFrame[4];
};
static_assert(sizeof(FlipbookSpriteBlock) == 48);

uint8_t unorm8(float v) {
  // The negated comparison also catches NaN, which becomes 0 and does not reach lround. A value of
  // 0.5 gives 127.5, rounded to 128.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Whether two quad batches draw with the same device state and count in the same layer.
bool drawsAlike(const SpriteBatch& a, const SpriteBatch& b) {
  // The flipbook grids may differ: quads carry their frame's rectangle in their vertices, not in
  // device state.
  return a.blend == b.blend && a.texture == b.texture && a.layer == b.layer;
}

bool hasFlipbook(const SpriteBatch& batch) {
  return std::max(batch.flipbookColumns, 1u) * std::max(batch.flipbookRows, 1u) > 1;
}

// The texture rectangle of a frame of a grid, top-left first, row after row.
void frameRect(uint32_t columns, uint32_t rows, uint32_t frame, float rect[4]) {
  columns = std::max(columns, 1u);
  rows = std::max(rows, 1u);
  // Frames past the end start over. In a grid of 4 columns and 2 rows frame 13 becomes 5, which is
  // column 1 of row 1: the rectangle from 0.25, 0.5 to 0.5, 1.
  frame %= columns * rows;
  float w = 1.0f / float(columns), h = 1.0f / float(rows);
  rect[0] = float(frame % columns) * w;
  rect[1] = float(frame / columns) * h;
  rect[2] = rect[0] + w;
  rect[3] = rect[1] + h;
}

Sprite shaded(const Sprite& sprite, const BatchShade& shade) {
  Sprite out = sprite;
  // Alpha is copied unchanged. The result may leave the range 0 to 1: unorm8 clamps it for quads,
  // while the flipbook path passes it on as it is.
  for (int c = 0; c < 3; ++c) out.color[c] = sprite.color[c] * shade.scale[c] + shade.offset[c];
  return out;
}

}  // namespace

// The fog function, if set, is asked once per batch, at the batch's centre, so all its sprites
// share one colour and amount however far apart they are.
BatchShade shadeOf(const SpriteBatch& batch, const ViewShading& shading, const float eye[3], const float* viewMatrix) {
  BatchShade shade;
  float fog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (shading.fog) shading.fog(fog, batch.center, eye, viewMatrix);
  // An infinite or NaN amount counts as no fog; clamp alone would let a NaN through.
  const float amount = std::isfinite(fog[3]) ? std::clamp(fog[3], 0.0f, 1.0f) : 0.0f;
  for (int c = 0; c < 3; ++c) {
    shade.scale[c] = shading.tint[c] * (1.0f - amount);
    // Example with tint 1, fog 0.8 and amount 0.25: a colour of 0.5 becomes 0.5 * 0.75 + 0.2 =
    // 0.575 with alpha blending. An additive batch only fades, to 0.375, because adding the fog
    // colour to the target would brighten it.
    shade.offset[c] = batch.blend == SpriteBlend::Alpha && std::isfinite(fog[c]) ? fog[c] * amount : 0.0f;
  }
  return shade;
}

// Reads the shading, eye and view matrix that draw has stored, so it is meaningful only within a
// draw call.
BatchShade SpriteRenderer::shade(const SpriteBatch& batch) const { return shadeOf(batch, shading_, eye_, viewMatrix_); }

// Row-major; with points as rows, `a` is applied first. The product is built in a local matrix, so
// `out` may be the same array as `a` or `b`.
void multiplyMatrices(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  }
  std::memcpy(out, r, sizeof r);
}

void writeSpriteQuad(const Sprite& sprite, const float right[3], const float up[3], const float rect[4],
                     SpriteVertex* out) {
  const float half = sprite.size * 0.5f;
  const float s = std::sin(sprite.rotation), c = std::cos(sprite.rotation);
  float r[3], u[3];
  // Turns both axes by the rotation, from right towards up, and scales them to half the size. At a
  // quarter turn r points along up and u against right.
  for (int i = 0; i < 3; ++i) {
    r[i] = (right[i] * c + up[i] * s) * half;
    u[i] = (up[i] * c - right[i] * s) * half;
  }
  // Upper left, upper right, lower left, lower right. The index pattern in makeResources relies on
  // this order.
  const float corner[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
  const uint8_t color[4] = {unorm8(sprite.color[0]), unorm8(sprite.color[1]), unorm8(sprite.color[2]),
                            unorm8(sprite.color[3])};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 3; ++i) out[v].position[i] = sprite.center[i] + r[i] * corner[v][0] + u[i] * corner[v][1];
    std::memcpy(out[v].color, color, 4);
    out[v].uv[0] = corner[v][0] < 0.0f ? rect[0] : rect[2];
    out[v].uv[1] = corner[v][1] > 0.0f ? rect[1] : rect[3];
  }
}

SpriteRendererLimits spriteRendererLimits(const InitializeParameter& parameter) {
  SpriteRendererLimits limits;
  if (parameter.vertexMemoryBytes != 0) limits.vertexBytes = parameter.vertexMemoryBytes;
  if (parameter.indexMemoryBytes != 0) limits.indexBytes = parameter.indexMemoryBytes;
  return limits;
}

SpriteRenderer::SpriteRenderer(Device& device, const SpriteRendererLimits& limits)
    : device_(device), limits_(limits) {
  // This is 0 when either buffer is too small for one sprite; makeResources then fails and no
  // quads are drawn.
  spritesPerPass_ = std::min({limits.vertexBytes / kVertexBytesPerSprite, limits.indexBytes / kIndexBytesPerSprite,
                              kMaxSpritesPerPass});
}

SpriteRenderer::~SpriteRenderer() {
  Resource* owned[] = {vertices_, indices_, spriteShader_, frameRects_, gridTable_, flipbookView_, flipbookSprites_};
  for (Resource* r : owned) {
    if (r) r->release();
  }
}

bool SpriteRenderer::makeResources() {
  if (resourcesTried_) return resourcesMade_;
  resourcesTried_ = true;
  if (spritesPerPass_ == 0) return false;
  std::vector<uint16_t> pattern(size_t(spritesPerPass_) * kIndicesPerSprite);
  for (uint32_t q = 0; q < spritesPerPass_; ++q) {
    // Two triangles over four corners: sprite 2 gets 8, 9, 10 and 10, 9, 11. The pattern does not
    // depend on the sprites, so the index buffer is filled once.
    const uint16_t v = static_cast<uint16_t>(q * kVerticesPerSprite);
    const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3)};
    std::memcpy(&pattern[size_t(q) * kIndicesPerSprite], quad, sizeof quad);
  }
  vertices_ = device_.createVertexBuffer(spritesPerPass_ * kVertexBytesPerSprite, true, nullptr);
  indices_ = device_.createIndexBuffer(uint32_t(pattern.size() * sizeof(uint16_t)), false, pattern.data());
  resourcesMade_ = vertices_ && indices_;
  return resourcesMade_;
}

bool SpriteRenderer::flipbookAvailable() {
  if (flipbookTried_) return flipbookMade_;
  flipbookTried_ = true;
  // Without this shader draw sends flipbook batches down the quad path, where frameRect does the
  // table's work.
  if (!device_.flipbookShader(kFlipbookFacingRotated, false)) return false;
  frameRects_ = device_.createStructuredBuffer(16, kFrameRectCapacity);
  gridTable_ = device_.createConstantBuffer(sizeof(GridTableBlock));
  flipbookView_ = device_.createConstantBuffer(sizeof(FlipbookViewBlock));
  flipbookSprites_ = device_.createConstantBuffer(kFlipbookSpritesPerDraw * sizeof(FlipbookSpriteBlock));
  flipbookMade_ = frameRects_ && gridTable_ && flipbookView_ && flipbookSprites_;
  // Entry 0: the whole image, for grids the table has no room for.
  if (flipbookMade_) grids_.push_back({1, 1, 0});
  return flipbookMade_;
}

uint32_t SpriteRenderer::gridBase(uint32_t columns, uint32_t rows) {
  columns = std::max(columns, 1u);
  rows = std::max(rows, 1u);
  for (const FlipbookGrid& g : grids_) {
    if (g.columns == columns && g.rows == rows) return g.base;
  }
  const uint32_t frames = columns * rows;
  // When the table or the rectangles run out the answer is 0, the whole-image entry: such a batch
  // shows its complete texture instead of single frames.
  if (grids_.size() >= kFlipbookGridCapacity || frames > kFrameRectCapacity - nextRect_) return 0;
  grids_.push_back({columns, rows, nextRect_});
  // A grid takes one run of rectangles, 8 for 4 by 2. The dirty mark makes draw run the compute
  // pass before they are used.
  nextRect_ += frames;
  rectsDirty_ = true;
  return grids_.back().base;
}

void SpriteRenderer::dispatchFrameRects() {
  GridTableBlock table = {};
  table.gridCount[0] = uint32_t(grids_.size());
  for (size_t i = 0; i < grids_.size(); ++i) {
    table.grids[i][0] = grids_[i].columns;
    table.grids[i][1] = grids_[i].rows;
    table.grids[i][2] = grids_[i].base;
  }
  device_.writeConstantBuffer(gridTable_, &table, sizeof table);
  device_.setComputeShader(kFlipbookComputeShader);
  device_.bindComputeConstantBuffer(0, gridTable_);
  device_.bindComputeStructuredBufferForWrite(0, frameRects_);
  // Rounds up in steps of 64: 1 to 64 grids take one group, 65 take two.
  device_.dispatch((table.gridCount[0] + 63) / 64, 1, 1);
  // The buffer has to leave the write slot before drawFlipbookBatch binds it for reading in the
  // geometry stage.
  device_.bindComputeStructuredBufferForWrite(0, nullptr);
  rectsDirty_ = false;
}

void SpriteRenderer::setBatchState(const SpriteBatch& batch) {
  device_.setBlendMode(batch.blend == SpriteBlend::Additive ? kBlendAdditive : kBlendAlpha, 0);
  device_.setDepthState(true, false, false);
  device_.setCullClass(kCullNone);
  device_.setPixelTexture(0, batch.texture, kFilterLinear, kAddressClamp, kAddressClamp, true);
}

DrawPassResult SpriteRenderer::draw(const RenderRecord& view, std::span<const SpriteBatch> batches,
                                    const ViewShading& shading) {
  DrawPassResult result;
  result.batches = uint32_t(batches.size());
  if (!view.viewMatrix || !view.projectionMatrix || batches.empty()) return result;
  // Row-major with the translation in v[12] to v[14]. The eye is found by transposing the axes,
  // which works only if they are orthonormal: with identity axes and translation 0, 0, -5 it lies
  // at 0, 0, 5.
  const float* v = view.viewMatrix;
  shading_ = shading;
  viewMatrix_ = v;
  // The camera's place: the view matrix's translation row taken back through its axes.
  for (int i = 0; i < 3; ++i) eye_[i] = -(v[12] * v[i * 4] + v[13] * v[i * 4 + 1] + v[14] * v[i * 4 + 2]);
  multiplyMatrices(v, view.projectionMatrix, viewProjection_);
  // The camera's axes in the world: the view matrix's first two columns (points are rows).
  const float right[3] = {v[0], v[4], v[8]};
  const float up[3] = {v[1], v[5], v[9]};
  std::memcpy(cameraRight_, right, sizeof right);
  std::memcpy(cameraUp_, up, sizeof up);

  device_.begin();
  bool anyFlipbook = false;
  for (const SpriteBatch& b : batches) anyFlipbook = anyFlipbook || (hasFlipbook(b) && !b.sprites.empty());
  const bool gpuFlipbook = anyFlipbook && flipbookAvailable();
  if (gpuFlipbook) {
    // All grids of this call are entered before the single compute pass, so gridBase adds nothing
    // when drawFlipbookBatch asks again and the rectangles stay the same between draws.
    for (const SpriteBatch& b : batches) {
      if (hasFlipbook(b) && !b.sprites.empty()) gridBase(b.flipbookColumns, b.flipbookRows);
    }
    if (rectsDirty_) dispatchFrameRects();
  }
  // Batches in order; a run of quad batches shares one fill of the vertex buffer.
  quadRun_.clear();
  for (const SpriteBatch& b : batches) {
    if (b.sprites.empty()) continue;
    if (gpuFlipbook && hasFlipbook(b)) {
      // The quads gathered so far go first; drawn after this flipbook they would blend in the
      // wrong order.
      drawQuadBatches(quadRun_, result);
      quadRun_.clear();
      drawFlipbookBatch(b, result);
    } else {
      quadRun_.push_back(&b);
    }
  }
  drawQuadBatches(quadRun_, result);
  device_.end();
  return result;
}

void SpriteRenderer::drawQuadBatches(const std::vector<const SpriteBatch*>& batches, DrawPassResult& result) {
  if (batches.empty() || !makeResources()) return;
  if (!spriteShaderTried_) {
    spriteShaderTried_ = true;
    const ShaderDescription description = spriteShaderDescription(false);
    if (!device_.findShader(description, &spriteShader_)) {
      // Null after a failure, so the check below and the destructor do not take it for a shader.
      spriteShader_ = nullptr;
      if (!device_.createShader(description, &spriteShader_)) spriteShader_ = nullptr;
    }
  }
  if (!spriteShader_) return;

  size_t batchIndex = 0;
  uint32_t spriteIndex = 0;  // within batches[batchIndex]
  // Example with 100 sprites per pass and batches of 60 and 70: the first pass takes 60 and 40,
  // the second the remaining 30. spriteIndex carries the place in a split batch over to the next
  // pass.
  while (batchIndex < batches.size()) {
    // Fill one pass: as many sprites as the buffers hold.
    auto* out = static_cast<SpriteVertex*>(device_.mapVertexBuffer(vertices_, 0));
    // A failed map ends the run; what earlier passes drew stays in `result`.
    if (!out) return;
    std::vector<QuadDraw>& draws = quadDraws_;
    draws.clear();
    uint32_t used = 0;
    while (batchIndex < batches.size() && used < spritesPerPass_) {
      const SpriteBatch& b = *batches[batchIndex];
      const BatchShade look = shade(b);
      const uint32_t count = std::min<uint32_t>(uint32_t(b.sprites.size()) - spriteIndex, spritesPerPass_ - used);
      for (uint32_t i = 0; i < count; ++i) {
        const Sprite sprite = shaded(b.sprites[spriteIndex + i], look);
        float rect[4];
        frameRect(b.flipbookColumns, b.flipbookRows, sprite.frame, rect);
        writeSpriteQuad(sprite, cameraRight_, cameraUp_, rect, out + size_t(used + i) * kVerticesPerSprite);
      }
      // Batches next to each other in the buffer that draw with the same state (blend, texture) and
      // count in the same layer's statistics are one draw: its triangles blend in the batches' order.
      if (!draws.empty() && drawsAlike(*draws.back().batch, b) && draws.back().firstSprite + draws.back().spriteCount == used)
        draws.back().spriteCount += count;
      else
        draws.push_back({&b, used, count});
      used += count;
      spriteIndex += count;
      if (spriteIndex == b.sprites.size()) {
        ++batchIndex;
        spriteIndex = 0;
      }
    }
    device_.unmapVertexBuffer(vertices_);
    result.vertexBytes += used * kVertexBytesPerSprite;

    device_.setShader(spriteShader_);
    device_.setIndexBuffer(indices_);
    device_.setConstantListMode(0);
    device_.setVertexConstant(0, viewProjection_, 4, 16);
    for (const QuadDraw& d : draws) {
      setBatchState(*d.batch);
      // The index pattern starts at vertex 0, so a draw is placed by moving the buffer's start:
      // firstSprite 60 begins at vertex 240.
      device_.setVertexBuffer(0, vertices_, d.firstSprite * kVertexBytesPerSprite, kSpriteVertexBytes);
      device_.drawIndexed(Topology::TriangleList, 0, d.spriteCount * kIndicesPerSprite);
      result.indexBytes += d.spriteCount * kIndexBytesPerSprite;
      result.draws.push_back({DrawRow::Sprites, d.batch->layer, d.spriteCount * 2,
                              d.spriteCount * (kVertexBytesPerSprite + kIndexBytesPerSprite) + 64});
    }
  }
}

void SpriteRenderer::drawFlipbookBatch(const SpriteBatch& batch, DrawPassResult& result) {
  Shader* shader = device_.flipbookShader(kFlipbookFacingRotated, false);
  if (!shader) return;
  const uint32_t columns = std::max(batch.flipbookColumns, 1u), rows = std::max(batch.flipbookRows, 1u);
  const uint32_t base = gridBase(columns, rows);
  FlipbookViewBlock viewBlock = {};
  std::memcpy(viewBlock.viewProjection, viewProjection_, sizeof viewProjection_);
  std::memcpy(viewBlock.cameraRight, cameraRight_, sizeof cameraRight_);
  std::memcpy(viewBlock.cameraUp, cameraUp_, sizeof cameraUp_);
  viewBlock.batchGrid[0] = base;
  // Base 0 is the whole-image entry and has one frame, whatever grid the batch asked for.
  viewBlock.batchGrid[1] = base == 0 ? 1 : columns * rows;
  device_.writeConstantBuffer(flipbookView_, &viewBlock, sizeof viewBlock);

  device_.setShader(shader);
  // No vertex or index data is bound, as the geometry stage takes the sprites from its constant
  // buffer. A quad run that follows sets its own shader and buffers again.
  device_.setVertexBuffer(0, nullptr, 0, 0);
  device_.setIndexBuffer(nullptr);
  setBatchState(batch);
  device_.bindGeometryConstantBuffer(0, flipbookView_);
  device_.bindGeometryConstantBuffer(1, flipbookSprites_);
  device_.bindGeometryStructuredBuffer(0, frameRects_);
  FlipbookSpriteBlock block[kFlipbookSpritesPerDraw];
  const BatchShade look = shade(batch);
  // Each round refills the same constant buffer, so a large batch becomes several draws, and only
  // the filled part is sent.
  for (size_t first = 0; first < batch.sprites.size(); first += kFlipbookSpritesPerDraw) {
    const uint32_t count = uint32_t(std::min<size_t>(kFlipbookSpritesPerDraw, batch.sprites.size() - first));
    for (uint32_t i = 0; i < count; ++i) {
      const Sprite s = shaded(batch.sprites[first + i], look);
      block[i] = {{s.center[0], s.center[1], s.center[2], s.size},
                  {s.color[0], s.color[1], s.color[2], s.color[3]},
                  {s.rotation, float(s.frame), 0.0f, 0.0f}};
    }
    device_.writeConstantBuffer(flipbookSprites_, block, count * uint32_t(sizeof(FlipbookSpriteBlock)));
    device_.draw(Topology::PointList, count);
    result.draws.push_back({DrawRow::Flipbook, batch.layer, count * 2,
                            count * uint32_t(sizeof(FlipbookSpriteBlock)) + uint32_t(sizeof viewBlock)});
  }
  // Unbound so that a later dispatchFrameRects can bind the same buffer for writing.
  device_.bindGeometryStructuredBuffer(0, nullptr);
}

}  // namespace sprite_particles
