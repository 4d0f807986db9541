#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/scene/adv_holder.h"
#include "game/scene/draw/adv_lane_frame.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvPlayer;
class AdvLaneResolver;
class ScenarioCommand;

// One lane of the adventure scene: a timeline of pushed frames that draws its picture into its own
// render texture. The lane resolver drives lanes through these operations only. Counted; every
// owner holds one count.
class AdvLane : public AdvCounted {
 public:
  // ---- driving
  // Files a frame with its commands into the lane (into a sub-lane named after the frame when
  // toSubLane; prevLane, when given, is the lane whose picture this one continues).
  virtual void push(const AdvFrameRecord& frame, const AdvFrameCommands& commands, bool toSubLane,
                    AdvLane* prevLane) = 0;
  // Evaluates the lane at its clock and moves the clock on by seconds.
  virtual void update(float seconds) = 0;
  // Steps the scene objects of the lane's layers (advance 0: they hold).
  virtual void updateLayers(float seconds, bool advance) = 0;
  virtual void draw(zvkCommandBufferData* commandBuffer) = 0;
  // Back to an empty lane.
  virtual void reset() = 0;
  virtual void copyStateFrom(const AdvLane& other) = 0;
  virtual void setParentLane(AdvLane* lane) = 0;
  // Remembers whether the last frame's way holds the picture (the lane then stops advancing).
  virtual bool markLastWay() = 0;
  // Stops the background movies when the player skips them; the next frame starts at the clock.
  virtual void holdAtCurrent() = 0;
  // Makes the lane an extra lane over the base lanes, created by that command.
  virtual void attachExtLane(ScenarioCommand* command, AdvLane* base0, AdvLane* base1) = 0;
  virtual void setExtTarget(zvkTextureData* texture) = 0;
  virtual void setCompositorMix(float value) = 0;
  // Gives every running animation the stop mode and drops the animation keys but the background's.
  virtual void setStopMode(int32_t mode) = 0;
  virtual void stopAnimation(const ScenarioCommand* animation, int32_t mode) = 0;
  // The layers drop the effect objects they hold.
  virtual void releaseLayerEffects() = 0;
  virtual void collectCommands(std::set<ScenarioCommand*>& into) const = 0;

  // ---- questions (no side effects)
  // Every frame has played (sub-lanes too; named ones only when includeNamed).
  virtual bool isFinished(bool includeNamed) const = 0;
  virtual bool subLanesFinished() const = 0;
  // The last frame was given without a way.
  virtual bool lastFrameWayDefaulted() const = 0;
  // Background movies done, no loop, the clock at the end.
  virtual bool isSettled() const = 0;
  virtual bool isSettledFor(const std::string& name) const = 0;
  virtual bool isSettledWithParticles() const = 0;
  virtual bool layersParticlesDone() const = 0;
  virtual bool isAnimationRunning(const ScenarioCommand* animation, uint8_t* flagOut) const = 0;
  // The second layer's background shows a frame (no movie, or its first frame is there).
  virtual bool isLayer1BackgroundReady() const = 0;
  // A named sub-lane that has not both finished and ended its composition.
  virtual bool hasActiveNamedSubLane() const = 0;

  // ---- state read by the resolver
  virtual int32_t endTick() const = 0;    // the lane's length, milliseconds
  virtual float time() const = 0;         // the clock, seconds
  virtual bool isLooping() const = 0;
  virtual bool blurRequested() const = 0;  // the camera asks for the after-image
  virtual bool isRemoved() const = 0;      // an extra lane whose removal fade has ended
  virtual zvkTextureData* target() const = 0;
  // The composition type id of the lane's own compositor.
  virtual int32_t compositorWay() const = 0;
};

// What a lane is made from: the player, whether it is a sub-lane, its name, window and positions,
// the texture it composites into (null: its own) and the resolver it belongs to.
struct AdvLaneArgs {
  AdvPlayer* player = nullptr;
  bool isSubLane = false;
  std::string name;
  std::array<float, 4> trim{0.0f, 0.0f, 1.0f, 1.0f};
  std::array<float, 4> positions{0.0f, 0.0f, 0.0f, 0.0f};
  zvkTextureData* target = nullptr;
  AdvLaneResolver* resolver = nullptr;
};

using AdvLaneFactory = std::function<AdvHolder<AdvLane>(const AdvLaneArgs& args)>;

// The lane the resolver makes until the game's timelines draw: it takes every frame as played and
// settled at once, has no sub-lanes and draws nothing, so its render texture (the player's screen
// size, cleared once) stays clear. It keeps the commands it was given until its reset.
class AdvStandInLane : public AdvLane {
 public:
  explicit AdvStandInLane(const AdvLaneArgs& args);
  ~AdvStandInLane() override;

  void push(const AdvFrameRecord& frame, const AdvFrameCommands& commands, bool toSubLane, AdvLane* prevLane) override;
  void update(float) override {}
  void updateLayers(float, bool) override {}
  void draw(zvkCommandBufferData*) override {}
  void reset() override { held_.clear(); }
  void copyStateFrom(const AdvLane& other) override;
  void setParentLane(AdvLane*) override {}
  bool markLastWay() override { return false; }
  void holdAtCurrent() override {}
  void attachExtLane(ScenarioCommand*, AdvLane*, AdvLane*) override {}
  void setExtTarget(zvkTextureData*) override {}
  void setCompositorMix(float) override {}
  void setStopMode(int32_t) override {}
  void stopAnimation(const ScenarioCommand*, int32_t) override {}
  void releaseLayerEffects() override {}
  // The commands of the frames pushed since the last reset, as a lane keeps what it shows.
  void collectCommands(std::set<ScenarioCommand*>& into) const override;

  bool isFinished(bool) const override { return true; }
  bool subLanesFinished() const override { return true; }
  bool lastFrameWayDefaulted() const override { return false; }
  bool isSettled() const override { return true; }
  bool isSettledFor(const std::string&) const override { return true; }
  bool isSettledWithParticles() const override { return true; }
  bool layersParticlesDone() const override { return true; }
  bool isAnimationRunning(const ScenarioCommand*, uint8_t* flagOut) const override {
    if (flagOut) *flagOut = 0;
    return false;
  }
  bool isLayer1BackgroundReady() const override { return true; }
  bool hasActiveNamedSubLane() const override { return false; }

  int32_t endTick() const override { return 0; }
  float time() const override { return 0.0f; }
  bool isLooping() const override { return false; }
  bool blurRequested() const override { return false; }
  bool isRemoved() const override { return false; }
  zvkTextureData* target() const override { return target_; }
  int32_t compositorWay() const override { return 3; }

 private:
  zvkTextureData* target_ = nullptr;
  zvkTextureData* ownTexture_ = nullptr;
  std::vector<ScenarioCommand*> held_;
};

AdvHolder<AdvLane> makeStandInLane(const AdvLaneArgs& args);

}  // namespace brisk::game
