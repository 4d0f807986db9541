#include "game/menus/touchgesture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisk::game {

namespace {

float distance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const float dx = float(ax) - float(bx);
  const float dy = float(ay) - float(by);
  return std::sqrt(dx * dx + dy * dy);
}

// Touch coordinates come from outside and may be anything: a difference of two takes 33 bits, its
// square up to 64 bits unsigned, and the sum of two squares stops at the largest 64-bit value.
uint64_t squared(int64_t dx, int64_t dy) {
  const uint64_t ax = uint64_t(dx < 0 ? -dx : dx), ay = uint64_t(dy < 0 ? -dy : dy);
  const uint64_t x2 = ax * ax, y2 = ay * ay;
  return x2 > std::numeric_limits<uint64_t>::max() - y2 ? std::numeric_limits<uint64_t>::max() : x2 + y2;
}

// A drag or flick across more than the 32-bit range keeps its direction at the range's end.
int32_t drag(int64_t d) {
  return int32_t(std::clamp<int64_t>(d, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void TouchGesture::reset() {
  firstX_ = anchorX_;
  firstY_ = anchorY_;
  touchCount_ = 0;
  touching_ = false;
}

bool TouchGesture::began(const int32_t* x, const int32_t* y, int32_t count) {
  if (count < 1) return false;
  touchCount_ = int32_t(std::min<int64_t>(int64_t(touchCount_) + count, 3));
  touching_ = true;
  if (count != 2 && touchCount_ == 2) {
    // A second finger joined the first.
    secondX_ = x[0];
    secondY_ = y[0];
    return true;
  }
  anchorX_ = firstX_ = x[0];
  anchorY_ = firstY_ = y[0];
  const bool two = count == 2;
  secondX_ = two ? x[1] : x[0];
  secondY_ = two ? y[1] : y[0];
  dragX_ = dragY_ = 0;
  pressTime_ = time_;
  event_ = kPress;
  return two;
}

bool TouchGesture::moved(const int32_t* x, const int32_t* y, int32_t count) {
  if (!touching_ || event_ != kNone || !(time_ > pressTime_ + kMoveGuard)) return true;
  if (count == 1 && touchCount_ == 1) {
    dragX_ = drag(int64_t(x[0]) - anchorX_);
    dragY_ = drag(int64_t(y[0]) - anchorY_);
    if (dragX_ != 0 || dragY_ != 0) {
      anchorX_ = x[0];
      anchorY_ = y[0];
      event_ = kDrag;
    }
  } else if (count == 1 && touchCount_ == 2) {
    // One of two fingers moved, reported alone: the other one stood still.
    const bool firstStill =
        squared(int64_t(firstX_) - x[0], int64_t(firstY_) - y[0]) >= squared(int64_t(secondX_) - x[0], int64_t(secondY_) - y[0]);
    anchorX_ = firstStill ? firstX_ : secondX_;
    anchorY_ = firstStill ? firstY_ : secondY_;
    pinchDelta_ = distance(anchorX_, anchorY_, x[0], y[0]) - distance(firstX_, firstY_, secondX_, secondY_);
    firstX_ = x[0];
    firstY_ = y[0];
    secondX_ = anchorX_;
    secondY_ = anchorY_;
    event_ = kPinch;
  } else if (count == 2 && touchCount_ == 2) {
    const float now = distance(x[0], y[0], x[1], y[1]);
    const float before = distance(firstX_, firstY_, secondX_, secondY_);
    pinchDelta_ = int64_t(before) == 0 ? 0.0f : now - before;
    firstX_ = x[0];
    firstY_ = y[0];
    secondX_ = x[1];
    secondY_ = y[1];
    event_ = kPinch;
  }
  return true;
}

bool TouchGesture::ended(const int32_t* x, const int32_t* y, int32_t count) {
  if (count < 1 || (event_ != kNone && event_ != kPinch && event_ != kDrag)) {
    // A press, tap, flick or multi-finger tap is still waiting for this update.
    reset();
    return true;
  }
  if (time_ < pressTime_ + kQuickRelease) {
    const int64_t dx = int64_t(x[0]) - firstX_, dy = int64_t(y[0]) - firstY_;
    if (squared(dx, dy) < uint64_t(kTapRadiusSquared)) {
      int32_t tap = kNone;
      if (count == 1 && touchCount_ == 1) {
        tap = kTap;
      } else if (count == 2 || touchCount_ == 2) {
        tap = kTwoFingerTap;
      } else if (count == 3 || touchCount_ == 3) {
        tap = kThreeFingerTap;
      }
      if (tap != kNone) {
        event_ = tap;
        touching_ = false;
        touchCount_ = 0;
      }
    } else if (count == 1 && touchCount_ == 1) {
      dragX_ = drag(dx);
      dragY_ = drag(dy);
      touching_ = false;
      touchCount_ = 0;
      event_ = kFlick;
    } else {
      reset();
    }
    return true;
  }
  if (count == 1 && touchCount_ == 1) {
    if (squared(dragX_, dragY_) >= uint64_t(kTapRadiusSquared)) {
      event_ = kFlick;  // with the drag of the last drag step
      touching_ = false;
      touchCount_ = 0;
    } else {
      reset();
    }
    return true;
  }
  touchCount_ = int32_t(int64_t(touchCount_) - count);
  if (touchCount_ == 1) {
    // The lifted touch is the one farther from where the remaining finger was reported.
    const bool first =
        squared(int64_t(firstX_) - x[0], int64_t(firstY_) - y[0]) >= squared(int64_t(secondX_) - x[0], int64_t(secondY_) - y[0]);
    anchorX_ = first ? firstX_ : secondX_;
    anchorY_ = first ? firstY_ : secondY_;
  }
  firstX_ = anchorX_;
  firstY_ = anchorY_;
  dragX_ = dragY_ = 0;
  if (touchCount_ <= 0) {
    touchCount_ = 0;
    touching_ = false;
  }
  return true;
}

bool TouchGesture::cancelled() {
  anchorX_ = anchorY_ = firstX_ = firstY_ = secondX_ = secondY_ = dragX_ = dragY_ = 0;
  touchCount_ = 0;
  touching_ = false;
  return true;
}

}  // namespace brisk::game
