#pragma once

#include <atomic>

namespace mk::theora {

// A movie clock in seconds. The default clock of a clip; a movie with sound uses its audio output's
// clock instead, which derives from this one. The decode worker reads it while the host's thread
// moves it, so its fields are atomic.
class TheoraTimer {
public:
  virtual ~TheoraTimer() = default;
  virtual float getTime() { return time_; }
  // Advances by seconds x speed, halted or not (the clip only calls it while running).
  virtual void update(float seconds) { time_ += seconds * speed_; }
  virtual void pause() { halted_ = 1; }
  virtual void play() { halted_ = 0; }
  virtual bool isPaused() { return halted_ != 0; }
  virtual void stop() {}
  virtual void setSpeed(float speed) { speed_ = speed; }
  virtual float getSpeed() { return speed_; }
  virtual void seek(float seconds) { time_ = seconds; }

protected:
  std::atomic<float> time_{0.0f};
  std::atomic<float> speed_{1.0f};
  std::atomic<int> halted_{0};
};

}  // namespace mk::theora
