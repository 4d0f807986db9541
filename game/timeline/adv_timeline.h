#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/player/adv_player.h"
#include "game/scene/adv_holder.h"
#include "game/scene/draw/adv_compositor.h"
#include "game/scene/draw/adv_lane.h"
#include "game/scene/draw/adv_lane_frame.h"
#include "game/script/adv_types.h"
#include "game/timeline/adv_key_track.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvPlayer;
class AdvLaneResolver;
class AdvTimelineScene;
class ScenarioCommand;
struct AdvCharaKey;

using AdvCommandTrack = AdvKeyTrack<ScenarioCommand*>;
using AdvCommandTracks = std::map<std::string, AdvCommandTrack>;

// The key-frame tracks of a lane, one per kind of scene command (the per-name maps hold one track a
// chara, animation target or movie). Keys point at the script engine's commands and at the lane's
// own frame records.
struct AdvTimelineKeySet {
  AdvKeyTrack<float> frameBlend;
  AdvKeyTrack<AdvFrameRecord*> frameRecords;
  AdvCommandTrack background;
  AdvCommandTrack camera;
  AdvCommandTracks charaByName;
  AdvCommandTracks charaMotionByName;
  std::map<std::string, AdvKeyTrack<AdvCommandSet>> animationByName;
  AdvCommandTracks charaRemovalByName;
  AdvCommandTrack cameraRotation;
  AdvCommandTrack removeAllCharas;
  AdvCommandTracks charaOpacityByName;
  AdvCommandTracks movieSpeedByName;
  AdvCommandTrack compositionRemoval;
  AdvCommandTrack breath, flash, tear, fade, waveFlash;
  AdvCommandTrack gaussianImage, gaussianChara;
  AdvCommandTrack fog;
  AdvCommandTrack hudGaugeSetup, hudGaugeUpdate, hudRadarSetup, hudStatusSetup, hudStatusUpdate, hudWeaponSetup,
      hudWeaponUpdate;
  AdvCommandTrack hudOptionSetup;
  AdvCommandTrack shootingBegin, shootingEnd, shootingEnv;
  std::map<int32_t, AdvCommandTrack> shootingBullets;
  AdvCommandTrack staffRoll;

  // Calls visit with every track of command pointers, the per-name ones included.
  template <typename Visit>
  void forEachCommandTrack(Visit&& visit) const {
    for (const AdvCommandTrack* track :
         {&background, &camera, &cameraRotation, &removeAllCharas, &compositionRemoval, &breath, &flash, &tear, &fade,
          &waveFlash, &gaussianImage, &gaussianChara, &fog, &hudGaugeSetup, &hudGaugeUpdate, &hudRadarSetup,
          &hudStatusSetup, &hudStatusUpdate, &hudWeaponSetup, &hudWeaponUpdate, &hudOptionSetup, &shootingBegin,
          &shootingEnd, &shootingEnv, &staffRoll}) {
      visit(*track);
    }
    for (const AdvCommandTracks* tracks :
         {&charaByName, &charaMotionByName, &charaRemovalByName, &charaOpacityByName, &movieSpeedByName}) {
      for (const auto& [name, track] : *tracks) visit(track);
    }
    for (const auto& [number, track] : shootingBullets) visit(track);
  }
  // Copies every track and map of other (the animation sets by value).
  void assign(const AdvTimelineKeySet& other);
  void clear();
};

// What a layer's chara drawer is given for a chara: the command's placement (y negated), its fog
// colour over 255 and its mask.
struct AdvCharaState {
  AdvVec3 position;
  AdvVec3 rotation;
  float scale = 1.0f;
  float opacity = 1.0f;
  float zsort = 0.0f;
  std::array<float, 4> fog{};
  bool mask = false;
};

// A camera command's pose as the layers' cameras take it.
struct AdvCameraPose {
  AdvVec3 position;
  AdvVec3 rotation;
  float zoom = 720.0f;
  float exposure = 0.0f;
};

AdvCameraPose cameraPoseOf(const ScenarioCommand* camera);
AdvCharaState charaStateOf(const ScenarioCommand* chara);
// Every field from a to b by f; the mask is b's.
AdvCharaState blendCharaState(const ScenarioCommand* a, const ScenarioCommand* b, float f);
// The state along a chara's motion path at f of the window's transition.
AdvCharaState splineCharaState(const AdvKeyWindow<ScenarioCommand*>& window, float f);
AdvCharaKey toCharaKey(const AdvCharaState& state);

// The name of the background's animation track.
inline constexpr const char* kBackgroundAnimationTrack = "背景";

// One lane of the adventure scene: a clock, the frame records pushed since the last reset and the
// key set into which every pushed command is filed at the tick its transition ends. Its compositor
// "Composite in Timeline" blends the lane's "from" and "to" pictures into its target ("RenderTex",
// owned, when the lane was given none). Counted: created at 0, every holder keeps one count.
class AdvTimeline : public AdvLane {
 public:
  // Frame records are kept in chunks of this many; a chunk never moves once made.
  static constexpr size_t kRecordChunk = 256;

  AdvTimeline(AdvPlayer* player, bool isSubLane, std::string name, const std::array<float, 4>& trim,
              const std::array<float, 4>& positions, zvkTextureData* target, AdvLaneResolver* resolver);
  ~AdvTimeline() override;

  // ---- AdvLane
  void push(const AdvFrameRecord& frame, const AdvFrameCommands& commands, bool toSubLane, AdvLane* prevLane) override;
  void update(float seconds) override;
  void updateLayers(float seconds, bool advance) override;
  void draw(zvkCommandBufferData* commandBuffer) override;
  void reset() override;
  void copyStateFrom(const AdvLane& other) override;
  void setParentLane(AdvLane* lane) override { parentLane_ = lane; }
  bool markLastWay() override;
  void holdAtCurrent() override;
  void attachExtLane(ScenarioCommand* command, AdvLane* base0, AdvLane* base1) override;
  void setExtTarget(zvkTextureData* texture) override { extTarget_ = texture; }
  void setCompositorMix(float value) override;
  void setStopMode(int32_t mode) override;
  void stopAnimation(const ScenarioCommand* animation, int32_t mode) override;
  void releaseLayerEffects() override;
  void collectCommands(std::set<ScenarioCommand*>& into) const override;

  bool isFinished(bool includeNamed) const override;
  bool subLanesFinished() const override;
  bool lastFrameWayDefaulted() const override;
  bool isSettled() const override;
  bool isSettledFor(const std::string& name) const override;
  bool isSettledWithParticles() const override { return isSettled(); }
  bool layersParticlesDone() const override { return true; }
  bool isAnimationRunning(const ScenarioCommand* animation, uint8_t* flagOut) const override;
  bool isLayer1BackgroundReady() const override;
  bool hasActiveNamedSubLane() const override;

  int32_t endTick() const override { return endTick_; }
  float time() const override { return time_; }
  bool isLooping() const override { return looping_; }
  bool blurRequested() const override { return blurRequested_; }
  bool isRemoved() const override { return finished_; }
  zvkTextureData* target() const override { return target_; }
  int32_t compositorWay() const override { return way_; }

  // ---- the lane's own operations
  // Files one frame into this lane (prevLane: the lane whose picture this one continues).
  void pushTimelineFrame(const AdvFrameRecord& frame, const AdvFrameCommands& commands, AdvLane* prevLane);
  // The last frame's way holds its picture: 20, or 24 and 25 outside titles 5 and 6.
  bool isLastWaySpecial() const;

  // ---- reading
  AdvPlayer* player() const { return player_; }
  const std::string& name() const { return name_; }
  bool isSubLane() const { return isSubLane_; }
  float width() const { return width_; }
  float height() const { return height_; }
  int32_t tick() const { return tick_; }
  int32_t timerAccum() const { return timerAccum_; }
  int32_t loopStart() const { return loopStart_; }
  int32_t loopExitEnd() const { return loopExitEnd_; }
  int32_t evalTick() const { return evalTick_; }
  int32_t frameCount() const { return frameCount_; }
  // The record in slot index (null past the slots made so far).
  AdvFrameRecord* frameRecord(size_t index) const;
  // Slots made so far: 256 after a reset, 256 more each time they run out.
  size_t frameCapacity() const { return chunks_.size() * kRecordChunk; }
  const AdvTimelineKeySet& keys() const { return keys_; }
  AdvTimelineKeySet& keys() { return keys_; }
  AdvCompositor* compositor() const { return compositor_.get(); }
  zvkTextureData* ownTexture() const { return ownTexture_.get(); }
  const std::vector<AdvHolder<AdvTimeline>>& subLanes() const { return subLanes_; }
  ScenarioCommand* extCommand() const { return extCommand_; }
  zvkTextureData* extTarget() const { return extTarget_; }
  AdvLane* parentLane() const { return parentLane_; }
  ScenarioCommand* pendingCamera() const { return pendingCamera_; }
  bool fadingIn() const { return fadingIn_; }
  bool removing() const { return removing_; }
  bool finished() const { return finished_; }
  bool cameraToBothLayers() const { return cameraToBothLayers_; }
  float blendValue() const { return blend_; }
  // Layer 0 shows the "from" picture, layer 1 the "to" picture (none without a player).
  AdvTimelineScene* layer(int index) const { return index == 0 || index == 1 ? layers_[index].get() : nullptr; }

  // While set, every lane writes the name of each track it applies at level 100 (a debugging aid).
  static inline bool traceEvaluation = false;
  float fadeValue() const { return fade_; }

 private:
  // The slot at index, made (with its chunk) when missing.
  AdvFrameRecord& slot(size_t index);
  // The slot index of a record of this lane; frameCapacity() when it is none of them.
  size_t slotIndexOf(const AdvFrameRecord* record) const;
  // Adds a key at t without a transition to every chara track and, outside titles 3 and 4, the fog.
  void clearSceneAt(int32_t t, bool loop);
  void applyCompositor();
  void applyCompositionFade();
  bool inFirstFrame() const;
  // The tick at which the frame blend, background and camera tracks are read.
  int32_t frozenTick() const { return evalTick_ != 0 ? evalTick_ : tick_; }
  void stepClock();
  // The evaluation of the tracks in their order (an extra lane's subset when extraLane).
  void applyTracks(bool extraLane);
  void applyBackground();
  void applyCameraRotation();
  void applyCamera();
  void applyCharas();
  void applyAnimations();
  void applyCharaOpacities();
  void applyMovieSpeeds();
  void applyCharaRemovals();
  void applyEffects();
  void applyGaussians();
  void applyFog();
  void applyHud();
  void applyShooting();
  void applyStaffRoll();
  template <typename Command, typename Apply>
  void splitToLayers(const AdvCommandTrack& track, Apply apply);
  void setLayerPose(int index, const AdvCameraPose& pose);
  void showChara(int index, ScenarioCommand* command, const AdvCharaState& state, int32_t loopCount);
  void drawExtLane(zvkCommandBufferData* commandBuffer, float alpha);
  // The compositor's sources are the player's layer textures, which it may remake.
  void bindLayerTextures();

  AdvPlayer* player_ = nullptr;
  float width_ = 1280.0f;
  float height_ = 720.0f;
  float time_ = 0.0f;
  int32_t tick_ = 0;
  int32_t timerAccum_ = -1;
  bool looping_ = false;
  int32_t loopStart_ = 0;
  int32_t loopExitEnd_ = 0;
  int32_t evalTick_ = 0;
  int32_t endTick_ = 0;
  std::string name_;
  bool isSubLane_ = false;
  bool blurRequested_ = false;
  int32_t frameCount_ = 0;
  std::vector<std::unique_ptr<std::array<AdvFrameRecord, kRecordChunk>>> chunks_;
  AdvTimelineKeySet keys_;
  AdvHolder<AdvCompositor> compositor_;
  AdvHolder<AdvTimelineScene> layers_[2];
  AdvKeyWindow<AdvCommandSet> animationWindow_;
  AdvTexture ownTexture_;
  zvkTextureData* target_ = nullptr;
  AdvLaneResolver* resolver_ = nullptr;
  std::vector<AdvHolder<AdvTimeline>> subLanes_;
  ScenarioCommand* extCommand_ = nullptr;
  bool fadingIn_ = true;
  bool removing_ = false;
  bool finished_ = false;
  bool wayChecked_ = false;
  bool lastWaySpecial_ = false;
  bool cameraToBothLayers_ = true;
  zvkTextureData* extTarget_ = nullptr;
  AdvLane* parentLane_ = nullptr;
  ScenarioCommand* pendingCamera_ = nullptr;
  int32_t way_ = 3;
  float blend_ = 0.0f;
  float fade_ = 1.0f;
};

// A new lane held once (null when it could not be made).
AdvHolder<AdvTimeline> makeAdvTimeline(AdvPlayer* player, bool isSubLane, const std::string& name,
                                       const std::array<float, 4>& trim, const std::array<float, 4>& positions,
                                       zvkTextureData* target, AdvLaneResolver* resolver);
// The resolver's form: a lane from its arguments.
AdvHolder<AdvLane> makeAdvTimeline(const AdvLaneArgs& args);

}  // namespace brisk::game
