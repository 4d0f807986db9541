#pragma once

// The in-game panels (system menu, playback controls, backlog) slide in from an edge of the window and
// out again: on request, or dragged in by a swipe and following the finger until it lifts. The panel
// moves every bound node by a share of the node's own width or height, settles that share 0.7 of the
// way each frame, and reports its progress through three latches the page reads.

#include <cstdint>
#include <utility>
#include <vector>

#include "game/menus/uicontroller.h"

namespace brisk::game {

class SwipeDetector;

// A value with a bit that says it was set since the reader last looked.
struct UiLatch {
  uint8_t value = 0;
  bool changed = false;

  void set(uint8_t v) {
    value = v;
    changed = true;
  }
  // Clears the changed bit; true when it was set.
  bool take() {
    const bool was = changed;
    changed = false;
    return was;
  }
};

// The controller a panel slides: its nodes take input only while the panel is shown, and its events
// set the two request latches (the first asks the panel to close).
class UiSlideContent : public UiController {
public:
  UiLatch closeRequest;
  UiLatch secondRequest;
};

class UiSlidePanel : public UiController {
public:
  enum State : uint8_t {
    kEntering = 0,
    kShownIdle = 1,
    kHidden = 2,
    kOpenRequested = 3,
    kOpening = 4,
    kCloseRequested = 5,
    kClosing = 6,
    kDragStart = 7,
    kDragging = 8,
  };
  enum Flag : uint8_t { kCloseInAnyOrientation = 1u << 0, kContentClosesPanel = 1u << 1, kTouchEndPending = 1u << 2 };
  // The share that is left of the way after each settle step, and the share below which it stops.
  static constexpr float kSettleFactor = 0.7f;
  static constexpr float kSettleStop = 0.01f;

  // One zero base offset per bound node; the panel shown in place.
  void onBound() override;
  // The children, then the state machine (states that move on run again in the same frame).
  void update(double seconds) override;

  // The concrete panels' sides: down (+1, 2, swipe up), left (-1, 4, swipe right), right (+1, 3,
  // swipe left).
  void setSlide(float sign, int32_t direction, int32_t swipeDirection);
  void presetDown() { setSlide(+1.0f, 2, 1); }
  void presetLeft() { setSlide(-1.0f, 4, 3); }
  void presetRight() { setSlide(+1.0f, 3, 4); }

  // Out of view, hidden.
  void startClosed();
  // Hidden only: true when the opening starts.
  bool requestOpen();
  // Hidden only: in place at once, opened.
  void openNow();
  // Shown and idle only; in a portrait orientation only when every orientation may close.
  void requestClose();
  void closeNow();
  // Hidden only: the drag that follows the swipe detector starts.
  void beginDragOpen();
  bool isShownIdle() const { return state_ == kShownIdle; }
  bool isHidden() const { return state_ == kHidden; }
  void clearLatches();
  void releaseSwipe();

  void setContent(UiSlideContent* content) { content_ = content; }
  void setSwipeDetector(SwipeDetector* detector) { swipe_ = detector; }
  void setFlag(uint8_t flag, bool on) { flags_ = on ? uint8_t(flags_ | flag) : uint8_t(flags_ & ~flag); }
  uint8_t flags() const { return flags_; }
  uint8_t state() const { return state_; }
  float progress() const { return progress_; }
  UiLatch& moving() { return moving_; }
  UiLatch& opened() { return opened_; }
  UiLatch& closed() { return closed_; }

  // Hooks of the concrete panels.
  virtual void onOpenStarted() {}
  virtual void onCloseStarted() {}
  virtual void onOpened() {}
  virtual void onClosed() {}
  virtual void onShownIdle(UiSlideContent* /*content*/) {}
  virtual bool canCaptureSwipe() { return true; }

private:
  // Every bound node moved to the share between `from_` and `to_` that progress gives.
  void apply();
  // progress x 0.7, 0 below 0.01; true when it reached 0.
  bool settle();
  // Follows the detector's drag; true at either end of the travel (or without the node to measure).
  bool dragFollow();
  // The width or height the slide moves along.
  float nodeSize() const;
  void closeFinished();
  void finishOpening();
  void setContentEnabled(bool enabled);
  bool vertical() const { return direction_ == 1 || direction_ == 2; }
  bool horizontal() const { return direction_ == 3 || direction_ == 4; }
  // The GUI's orientation: non-zero in landscape.
  static int32_t orientation();

  UiLatch moving_;
  UiLatch opened_;
  UiLatch closed_;
  UiSlideContent* content_ = nullptr;
  SwipeDetector* swipe_ = nullptr;
  std::vector<std::pair<float, float>> baseOffsets_;
  float sign_ = 1.0f;
  float progress_ = 1.0f;
  float from_ = 0.0f;
  float to_ = 1.0f;
  uint8_t state_ = kEntering;
  int32_t direction_ = 0;
  int32_t swipeDirection_ = 0;
  uint8_t flags_ = kCloseInAnyOrientation | kContentClosesPanel;
};

}  // namespace brisk::game
