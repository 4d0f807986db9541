#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/dataspec/adv_scene_specs.h"
#include "game/script/adv_definition_readers.h"
#include "game/script/adv_types.h"

namespace brisk::game {

class AdvObject;
class AnimationCommand;

// How an animation ends once told to: none yet, its final pose ("finish"), frozen ("stop"), or
// playing on without counting as playing ("through").
enum AdvStopMode : int32_t { kAdvStopNone = 0, kAdvStopFinish = 1, kAdvStopStop = 2, kAdvStopThrough = 3 };

// The play state of one animation command, shared by every object that plays it.
struct AdvAnimState {
  float time = 0.0f;            // seconds since the animation started
  float lastScriptTime = 0.0f;  // the script clock at the last advance
  int32_t stopMode = kAdvStopNone;
};

// What the animations need of the scene's owner: the script clock, the loaded animation data and the
// shared play states.
class AdvAnimationHost {
 public:
  virtual ~AdvAnimationHost() = default;
  virtual float scriptTime() const = 0;
  virtual std::shared_ptr<AdvAnimation> findAnimation(const std::string& name) const = 0;
  virtual AdvAnimState* findAnimationState(const AnimationCommand* command) = 0;
};

using AdvAnimChannels = std::map<std::string, std::shared_ptr<AdvAnimChannel>>;

// One animation command attached to one object.
class AdvAnimPlayer {
 public:
  AdvAnimPlayer(float timeOffset, AdvAnimationHost* owner, const AnimationCommand* command, int32_t repeat,
                AdvAnimState* state, AdvAnimChannels channels);

  // Moves the shared time on when the script clock moved since the last advance.
  void advance(float deltaSeconds);
  // The channel's value at the current time over base (base itself without the channel, its keys, or
  // before the animation's start); y negated when flipY.
  AdvVec3 evaluate(AdvObject& object, const std::string& channelName, const AdvVec3& base, bool flipY) const;
  bool isPlaying(bool& looping) const;
  void setStopMode(int32_t mode);

  float timeOffset() const { return timeOffset_; }
  float duration() const { return duration_; }
  const AnimationCommand* command() const { return command_; }
  const AdvAnimState* state() const { return state_; }

 private:
  float timeOffset_;
  AdvAnimationHost* owner_;
  float duration_ = 0.0f;
  int32_t repeat_;
  AdvAnimState* state_;
  const AnimationCommand* command_;
  AdvAnimChannels channels_;
};

bool isFiniteVec3(const AdvVec3& v);

// The length in seconds of a set of channels: the latest last key among those with keys, 0 without.
float animationLength(const AdvAnimChannels& channels);

// The value of a key list at ms milliseconds (repeat: how many times it plays, below 1 without end;
// loop: it starts again after its last key).
AdvVec3 evaluateChannel(const std::vector<AdvTimeKey>& keys, int32_t ms, int32_t repeat, bool loop);

// The eased progress (0..1) of a timing curve at the progress x: value.x of its keys is the input,
// value.y the output, their control points offsets from the value.
float evaluateTimingCurve(const std::vector<AdvTimeKey>& keys, float x);

}  // namespace brisk::game
