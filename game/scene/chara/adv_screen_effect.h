#pragma once

// The base of the scene's in-place full-screen effects (tear and fade): each draw copies the target,
// which already holds the picture, into a scratch texture of the effect's own and draws one
// full-target quad back into the target through a composition pixel shader that samples the copy.
// The block, the vertex format, the fit and the graphics objects are the compositor's; unlike the
// compositor the quad always covers the whole target (no window, no 16:9 fit) and the visibility
// rule is the effect's own.

#include <cstdint>
#include <string>

#include "game/player/adv_counted.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_compositor.h"

namespace brisk::game {

// A two-dimensional 8-bit RGBA texture of the player's screen size, sampled and drawn into; empty
// without a player or a screen, or when zvk refused it.
AdvTexture makeScreenSizedTexture(AdvPlayer* player, const char* debugName);

class AdvScreenEffect : public AdvCounted {
 public:
  enum DirtyBits : uint32_t {
    kDirtyRebuild = 1u << 0,
    kDirtyUniforms = 1u << 1,
    kDirtyVertices = 1u << 2,
    kDirtyAll = kDirtyRebuild | kDirtyUniforms | kDirtyVertices,
  };

  ~AdvScreenEffect() override;

  // A different texture is stored and rebuilds the objects and refits the quad at the next draw.
  void setTarget(zvkTextureData* target);

  // ---- reading
  const std::string& debugName() const { return debugName_; }
  AdvPlayer* player() const { return player_; }
  uint32_t dirtyBits() const { return dirty_; }
  const AdvCompositorUniforms& uniforms() const { return uniforms_; }
  const AdvCompositorQuad& vertices() const { return vertices_; }
  zvkTextureData* target() const { return target_; }
  zvkTextureData* scratchTexture() const { return scratch_.get(); }
  zvkTextureData* slotTexture(int slot) const { return slot == 0 ? slot0_ : slot == 1 ? slot1_ : nullptr; }
  zvkTextureData* patternTexture() const { return pattern_; }
  zvkShaderData* vertexShader() const { return vertexShader_; }
  zvkShaderData* fragmentShader() const { return fragmentShader_; }
  zvkRenderPassData* renderPass() const { return renderPass_.get(); }
  zvkSamplerData* sampler() const { return sampler_.get(); }
  zvkBufferData* uniformBuffer() const { return uniformBuffer_.get(); }
  zvkBufferData* vertexBuffer() const { return vertexBuffer_.get(); }
  zvkDescriptorSetData* descriptorSet() const { return descriptorSet_.get(); }
  zvkPipelineData* pipeline() const { return pipeline_.get(); }
  // Seconds of the player clock since the effect began (as of the last update).
  float elapsedSeconds() const;

 protected:
  // The buffers are named "<prefix>_UniformBuffer" and "<prefix>_VertexBuffer", the scratch texture
  // "<prefix>"; the vertex shader is the player's composite one. The block starts at effect, time and
  // progress 0, weight 1, no exposure and no loops, with the reserved value and power given. The
  // start time is now.
  AdvScreenEffect(AdvPlayer* player, std::string debugName, const char* prefix, float reserved, float power);

  // Reads the player clock into the current time (a clock behind the start restarts the effect) and
  // answers how far a run of `milliseconds` has come: at most 1, and 1 at once for 0 or less. The
  // block's time becomes the seconds since the start.
  float advance(int32_t milliseconds);
  // Stores the block's effect and progress and marks it for upload.
  void setBlock(float effect, float progress);
  // The copy pass (labelled `copyLabel`) and the effect pass. A target or scratch texture without a
  // size draws nothing.
  void drawPasses(zvkCommandBufferData* commandBuffer, const char* copyLabel);

  AdvPlayer* player_;
  std::string debugName_;
  std::string prefix_;
  uint32_t dirty_ = kDirtyAll;
  int64_t startTicks_ = 0;
  int64_t nowTicks_ = 0;
  // Destroyed in the reverse of this order: vertex buffer, uniform buffer, sampler, scratch texture,
  // descriptor set, render pass, pipeline.
  AdvGpuPipeline pipeline_;
  AdvGpuRenderPass renderPass_;
  AdvGpuDescriptorSet descriptorSet_;
  AdvTexture scratch_;
  AdvGpuSampler sampler_;
  AdvGpuBuffer uniformBuffer_;
  AdvGpuBuffer vertexBuffer_;
  zvkShaderData* vertexShader_ = nullptr;
  zvkShaderData* fragmentShader_ = nullptr;
  zvkTextureData* slot0_ = nullptr;
  zvkTextureData* slot1_ = nullptr;
  zvkTextureData* pattern_ = nullptr;
  AdvCompositorUniforms uniforms_;
  AdvCompositorQuad vertices_{};
  zvkTextureData* target_ = nullptr;

 private:
  void rebuild();
};

// The first frame's texture of the pattern image a command names ("<script folder>/pattern/<name>.png"),
// null for an empty name or an image the player does not hold (it answers those with its error image).
zvkTextureData* findPatternTexture(AdvPlayer* player, ScenarioCommand* command, const std::string& name);

}  // namespace brisk::game
