/*
 * Turns touch events into swipes, drags and flicks. A press that moves far enough records a swipe
 * and goes back to idle; beginDrag() then starts the drag, moved() follows it along one axis, and
 * ended() checks for a flick. If the finger lifts between the swipe and beginDrag(), ended() moves
 * releaseStep_ from 1 to 2, and finishPendingDrag() uses that to end a drag whose lift has already
 * passed. Results wait in flags that the take functions clear.
 */
#include "game/menus/swipedetector.h"

#include <cmath>
#include <cstdlib>

#include "game/app/uiscreenmanager.h"

namespace brisk::game {

void SwipeDetector::reset() {
  swipeDirection_ = 0;
  swipeX_ = swipeY_ = 0;
  swipeReady_ = false;
  flickDistance_ = 0.0f;
  flickReady_ = false;
  dragging_ = false;
  draggingChanged_ = false;
  captureOwner_ = nullptr;
  dragStart_ = dragPrevious_ = dragCurrent_ = 0;
  dragDelta_ = 0;
  dragAxis_ = 0;
  pressX_ = pressY_ = 0;
  state_ = kIdle;
  releaseStep_ = 0;
  enabled_ = true;
}

float SwipeDetector::scale() {
  const UiScreenManager* screens = UiScreenManager::instance();
  return screens != nullptr ? screens->computeBackdropScale() : 1.0f;
}

void SwipeDetector::setDragging(bool on) {
  dragging_ = on;
  draggingChanged_ = true;
}

void SwipeDetector::began(int32_t x, int32_t y, int32_t count) {
  if (!enabled_ || state_ != kIdle || count != 1) return;
  pressX_ = x;
  pressY_ = y;
  dragDelta_ = 0;
  state_ = kPressed;
  releaseStep_ = 0;
}

void SwipeDetector::moved(int32_t x, int32_t y, int32_t count) {
  if (!enabled_) return;
  if (state_ == kDragging) {
    dragPrevious_ = dragCurrent_;
    dragCurrent_ = horizontal(dragAxis_) ? x : y;
    // The subtraction is done in 64 bits so that it cannot overflow.
    dragDelta_ = int32_t(int64_t(dragCurrent_) - dragStart_);
    return;
  }
  if (state_ != kPressed) return;
  if (count != 1) {
    state_ = kIdle;  // a second finger abandons the press
    return;
  }
  // The threshold is in touch units: at scale 2 a press has to move 10, at scale 0.5 it has to
  // move 40.
  const float threshold = kSwipeUnits / scale();
  int32_t direction = 0;
  // Horizontal is tested first, so a diagonal that passes both thresholds is a sideways swipe: 25
  // right and 40 up at a threshold of 20 gives kRight.
  if (float(int64_t(pressX_) - x) >= threshold) {
    direction = kLeft;
  } else if (float(int64_t(x) - pressX_) >= threshold) {
    direction = kRight;
  } else if (float(int64_t(pressY_) - y) >= threshold) {
    direction = kUp;
  }
  if (direction == 0) return;  // not yet; a movement downwards never is one
  swipeDirection_ = direction;
  swipeX_ = x;
  swipeY_ = y;
  swipeReady_ = true;
  state_ = kIdle;
  releaseStep_ = 1;
}

void SwipeDetector::ended(int32_t x, int32_t y, int32_t count) {
  if (!enabled_) return;
  switch (state_) {
    case kDragging: {
      releaseStep_ = 0;
      if (count != 1) return;  // one of two fingers lifted: the drag goes on
      flickReady_ = false;
      int64_t v = 0;
      if (vertical(dragAxis_)) {
        // dragCurrent_ is the last point moved() saw, so this measures the final movement and not
        // the whole drag. With a last point of 180, lifting at 195 gives 15, a flick; lifting at
        // 185 gives 5, none. The sign keeps the direction.
        v = int64_t(y) - dragCurrent_;
      } else if (horizontal(dragAxis_)) {
        v = int64_t(x) - dragCurrent_;
      }
      // |v| / scale >= 10 / scale: the scale cancels out.
      if (v != 0 && std::llabs(v) >= int64_t(kFlickUnits)) {
        flickDistance_ = float(v);
        flickReady_ = true;
      }
      setDragging(false);
      state_ = kIdle;
      break;
    }
    case kIdle:
      if (releaseStep_ == 1) releaseStep_ = 2;
      break;
    case kPressed:
      state_ = kIdle;
      break;
    default:
      break;
  }
}

void SwipeDetector::beginDrag(int32_t x, int32_t y, int32_t axis) {
  if (state_ != kIdle) return;
  dragAxis_ = axis;
  dragDelta_ = 0;
  dragStart_ = dragPrevious_ = dragCurrent_ = horizontal(axis) ? x : y;
  setDragging(true);
  flickReady_ = false;
  enabled_ = true;
  state_ = kDragging;
}

bool SwipeDetector::finishPendingDrag() {
  if (state_ != kDragging || releaseStep_ != 2) return false;
  state_ = kIdle;
  releaseStep_ = 0;
  setDragging(false);
  return true;
}

void SwipeDetector::cancelDrag() {
  if (state_ == kDragging) state_ = kIdle;
}

void SwipeDetector::capture(UiNodeHandle* owner) {
  // While this is off, began(), moved() and ended() ignore touches and state_ keeps its value.
  enabled_ = false;
  captureOwner_ = owner;
}

void SwipeDetector::release(UiNodeHandle* owner) {
  if (owner != captureOwner_) return;
  enabled_ = true;
  captureOwner_ = nullptr;
}

bool SwipeDetector::takeSwipe() {
  const bool was = swipeReady_;
  swipeReady_ = false;
  return was;
}

bool SwipeDetector::takeDraggingChanged() {
  const bool was = draggingChanged_;
  draggingChanged_ = false;
  return was;
}

bool SwipeDetector::takeFlick() {
  const bool was = flickReady_;
  flickReady_ = false;
  return was;
}

}  // namespace brisk::game
