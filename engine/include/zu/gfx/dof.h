#pragma once

// Depth of field, a task of the pass's table ("dof"): blurs what lies outside a band of view distance
// around the focus by scattering sprites, on the objects whose mask asks for it (0x8). Three draws:
// the focus pass copies the source into the work target weighting each pixel by its sharpness, the
// sprite pass adds one bokeh sprite per cell of a grid over the frame, sized by the blur at the cell's
// centre, and the resolve divides the summed colour by the summed weight into the destination.
//
// At a view distance z: blur b = min(max(|focus - z| - range, 0) / max(fade width, 1e-4), 1), focus
// weight f = 1 - b. The block (holder constant buffer 5, both stages' b2) holds the four settings and
// the sprite grid's columns and rows.
//
// The grid is counted in whole cells: with q the quality, nx = width / (q + 1) and ny = height / (q + 1)
// in integers, each at least 2 (the vertex stage spaces the centres over nx - 1 and ny - 1 steps);
// the sprite draw has 6 nx ny vertices, the grid the vertex stage walks. The work target is a
// float target apart from the source and the destination (it holds weights far above 1).

#include <cstdint>

#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuPipeline;
class zuRenderBuffer;

// The shaders' block (24 bytes used).
struct zuConstantBufferDof {
  float dofFocusPos = 0.5f;      // the view distance in focus
  float dofFocusRange = 0.125f;  // half the sharp band's width
  float dofFadeWidth = 0.5f;     // the distance over which the blur grows to full
  float dofCocSize = 0.04f;      // the sprite's size at full blur, a fraction of the screen height
  float dofSpriteCountX = 1280.0f;
  float dofSpriteCountY = 720.0f;
};
static_assert(sizeof(zuConstantBufferDof) == 24);

class zuDof final : public zuToolkitTask {
public:
  // The holder's shaders: pixel "dofsprite", "dof", "dofocus"; vertex "dofsprite".
  static constexpr int32_t kSpritePixelShader = 48, kResolvePixelShader = 49, kFocusPixelShader = 50;
  static constexpr int32_t kSpriteVertexShader = 3;
  // The holder's constant buffer the block goes into.
  static constexpr int32_t kConstantBuffer = 5;
  static constexpr uint32_t kVerticesPerSprite = 6, kMinSpriteCount = 2;
  // The focus pass's weight of a sharp pixel per sprite of the grid (about 1 / 1843.2).
  static constexpr float kFocusWeightPerSprite = 0.000542535f;

  zuDof();
  ~zuDof() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The three passes, the result in `destination`.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The camera's values: the quality (grid divisor, 0 one sprite per pixel) and the four settings.
  void setParameters(uint32_t quality, float focusPos, float focusRange, float fadeWidth, float cocSize);
  // The render size, before every render.
  void setSize(uint32_t width, uint32_t height);
  // Writes the block into the holder's buffer, for the final result's focus view.
  void uploadConstants(zuContext* context);

  // Set by the pass before each render: the work target and the draw records (borrowed).
  void setWork(zuRenderBuffer* work) { work_ = work; }
  zuRenderBuffer* work() const { return work_; }
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  zuBuffer* drawParameter() const { return drawParameter_; }

  const zuConstantBufferDof& block() const { return block_; }
  uint32_t quality() const { return quality_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t spriteColumns() const { return columns_; }
  uint32_t spriteRows() const { return rows_; }
  // 6 x columns x rows.
  uint32_t spriteVertexCount() const { return kVerticesPerSprite * columns_ * rows_; }

  zuPipeline* focusPipeline() const { return focusPipeline_.get(); }
  zuPipeline* spritePipeline() const { return spritePipeline_.get(); }
  zuPipeline* dofPipeline() const { return dofPipeline_.get(); }

private:
  void countSprites_();

  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> focusPipeline_;
  zuDeviceObjectOwner<zuPipeline> spritePipeline_;
  zuDeviceObjectOwner<zuPipeline> dofPipeline_;
  zuBuffer* drawParameter_ = nullptr;
  zuRenderBuffer* work_ = nullptr;
  zuConstantBufferDof block_;
  uint32_t quality_ = 0;
  uint32_t width_ = 0, height_ = 0;
  uint32_t columns_ = 1280, rows_ = 720;   // as the block's defaults until a setter counts them
};
