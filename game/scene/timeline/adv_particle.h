#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/player/adv_counted.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

class AdvImageSource;
class AdvPlayer;
class AdvSprite;

// The "particle" command's keywords.
enum AdvParticleOpacityFunc : int32_t {
  kAdvParticleConstant = 0,
  kAdvParticleFadeOut = 1,
  kAdvParticleFadeInOut = 2,
};
enum AdvParticleShotType : int32_t {
  kAdvParticleInfinite = 0,
  kAdvParticleOneShot = 1,
  kAdvParticleOneTime = 2,
};
enum AdvParticleShape : int32_t {
  kAdvParticlePoint = 0,
  kAdvParticleCircle = 1,
  kAdvParticleCircleEdge = 2,
  kAdvParticleSphere = 3,
  kAdvParticleSphereSurface = 4,
  kAdvParticleLine = 5,
  kAdvParticlePlane = 6,
  kAdvParticlePlaneEdge = 7,
  kAdvParticleCube = 8,
  kAdvParticleCubeSurface = 9,
  kAdvParticleCubeEdge = 10,
};
enum AdvParticleVelocityRandom : int32_t {
  kAdvParticleOmni = 0,
  kAdvParticleOne = 1,
};

// A particle emitter of the scene: camera-facing squares in its owner's coordinates (a character's, the
// shooting game's), spawned from the emitter's shape at the rate its parameters give, moved by their
// velocity, wind and acceleration in fixed 1/30 s steps, and drawn with the player's plain sprite
// shaders as a triangle list chained into the owner's render pass. Everything is allocated at
// construction: 8192 particle slots and 31 vertex chunks of 273 particles (1638 vertices) each, so every
// live particle fits. Each frame the owner calls update, prepare and record (or drawAlone). Counted.
class AdvParticle : public AdvCounted {
 public:
  static constexpr size_t kSlotCount = 8192;
  static constexpr size_t kChunkCount = 31;
  static constexpr uint32_t kChunkVertices = 1638;
  // The simulation step, 1/30 s.
  static constexpr float kStep = 0.033333335f;

  enum DirtyBits : uint32_t {
    kDirtyRebuild = 1u << 0,
    kDirtyUniforms = 1u << 1,
    kDirtyVertices = 1u << 2,
    kDirtyAll = kDirtyRebuild | kDirtyUniforms | kDirtyVertices,
  };

  // Every slot starts dead (no life left, size 1, opacity 1).
  struct Slot {
    float lifetime = 0.0f;
    float remaining = 0.0f;
    float age = 0.0f;
    AdvVec3 position;
    AdvVec3 velocity;
    float size = 1.0f;
    float opacity = 1.0f;
  };

  // The image: one reference kept, its first texture drawn.
  AdvParticle(AdvPlayer* player, AdvImageSource* image, const AdvParticleParam& param);
  ~AdvParticle() override;

  void setImage(AdvImageSource* image);
  void setFrameColorBuffer(zvkBufferData* buffer);

  // Runs the 1/30 s steps that the delta completes (none below a step: the vertices stay); with
  // rebuildVertices the live particles' vertices are written again. Nothing at all while the
  // quantity is 0 or below.
  void update(float deltaSeconds, bool rebuildVertices);
  // Follows the owner's drawer (its target and block; null keeps what the emitter had), then makes
  // and uploads what the dirty bits say, and sets the viewport to the target. Once a frame, before
  // any render pass.
  void prepare(zvkCommandBufferData* commandBuffer, const AdvSprite* owner);
  // The owner's block with the emitter's colour addend, image size and distance fade.
  void syncUniforms(const AdvSpriteUniforms& ownerBlock);
  // Records the particles after the drawer that left `previous` (null: first of its chain) and
  // returns the state it leaves; the caller ends the render pass.
  const AdvPassState* record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous);
  // prepare, record alone, end the render pass.
  void drawAlone(zvkCommandBufferData* commandBuffer, const AdvSprite* owner);

  // The opacity of a particle at its age by the lifetime function.
  float lifetimeOpacity(const Slot& slot) const;
  // A new particle's position: the shape's point, jittered, rotated and moved as the parameters say.
  AdvVec3 spawnPosition();

  // The owner may change the rate between frames.
  AdvParticleParam& param() { return param_; }
  const AdvParticleParam& param() const { return param_; }
  const std::vector<Slot>& slots() const { return slots_; }
  size_t liveCount() const;
  uint64_t vertexCount() const { return vertexCount_; }
  const AdvVertex* chunkVertices(size_t chunk) const { return chunks_[chunk].vertices.data(); }
  zvkBufferData* chunkBuffer(size_t chunk) const { return chunks_[chunk].buffer.get(); }
  uint32_t dirtyBits() const { return dirty_; }
  const AdvPassState& passState() const { return state_; }
  zvkBufferData* uniformBuffer() const { return uniformBuffer_.get(); }
  zvkDescriptorSetData* descriptorSet() const { return descriptorSet_.get(); }
  zvkPipelineData* pipeline() const { return pipeline_.get(); }
  float totalTime() const { return totalTime_; }

 private:
  struct Chunk {
    std::vector<AdvVertex> vertices;
    AdvGpuBuffer buffer;
  };

  void rebuild();
  void respawn(Slot& slot, const AdvVec3& direction);
  AdvVec3 shapePoint(float a);
  void writeVertices();

  AdvPlayer* player_;
  AdvParticleParam param_;
  uint32_t dirty_ = kDirtyAll;
  float spawnAccumulator_ = 0.0f;
  float totalTime_ = 0.0f;
  float stepAccumulator_ = 0.0f;
  std::vector<Slot> slots_;
  std::vector<Chunk> chunks_;
  uint64_t vertexCount_ = 0;
  AdvRef<AdvImageSource> image_;
  // Destroyed in the reverse of this order: uniform buffer, sampler, descriptor set, render pass,
  // pipeline, then the chunks with their buffers.
  AdvGpuPipeline pipeline_;
  AdvGpuRenderPass renderPass_;
  AdvGpuDescriptorSet descriptorSet_;
  AdvGpuSampler sampler_;
  AdvGpuBuffer uniformBuffer_;
  AdvPassState state_;
};

}  // namespace brisk::game
