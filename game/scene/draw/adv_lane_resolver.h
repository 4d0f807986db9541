#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/scene/adv_holder.h"
#include "game/scene/draw/adv_compositor.h"
#include "game/scene/draw/adv_lane.h"
#include "game/scene/draw/adv_lane_frame.h"
#include "game/scene/objects/adv_animation.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvPlayer;
class ScenarioCommand;

// An animation as the player keeps it under the name it gave it ("a%06d"): the command that runs it
// and the play state that every scene object playing the command shares.
struct AdvAnimationState {
  const ScenarioCommand* command = nullptr;
  AdvAnimState play;
  uint32_t serial = 0;  // the running number its name was made from
};

// Decides where the scenario's scene commands go. The player queues every resolve with the commands
// gathered before it; the resolver takes the entries when the lanes are ready for them, builds the
// next picture in the back lane (lane 1) while the front lane (lane 0) keeps the old one, flips
// them at a new background, and blends lane 0 into lane 1 with the resolve's composition type over
// its time. Named resolves go to extra lanes at once; extra lanes draw over the blend. Counted; the
// player holds one count.
class AdvLaneResolver : public AdvCounted {
 public:
  explicit AdvLaneResolver(AdvPlayer* owner = nullptr, AdvLaneFactory factory = makeStandInLane);
  ~AdvLaneResolver() override;

  // Two new base lanes and a new "Resolved Image"; queue, extra and retired lanes emptied.
  virtual void reset();
  virtual void enqueue(const AdvFrameRecord& frame, const AdvFrameCommands& commands);
  // Takes the queued entries that are due, then moves every lane's clock and the blend on.
  virtual void advance(float seconds);
  // Steps the lanes' scenes; extra lanes whose removal has ended are dropped.
  virtual void update(float seconds, bool advance);
  virtual void draw(zvkCommandBufferData* commandBuffer);
  virtual void collectCommands(std::set<ScenarioCommand*>& into) const;

  virtual bool isIdle() const;
  virtual bool isFinished() const;
  virtual bool isFinishedFor(const std::string& name) const;
  virtual bool isSettled() const;
  // The back lane's length and clock (seconds).
  virtual float getDuration() const;
  virtual float getTime() const;
  virtual bool isRunning() const { return getDuration() > getTime(); }
  // The last advance ran the back lane (not looping) past its end: the lanes stand at that event,
  // the time beyond it unplayed, until the back lane is settled. The event's time is getDuration().
  virtual bool isBlocked() const { return blocked_; }
  virtual bool isAnimationPlaying(const ScenarioCommand* animation, uint8_t* flagOut = nullptr) const;
  virtual bool areScenesIdle() const;
  virtual bool lastResolveAsync() const;
  virtual bool isLooping() const;

  // Takes the back lane's clock as its base and lifts a block.
  virtual void settleBackLane();
  virtual void stopAll(int32_t mode);
  virtual void stopAnimation(const ScenarioCommand* animation, int32_t mode);
  virtual void dropFades();
  // Moves the extra lane of that name to the retired lanes (kept until the next reset).
  virtual void removeLane(const std::string& name);
  virtual void setTarget(zvkTextureData* texture);
  virtual void setFit16x9(bool fit);

  virtual size_t queueSize() const { return queue_.size(); }
  AdvLane* lane(int index) const { return baseLanes_[index].get(); }
  AdvLane* extLane(const std::string& name) const;
  size_t extLaneCount() const { return extLanes_.size(); }
  size_t retiredLaneCount() const { return retiredLanes_.size(); }
  // "Resolved Image", and the composition type it was last given.
  AdvCompositor* compositor() const { return compositor_.get(); }
  int32_t resolvedWay() const { return resolvedWay_; }
  float transitionDuration() const { return duration_; }
  float transitionElapsed() const { return elapsed_; }
  zvkTextureData* afterImage() const { return blurTexture_; }
  // How strongly last frame's picture stays over the new one while the camera asks for it.
  static constexpr float kAfterImageAlpha = 0.6666667f;

  AdvPlayer* player = nullptr;

 private:
  void resetLanes();
  // A new "Resolved Image" on the old one's target and fit.
  void resetCompositor();
  void resolve(AdvQueuedFrame& entry);
  void flipLanes();
  // "Resolved Image" sources are the two base lanes' textures, its shaders the compositor vertex
  // shader and the way's pixel shader; the rest as given.
  void composeBaseLanes(int32_t way, zvkTextureData* pattern, int32_t loopCount, float power);
  // The composition of the resolve itself, with lane 1's weight for its way.
  void composeResolve(const AdvFrameRecord& frame);
  void drawResolvedImage(zvkCommandBufferData* commandBuffer);
  // "BlurTex": the player's screen size.
  zvkTextureData* makeAfterImage() const;
  void destroyAfterImage();

  AdvLaneFactory laneFactory_;
  float duration_ = 0.0f;  // milliseconds
  float elapsed_ = 0.0f;   // milliseconds
  zvkTextureData* blurTexture_ = nullptr;  // "BlurTex"
  std::deque<AdvQueuedFrame> queue_;
  AdvHolder<AdvLane> baseLanes_[2];
  std::map<std::string, AdvHolder<AdvLane>> extLanes_;
  std::list<AdvHolder<AdvLane>> retiredLanes_;
  AdvHolder<AdvCompositor> compositor_;  // "Resolved Image"
  int32_t resolvedWay_ = 3;
  int32_t waitingFrames_ = 0;
  bool blocked_ = false;
};

}  // namespace brisk::game
