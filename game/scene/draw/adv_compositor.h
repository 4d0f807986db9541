#pragma once

// The compositor: one full-target composite of two source pictures (and an optional pattern) through
// one of the player's composition pixel shaders ("sys/compositor_..."), into a target texture. Scene
// transitions and screen effects are made with it: the lane resolver's "Resolved Image" blends its
// two base lanes, every lane composes its own two scenes with one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/player/adv_counted.h"
#include "game/scene/adv_holder.h"
#include "game/scene/draw/adv_draw_state.h"

namespace brisk::game {

class AdvPlayer;

// The constant block the composition shaders read at b1 (GPU layout, 48 bytes).
struct AdvCompositorUniforms {
  float positions[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // start x, -start y, end x, -end y
  float effect = 0.0f;       // how far the transition (or the key's effect value) has gone
  float time = 0.0f;         // milliseconds since the effect began
  float progress = 1.0f;     // visibility of the composite; at 0 or below nothing is drawn
  float cameraValue = 0.0f;  // the lane camera's exposure
  float weight = 1.0f;       // how strongly the way's own look applies
  float reserved = 0.0f;
  int32_t loopCount = 4;
  float power = 0.3f;
};
static_assert(sizeof(AdvCompositorUniforms) == 48);
static_assert(offsetof(AdvCompositorUniforms, effect) == 16 && offsetof(AdvCompositorUniforms, time) == 20);
static_assert(offsetof(AdvCompositorUniforms, progress) == 24 && offsetof(AdvCompositorUniforms, cameraValue) == 28);
static_assert(offsetof(AdvCompositorUniforms, weight) == 32 && offsetof(AdvCompositorUniforms, loopCount) == 40);
static_assert(offsetof(AdvCompositorUniforms, power) == 44);

// One corner of the composite's quad (GPU layout: location 0 position, location 1 uv).
struct AdvCompositorVertex {
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float uv[2] = {0.0f, 0.0f};
};
static_assert(sizeof(AdvCompositorVertex) == 24 && offsetof(AdvCompositorVertex, uv) == 16);

using AdvCompositorQuad = std::array<AdvCompositorVertex, 4>;

// The composition type id of the cross-fade, the lanes' own way.
inline constexpr int32_t kAdvCrossFadeWay = 3;

// Draws one composite a frame in a render pass of its own. Its graphics objects are made at the
// first draw and remade or re-uploaded as the dirty bits say; setters store and mark without
// comparing. Counted: every owner holds one count.
class AdvCompositor : public AdvCounted {
 public:
  enum DirtyBits : uint32_t {
    kDirtyRebuild = 1u << 0,
    kDirtyUniforms = 1u << 1,
    kDirtyVertices = 1u << 2,
    kDirtyAll = kDirtyRebuild | kDirtyUniforms | kDirtyVertices,
  };

  // Target: the player's screen texture (none without a player); window (0, 0, 1, 1); all dirty.
  AdvCompositor(AdvPlayer* player, std::string debugName);
  ~AdvCompositor() override;

  // ---- setters
  void setTarget(zvkTextureData* target);
  void setShaders(zvkShaderData* vertexShader, zvkShaderData* fragmentShader);
  // Index 0 or 1 (any other index is ignored).
  void setSourceTexture(int index, zvkTextureData* texture);
  void setPatternTexture(zvkTextureData* pattern);
  // Fractions of the target; the y values are stored negated.
  void setPositions(float x0, float y0, float x1, float y1);
  void setEffect(float effect);
  void setTime(float milliseconds);
  void setProgress(float progress);
  void setCameraValue(float value);
  void setWeight(float weight);
  void setLoopCount(int32_t count);
  void setPower(float power);
  // Left, top, right, bottom in fractions of the target; read at the draw.
  void setWindow(float left, float top, float right, float bottom);
  // A 16:9 picture fitted to the target's height; read at the next refit.
  void setFit16x9(bool fit);

  // Records the composite. Nothing is drawn while the progress is 0 or below, a source is missing,
  // or the target or source 0 has no size. A cross-fade whose earlier picture adds nothing to a pixel
  // (`showsLaterAlone`) is drawn with the player's one-picture form of it, which reads only the later
  // picture: the same pixels for one texture read a pixel less.
  void draw(zvkCommandBufferData* commandBuffer);

  // ---- reading
  const std::string& debugName() const { return debugName_; }
  AdvPlayer* player() const { return player_; }
  uint32_t dirtyBits() const { return dirty_; }
  const AdvCompositorUniforms& uniforms() const { return uniforms_; }
  const AdvCompositorQuad& vertices() const { return vertices_; }
  zvkTextureData* target() const { return target_; }
  zvkTextureData* sourceTexture(int index) const { return index == 0 || index == 1 ? sources_[index] : nullptr; }
  zvkTextureData* patternTexture() const { return pattern_; }
  zvkShaderData* vertexShader() const { return vertexShader_; }
  zvkShaderData* fragmentShader() const { return fragmentShader_; }
  const std::array<float, 4>& window() const { return window_; }
  bool fit16x9() const { return fit16x9_; }
  zvkRenderPassData* renderPass() const { return renderPass_.get(); }
  zvkSamplerData* sampler() const { return sampler_.get(); }
  zvkBufferData* uniformBuffer() const { return uniformBuffer_.get(); }
  zvkBufferData* vertexBuffer() const { return vertexBuffer_.get(); }
  zvkDescriptorSetData* descriptorSet() const { return descriptorSet_.get(); }
  zvkPipelineData* pipeline() const { return pipeline_.get(); }
  // The pipeline of the cross-fade's one-picture form, made at its first use after a rebuild.
  zvkPipelineData* laterAlonePipeline() const { return laterAlonePipeline_.get(); }
  // The composite is the player's cross-fade and shows its later picture alone, to the bit: the
  // earlier picture is known to be transparent black (the mix of zero and a texel is the texel times
  // the rate), or the fade is at its end, nothing after the mix changes the colour (no exposure, full
  // visibility) and the target stores 8 bits a channel (the mix at its end is the later texel within
  // the last bit of a float, which such a target cannot hold).
  bool showsLaterAlone() const;

 private:
  void rebuild();
  // Whether the composition shader is the player's cross-fade.
  bool crossFades() const;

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
  AdvGpuPipeline laterAlonePipeline_;
  zvkShaderData* vertexShader_ = nullptr;
  zvkShaderData* fragmentShader_ = nullptr;
  zvkTextureData* sources_[2] = {nullptr, nullptr};
  zvkTextureData* pattern_ = nullptr;
  AdvCompositorUniforms uniforms_;
  AdvCompositorQuad vertices_{};
  zvkTextureData* target_ = nullptr;
  std::array<float, 4> window_{0.0f, 0.0f, 1.0f, 1.0f};
  bool fit16x9_ = false;
};

// The quad of a source shown on a target (all four sizes non-zero): a 16:9 picture on the target's
// height with the fit, else the source's aspect kept, filling the target and cut where it overhangs.
AdvCompositorQuad fitCompositorQuad(uint32_t targetWidth, uint32_t targetHeight, uint32_t sourceWidth,
                                    uint32_t sourceHeight, bool fit16x9);

// A new compositor held once (null when the allocation yields nothing).
AdvHolder<AdvCompositor> makeAdvCompositor(AdvPlayer* player, const std::string& debugName);

// ---- Builders of the compositor's own objects (its render pass and sampler are the sprite drawer's
// makeColorRenderPass and makeSampler, linear and clamped). Each returns an owned object, empty when
// zvk refused (zvk logged why).
// "AdvCompositor_UniformBuffer" (or the name given): one 48-byte element, constant use, updatable.
AdvGpuBuffer makeCompositorUniformBuffer(zvkInstanceData* instance, const AdvCompositorUniforms& block,
                                         const char* name = "AdvCompositor_UniformBuffer");
// "AdvCompositor_VertexBuffer" (or the name given): four 24-byte vertices, vertex use, updatable.
AdvGpuBuffer makeCompositorVertexBuffer(zvkInstanceData* instance, const AdvCompositorQuad& vertices,
                                        const char* name = "AdvCompositor_VertexBuffer");
// b1 the uniform buffer; t0/s0 source 0, t1/s1 source 1 and, only with a pattern, t2/s2 the pattern.
AdvGpuDescriptorSet makeCompositorDescriptorSet(zvkInstanceData* instance, zvkBufferData* uniformBuffer,
                                                zvkTextureData* source0, zvkTextureData* source1,
                                                zvkTextureData* pattern, zvkSamplerData* sampler);
// The compositor vertex layout, a triangle strip, no culling, one attachment blended Normal.
AdvGpuPipeline makeCompositorPipeline(zvkInstanceData* instance, zvkDescriptorSetData* descriptorSet,
                                      zvkRenderPassData* renderPass, zvkShaderData* vertexShader,
                                      zvkShaderData* fragmentShader);

}  // namespace brisk::game
