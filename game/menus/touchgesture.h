#pragma once

// The simple touch gestures a menu page recognises on its own, beside its screens' buttons: above
// all the two-finger tap, which the pages take as "back". The page hands it the raw touches, adds its
// frame time, reads the event of the update and clears it at the end of that update.

#include <cstdint>

namespace brisk::game {

class TouchGesture {
public:
  enum Event : int32_t {
    kNone = 0,
    kPress = 1,
    kTap = 2,
    kTwoFingerTap = 3,
    kThreeFingerTap = 4,
    kPinch = 5,
    kFlick = 6,
    kDrag = 7,
  };
  // Movements within this time of the press are ignored; releases within the other are quick.
  static constexpr float kMoveGuard = 0.1f;
  static constexpr float kQuickRelease = 0.4f;
  // Squared distance (30 units) below which a quick release is a tap.
  static constexpr int32_t kTapRadiusSquared = 900;

  void addTime(float seconds) { time_ += seconds; }
  void clearEvent() { event_ = kNone; }

  // The coordinates of one touch event, first touch first, and the number of touches in it.
  bool began(const int32_t* x, const int32_t* y, int32_t count);
  bool moved(const int32_t* x, const int32_t* y, int32_t count);
  bool ended(const int32_t* x, const int32_t* y, int32_t count);
  // Forgets the touches; the event, the clock, the pinch delta and the press time stay.
  bool cancelled();

  int32_t event() const { return event_; }
  float time() const { return time_; }
  float pinchDelta() const { return pinchDelta_; }
  int32_t dragX() const { return dragX_; }
  int32_t dragY() const { return dragY_; }
  int32_t touchCount() const { return touchCount_; }
  bool touching() const { return touching_; }

private:
  void reset();

  int32_t event_ = kNone;
  float time_ = 0.0f;
  float pinchDelta_ = 0.0f;
  float pressTime_ = 0.0f;
  int32_t anchorX_ = 0, anchorY_ = 0;
  int32_t firstX_ = 0, firstY_ = 0;
  int32_t secondX_ = 0, secondY_ = 0;
  int32_t dragX_ = 0, dragY_ = 0;
  int32_t touchCount_ = 0;
  bool touching_ = false;
};

}  // namespace brisk::game
