#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "game/player/adv_counted.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

class AdvCamera;
class AdvImageSource;

// A bullet or a spark: where it is, where it was a frame ago, its velocity and its life left (s).
struct AdvShootingParticle {
  AdvVec3 position;
  AdvVec3 previous;
  AdvVec3 velocity;
  float life = 0.0f;
};
static_assert(sizeof(AdvShootingParticle) == 40);

// The constant block of the gunfire shaders (b1, 144 bytes): the projection (stored transposed, as
// the sprite block's matrix), the brightness the image is drawn at, and room the shaders do not read.
struct AdvShootingUniforms {
  float projection[16];
  float intensity[4];
  float reserved[16];
};
static_assert(sizeof(AdvShootingUniforms) == 144);

// The gunfire of the shooting game over a screen layer: bullets fly from each channel's muzzle
// towards its target as glowing streaks with a flare, fall under gravity, and bullets of the impact
// style burst into short sparks where they end. The timeline hands it the current "shooting_begin",
// "shooting_end", "shooting_env" and per-channel "shooting_bullet" nodes; the layer calls update each
// frame, buildGeometry each frame it is active and draw while it records. Three passes: streaks and sparks, flares, and
// one that is set up but never given vertices. Counted.
class AdvShooting : public AdvCounted {
 public:
  static constexpr uint32_t kBlockVertices = 1638;  // 65520 bytes, one vertex buffer
  static constexpr uint32_t kBlockCount = 61;
  static constexpr uint32_t kMaxVertices = kBlockVertices * kBlockCount;  // of one pass
  // Live bullets of all channels whose streaks fill one pass.
  static constexpr size_t kMaxLiveBullets = kMaxVertices / 6;
  static constexpr size_t kPassCount = 3;
  static constexpr float kMaxStep = 0.033f;

  enum DirtyBits : uint32_t {
    kDirtyRebuild = 1u << 0,
    kDirtyUniforms = 1u << 1,
    kDirtyVertices = 1u << 2,
    kDirtyAll = kDirtyRebuild | kDirtyUniforms | kDirtyVertices,
  };

  // A channel's emission state and its bullets in flight.
  struct ChannelState {
    int32_t repeat = 0;
    int32_t timer = 0;  // milliseconds before the channel fires
    float accumulator = 0.0f;
    std::vector<AdvShootingParticle> bullets;
  };

  struct Pass {
    uint32_t dirty = kDirtyAll;
    AdvGpuPipeline pipeline;
    AdvGpuRenderPass renderPass;
    AdvGpuDescriptorSet descriptorSet;
    AdvGpuSampler sampler;
    AdvGpuBuffer uniformBuffer;
    std::vector<AdvGpuBuffer> buffers;  // made as the vertices first need them
    std::vector<AdvVertex> vertices;    // never more than kMaxVertices
    AdvShootingUniforms uniforms{};
    AdvRef<AdvImageSource> image;
    zvkTextureData* boundImage = nullptr;
    zvkTextureData* input = nullptr;
    zvkTextureData* target = nullptr;
  };

  explicit AdvShooting(AdvPlayer* player);
  ~AdvShooting() override;

  // ---- the tracks' nodes
  void setBegin(ScenarioCommand* node);
  void setEnd(ScenarioCommand* node);
  void setEnvironment(ScenarioCommand* node);
  void setBullet(ScenarioCommand* node);

  // ---- the frame
  // Emission and motion, at most kMaxStep seconds; nothing while inactive.
  void update(float deltaSeconds, const AdvCamera& camera);
  // The frame's vertices of every live bullet and spark in front of the eye.
  void buildGeometry(const AdvCamera& camera);
  void setInputTexture(zvkTextureData* texture);
  void setTarget(zvkTextureData* target);
  // Records the three passes; nothing while inactive.
  void draw(zvkCommandBufferData* commandBuffer);

  // ---- reading
  bool isActive() const { return active_; }
  const ShootingEnvParams& environment() const { return environment_; }
  const std::map<int32_t, ShootingBulletParams>& channels() const { return channels_; }
  const std::map<int32_t, ChannelState>& states() const { return states_; }
  const std::vector<AdvShootingParticle>& sparks() const { return sparks_; }
  size_t liveBullets() const;
  const Pass& pass(size_t index) const { return passes_[index]; }
  size_t vertexCount(size_t index) const { return passes_[index].vertices.size(); }

 private:
  ChannelState& stateOf(int32_t no, const ShootingBulletParams& channel);
  void burst(const AdvShootingParticle& bullet, float screenHeight);
  void rebuild(Pass& pass);
  // False once the pass holds kMaxVertices (the cap is logged once a run).
  bool hasRoom(const Pass& pass, size_t vertices);

  AdvPlayer* player_;
  ScenarioCommand* begin_ = nullptr;
  ShootingEnvParams environment_;
  // The particle image path of the last environment key, with the script and image name it was built from.
  static inline const std::string kNoScript;
  bool environmentPathBuilt_ = false;
  std::string environmentScript_;
  std::string environmentImage_;
  std::string environmentPath_;
  std::map<int32_t, ShootingBulletParams> channels_;
  bool active_ = false;
  bool capReported_ = false;
  std::map<int32_t, ChannelState> states_;
  std::vector<AdvShootingParticle> sparks_;
  // Loaded at the first draw; they outlive the passes' pipelines.
  AdvShader vertexShader_;
  AdvShader pixelShader_;
  std::array<Pass, kPassCount> passes_;
};

}  // namespace brisk::game
