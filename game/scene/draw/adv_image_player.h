#pragma once

#include <cstdint>
#include <vector>

#include "game/player/adv_counted.h"

struct zvkTextureData;

namespace brisk::game {

class AdvImageSource;

// The frame a scene object shows of its image source: chosen from the time played, the frame rate,
// the repeat count and the ping-pong mode, or from an explicit order of frames played once. A movie
// counts as one frame: the player starts and stops its clip and reports each frame it delivered.
// Counted; the owning object holds one reference, and the player one of its source.
class AdvImagePlayer : public AdvCounted {
 public:
  static constexpr float kDefaultFrameRate = 30.0f;

  explicit AdvImagePlayer(AdvImageSource* source);
  ~AdvImagePlayer() override;

  // The source's texture of the current frame.
  zvkTextureData* getTexture();
  // A movie: the source's texture took a frame since the last acknowledgement. Stills: the current
  // frame is not the one shown.
  bool hasNewFrame();
  // The owner drew the current frame: it becomes the frame shown (returned).
  int32_t acknowledgeFrame();
  bool isMovie() const;
  // A movie: a frame has arrived; stills: always.
  bool isFrameReady() const;
  bool isDone();

  void setFinished() { finished_ = true; }
  // Plays the frames of the order once (elapsed time 0).
  void setFrameOrder(std::vector<int32_t> order);
  // Plays the frames in their order: -1 forever, 0 as the animation description says, n > 0 that many
  // passes; a ping-pong pass goes forward and back again.
  void setRepeat(int32_t repeat, bool pingPong);
  // The frames from the last down to the first (a movie has one), each logged.
  std::vector<int32_t> makeReverseOrder() const;
  // Finished; a movie's clip is stopped.
  void stop();
  // Moves the time on by delta seconds (not once finished) and chooses the current frame.
  void advance(float delta);

  void setFrameRate(float framesPerSecond) { frameRate_ = framesPerSecond; }
  void setSpeed(float factor) { speed_ = factor; }
  float frameRate() const { return frameRate_; }
  float speed() const { return speed_; }
  float elapsed() const { return elapsed_; }
  int32_t currentFrame() const { return currentFrame_; }
  int32_t shownFrame() const { return shownFrame_; }
  bool isFinished() const { return finished_; }
  int32_t repeat() const { return repeat_; }
  bool isPingPong() const { return pingPong_; }
  const std::vector<int32_t>& frameOrder() const { return order_; }
  AdvImageSource* source() const { return source_.get(); }

 private:
  // The entry of n that the time played reaches (finishing the player past its last pass).
  int32_t indexFromTime(int32_t n);

  float elapsed_ = 0.0f;
  int32_t shownFrame_ = -1;
  int32_t currentFrame_ = 0;
  bool finished_ = false;
  int32_t repeat_ = 0;
  bool pingPong_ = false;
  float speed_ = 1.0f;
  AdvRef<AdvImageSource> source_;
  float frameRate_ = kDefaultFrameRate;
  std::vector<int32_t> order_;
};

}  // namespace brisk::game
