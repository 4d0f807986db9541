#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/player/adv_counted.h"
#include "game/scene/draw/adv_draw_state.h"

namespace brisk::game {

class AdvPlayer;

// The player's sprite pixel shaders, by their place in its list.
enum AdvSpriteShader : int32_t {
  kAdvSpriteShaderPlain = 0,         // "sys/sprite"
  kAdvSpriteShaderMask = 1,          // "sys/sprite_mask"
  kAdvSpriteShaderFlash = 2,         // "sys/sprite_flash"
  kAdvSpriteShaderWaveFlash = 3,     // "sys/sprite_wave_flash"
  kAdvSpriteShaderLumThreshold = 4,  // "sys/sprite_lum_threshold"
  kAdvSpriteShaderGaussian = 5,      // "sys/sprite_gaussian"
};
// The player's sprite vertex shader, and one of its sprite pixel shaders (null without a player).
zvkShaderData* advSpriteVertexShader(AdvPlayer* player);
zvkShaderData* advSpritePixelShader(AdvPlayer* player, AdvSpriteShader which);

// The drawer of everything visible in the scene: one textured quad (or one list of model vertices)
// into one target texture, with two textures, the 144-byte uniform block and a blend mode. Its graphics
// objects are made at the first prepare and remade or re-uploaded when the dirty bits say so; drawers
// recorded one after another compare pass states and bind only what differs, so consecutive drawers
// on one target share one render pass. Counted: the owner holds one reference.
class AdvSprite : public AdvCounted {
 public:
  enum DirtyBits : uint32_t {
    kDirtyRebuild = 1u << 0,
    kDirtyUniforms = 1u << 1,
    kDirtyVertices = 1u << 2,
    kDirtyAll = kDirtyRebuild | kDirtyUniforms | kDirtyVertices,
  };

  // Target: the player's screen texture; blend Normal, triangle strip, the default block; all dirty.
  AdvSprite(AdvPlayer* player, std::string debugName);
  ~AdvSprite() override;

  // ---- setters: each compares, stores and marks only on a change.
  virtual void setTarget(zvkTextureData* target);
  void setShaders(zvkShaderData* vertexShader, zvkShaderData* fragmentShader);
  // Null draws the player's error image, with a level-400 line.
  void setTexture(zvkTextureData* texture);
  virtual void setMaskTexture(zvkTextureData* mask);
  void setExtraUniformBuffer(zvkBufferData* buffer);
  // The pipeline blends by the mode, so a change also rebuilds.
  void setBlendMode(AdvBlendMode mode);
  // Row-major; stored transposed.
  void setMatrix(const float matrix[16]);
  void setMulColor(const float color[4]);
  void setAddColor(const float color[4]);
  void setStillImage(bool still);
  virtual void setLevel(float level);
  void setMaskOffset(float x, float y);
  void setSize(float width, float height);
  void setOrigin(float x, float y);
  // Model mode (empty: quad mode). A list longer than the vertex buffer, or a change of mode, rebuilds.
  void setVertices(const std::vector<AdvVertex>& vertices);
  // Pixels of the target; a width or height of 0 or less is no clip. Read by the next prepare.
  void setClipRect(float x, float y, float width, float height);
  std::array<float, 4> clipRect() const { return {clip_[0], clip_[1], clip_[2], clip_[3]}; }

  // ---- drawing
  // Brings objects, uploads and viewport up to date; once a frame, before any render pass.
  virtual void prepare(zvkCommandBufferData* commandBuffer);
  // Records the drawer after the one that left `previous` (null: first of its chain) and returns the
  // state it leaves (valid while the drawer lives). The caller ends the chain's render pass.
  virtual const AdvPassState* record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous);
  // Prepare, record alone, end the render pass.
  void draw(zvkCommandBufferData* commandBuffer);

  // ---- reading
  const std::string& debugName() const { return debugName_; }
  uint32_t dirtyBits() const { return dirty_; }
  const AdvPassState& passState() const { return state_; }
  const AdvSpriteUniforms& uniforms() const { return state_.uniforms; }
  const AdvVertex* quadVertices() const { return quad_; }
  const std::vector<AdvVertex>& modelVertices() const { return model_; }
  AdvPlayer* player() const { return player_; }
  // The quad's size and origin (pixels), as last set.
  float quadWidth() const { return width_; }
  float quadHeight() const { return height_; }
  float originX() const { return originX_; }
  float originY() const { return originY_; }
  zvkRenderPassData* renderPass() const { return renderPass_.get(); }
  zvkSamplerData* sampler() const { return sampler_.get(); }
  zvkBufferData* uniformBuffer() const { return uniformBuffer_.get(); }
  zvkBufferData* vertexBuffer() const { return vertexBuffer_.get(); }
  zvkDescriptorSetData* descriptorSet() const { return descriptorSet_.get(); }
  zvkPipelineData* pipeline() const { return pipeline_.get(); }

 protected:
  void markDirty(uint32_t bits) { dirty_ |= bits; }

 private:
  void rebuild();
  // Destroys the graphics objects in the reverse of their order below.
  void releaseObjects();
  void buildQuad();

  AdvPlayer* player_;
  std::string debugName_;
  uint32_t dirty_ = kDirtyAll;
  // Destroyed in the reverse of this order: vertex buffer, uniform buffer, sampler, descriptor set,
  // render pass, pipeline.
  AdvGpuPipeline pipeline_;
  AdvGpuRenderPass renderPass_;
  AdvGpuDescriptorSet descriptorSet_;
  AdvGpuSampler sampler_;
  AdvGpuBuffer uniformBuffer_;
  AdvGpuBuffer vertexBuffer_;
  uint32_t vertexCapacity_ = 0;  // vertices the vertex buffer was made for
  bool modelBuilt_ = false;      // the objects were made in model mode
  AdvVertex quad_[4];
  std::vector<AdvVertex> model_;
  float width_ = 1.0f;
  float height_ = 1.0f;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  float uLeft_ = 0.0f;
  float vTop_ = 0.0f;
  float uRight_ = 1.0f;
  float vBottom_ = 1.0f;
  float clip_[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  AdvPassState state_;
};

}  // namespace brisk::game
