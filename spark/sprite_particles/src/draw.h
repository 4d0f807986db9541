#pragma once

// The kit's drawing: the sprites of a frame's batches drawn through the host's device.
//
// Batches without a flipbook become camera-facing quads built here, four vertices each, written into
// one dynamic vertex buffer and drawn with a fixed 16-bit index buffer and the sprite shader, one draw
// for each run of neighbouring batches with the same blend, texture and layer. Batches
// with a flipbook (more than one frame) are drawn by the device's flipbook shader: each sprite is one
// point that the geometry stage turns into a quad, reading its sprite from a constant buffer and its
// frame's texture rectangle from a structured buffer that one compute dispatch fills (again only when
// a grid the buffer lacks shows up). A device without the flipbook shader gets those batches as quads
// too, their frame rectangles worked out here.

#include <cstdint>
#include <span>
#include <vector>

#include "spark/sprite_particles/src/kit_state.h"
#include "spark/sprite_particles/src/shader_library.h"
#include "spark/sprite_particles/src/sprite_batch.h"
#include "sprite_particles/device.h"

namespace sprite_particles {

// Rows of the statistics' draw tables this drawing writes.
enum class DrawRow : int32_t { Sprites = 0, Flipbook = 1 };

// What one draw call drew, for the statistics.
struct DrawCallRecord {
  DrawRow row = DrawRow::Sprites;
  uint8_t layer = 0;
  uint32_t primitives = 0;    // triangles
  uint32_t commandBytes = 0;  // vertex, index and constant bytes the draw reads that the kit wrote
};

// The host's fog answer (the kit's host pointer): the fog colour (r, g, b) and, fourth, the fog amount
// for `centre` at the distance between it and `second`; the matrix is handed on unread.
using FogQuery = void (*)(float output[4], const float centre[3], const float second[3], const float matrix[16]);

// How the view being drawn shades its sprites, read when it is drawn: its light (the light listener's
// light plus ambient colour, at most 1 a channel) and the host's fog at each instance's place, seen from
// the view's camera. Alpha-blended sprites fade into the fog colour; additive ones fade out.
struct ViewShading {
  float tint[3] = {1.0f, 1.0f, 1.0f};
  FogQuery fog = nullptr;
};

// A batch's colours under the view's shading: rgb x scale + offset (alpha untouched).
struct BatchShade {
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float offset[3] = {0.0f, 0.0f, 0.0f};
};
BatchShade shadeOf(const SpriteBatch& batch, const ViewShading& shading, const float eye[3], const float* viewMatrix);

struct DrawPassResult {
  std::vector<DrawCallRecord> draws;
  uint32_t batches = 0;      // batches handed in
  uint32_t vertexBytes = 0;  // sprite vertex bytes written
  uint32_t indexBytes = 0;   // sprite index bytes the draws read
};

// Sizes of the drawing's device buffers.
struct SpriteRendererLimits {
  uint32_t vertexBytes = 1u << 20;  // the dynamic vertex buffer
  uint32_t indexBytes = 1u << 18;   // the fixed index buffer
};

// The limits from the kit's set-up (its vertex and index memory; the defaults where it gives 0).
SpriteRendererLimits spriteRendererLimits(const InitializeParameter& parameter);

class SpriteRenderer {
public:
  // Sprites in one constant buffer of the flipbook shader (its geometry stage's array).
  static constexpr uint32_t kFlipbookSpritesPerDraw = 256;
  // Flipbook grids and frame rectangles the structured buffer holds.
  static constexpr uint32_t kFlipbookGridCapacity = 64;
  static constexpr uint32_t kFrameRectCapacity = 4096;
  // Device compute shader 31: the flipbook pass of the kit's compute source 0.
  static constexpr int32_t kFlipbookComputeShader = 31;

  SpriteRenderer(Device& device, const SpriteRendererLimits& limits);
  ~SpriteRenderer();
  SpriteRenderer(const SpriteRenderer&) = delete;
  SpriteRenderer& operator=(const SpriteRenderer&) = delete;

  // Draws the batches, in their order, for the view, between the device's begin and end (nothing
  // when the view lacks a view or projection matrix, or there is no batch).
  DrawPassResult draw(const RenderRecord& view, std::span<const SpriteBatch> batches,
                      const ViewShading& shading = ViewShading{});

  // Sprites one quad pass holds (bounded by both buffers and by 16-bit indices).
  uint32_t spritesPerPass() const { return spritesPerPass_; }

private:
  struct FlipbookGrid {
    uint32_t columns;
    uint32_t rows;
    uint32_t base;
  };
  struct QuadDraw {
    const SpriteBatch* batch;
    uint32_t firstSprite;  // within the pass
    uint32_t spriteCount;
  };

  bool makeResources();
  bool flipbookAvailable();
  // The first frame rectangle of the grid; adds the grid (and asks for a dispatch) when new. The
  // whole image (entry 0) when the table is full.
  uint32_t gridBase(uint32_t columns, uint32_t rows);
  void dispatchFrameRects();
  void drawQuadBatches(const std::vector<const SpriteBatch*>& batches, DrawPassResult& result);
  void drawFlipbookBatch(const SpriteBatch& batch, DrawPassResult& result);
  BatchShade shade(const SpriteBatch& batch) const;
  void setBatchState(const SpriteBatch& batch);

  Device& device_;
  SpriteRendererLimits limits_;
  uint32_t spritesPerPass_ = 0;
  bool resourcesTried_ = false;
  bool resourcesMade_ = false;
  VertexBuffer* vertices_ = nullptr;
  IndexBuffer* indices_ = nullptr;
  Shader* spriteShader_ = nullptr;
  bool spriteShaderTried_ = false;
  // Flipbook resources; made on the first flipbook batch.
  bool flipbookTried_ = false;
  bool flipbookMade_ = false;
  StructuredBuffer* frameRects_ = nullptr;
  ConstantBuffer* gridTable_ = nullptr;
  ConstantBuffer* flipbookView_ = nullptr;
  ConstantBuffer* flipbookSprites_ = nullptr;
  std::vector<FlipbookGrid> grids_;
  uint32_t nextRect_ = 1;
  bool rectsDirty_ = true;
  // Per-draw scratch, kept so that a frame's draws reuse the storage of the last one.
  std::vector<const SpriteBatch*> quadRun_;
  std::vector<QuadDraw> quadDraws_;

  // Constants the device reads by pointer until the next draw.
  float viewProjection_[16] = {};
  float cameraRight_[3] = {};
  float cameraUp_[3] = {};
  // The view being drawn: its shading, its camera's place and its view matrix.
  ViewShading shading_;
  float eye_[3] = {0.0f, 0.0f, 0.0f};
  const float* viewMatrix_ = nullptr;
};

// Writes one sprite's camera-facing quad (top-left, top-right, bottom-left, bottom-right) with the
// texture rectangle (u0, v0)-(u1, v1).
void writeSpriteQuad(const Sprite& sprite, const float right[3], const float up[3], const float rect[4],
                     SpriteVertex* out);
// row-vector 4x4 product a x b (row-major, 16 floats each).
void multiplyMatrices(const float* a, const float* b, float* out);

}  // namespace sprite_particles
