#pragma once

// The in-game page's one-finger swipes: a swipe left, right or up pulls the matching panel in, and
// the drag that follows moves it with the finger along one axis until the finger lifts, with a flick
// when the last movement was fast enough. A panel may capture the detector while it handles the
// touch itself. Distances are in the GUI's reference scale (the screen manager's 1920 x 1440 scale).

#include <cstdint>

namespace brisk::game {

class UiNodeHandle;

class SwipeDetector {
public:
  enum Direction : int32_t { kUp = 1, kDown = 2, kRight = 3, kLeft = 4 };
  enum State : uint8_t { kIdle = 0, kDragging = 1, kPressed = 2 };
  // Reference units a press must move to be a swipe, and a drag's last movement to be a flick.
  static constexpr float kSwipeUnits = 20.0f;
  static constexpr float kFlickUnits = 10.0f;

  SwipeDetector() { reset(); }
  // The construction state: everything off or 0, enabled on.
  void reset();

  // The page's touches: the first touch and the number of touches.
  void began(int32_t x, int32_t y, int32_t count);
  void moved(int32_t x, int32_t y, int32_t count);
  void ended(int32_t x, int32_t y, int32_t count);

  // Starts a drag along the axis of `axis` (a direction) at the point, when idle.
  void beginDrag(int32_t x, int32_t y, int32_t axis);
  // A drag whose swipe finger was lifted before it began ends now; true when it did.
  bool finishPendingDrag();
  void cancelDrag();
  void capture(UiNodeHandle* owner);
  // Only the capturing owner releases it.
  void release(UiNodeHandle* owner);

  // The swipe and the dragging latches: read and cleared by their readers.
  bool takeSwipe();
  bool takeDraggingChanged();
  bool takeFlick();

  int32_t swipeDirection() const { return swipeDirection_; }
  int32_t swipeX() const { return swipeX_; }
  int32_t swipeY() const { return swipeY_; }
  bool swipeReady() const { return swipeReady_; }
  float flickDistance() const { return flickDistance_; }
  bool flickReady() const { return flickReady_; }
  bool dragging() const { return dragging_; }
  bool draggingChanged() const { return draggingChanged_; }
  UiNodeHandle* captureOwner() const { return captureOwner_; }
  int32_t dragStart() const { return dragStart_; }
  int32_t dragPrevious() const { return dragPrevious_; }
  int32_t dragCurrent() const { return dragCurrent_; }
  int32_t dragDelta() const { return dragDelta_; }
  int32_t dragAxis() const { return dragAxis_; }
  uint8_t state() const { return state_; }
  uint8_t releaseStep() const { return releaseStep_; }
  bool enabled() const { return enabled_; }

private:
  static bool horizontal(int32_t axis) { return axis == kRight || axis == kLeft; }
  static bool vertical(int32_t axis) { return axis == kUp || axis == kDown; }
  void setDragging(bool on);
  // The screen manager's reference scale; 1 without one.
  static float scale();

  int32_t swipeDirection_;
  int32_t swipeX_, swipeY_;
  bool swipeReady_;
  float flickDistance_;
  bool flickReady_;
  bool dragging_;
  bool draggingChanged_;
  UiNodeHandle* captureOwner_;
  int32_t dragStart_, dragPrevious_, dragCurrent_;
  int32_t dragDelta_;
  int32_t dragAxis_;
  int32_t pressX_, pressY_;
  uint8_t state_;
  uint8_t releaseStep_;
  bool enabled_;
};

}  // namespace brisk::game
