#pragma once

// The GUI's input state: the frame's touch and mouse events merged into a fixed pool of tracked
// touches with their phase, history and motion, and the frame's key, wheel, character and pad values.

#include <array>
#include <cstdint>

#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

class GuiManager;

// One input record as the main frame builds it from the window's input. Kinds: 1 touch began, 2 ended,
// 4 moved, 5 cancelled, 7 mouse position without a button, 8 wheel (value: the delta's float bits),
// 9 key down, 10 key up, 11 character. Kind 6 (hover began) is made only by the touch manager.
struct GuiInputEvent {
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  int32_t kind = 0;
};

enum GuiTouchPhase : int32_t {
  kGuiTouchBegan = 1,
  kGuiTouchEnded = 2,
  kGuiTouchStationary = 3,
  kGuiTouchMoved = 4,
  kGuiTouchCancelled = 5,
  kGuiTouchHoverBegan = 6,
};

enum GuiFlickDirection : int32_t {
  kGuiFlickNone = 0,
  kGuiFlickDown = 1,
  kGuiFlickUp = 2,
  kGuiFlickRight = 3,
  kGuiFlickLeft = 4,
};

// One tracked touch. Positions are window pixels plus the screen offset.
struct GuiTouch {
  // 0 when the touch ended its press within 0.5 s at 1000 x scale pixels per second or faster, else
  // the direction by the larger of the two movements (an equal one counts as vertical).
  int32_t getFlickDirection(float scale) const;

  int32_t phase = 0;
  float elapsed = 0.0f;
  float stepDistance = 0.0f;
  float pathLength = 0.0f;
  float stepAbsDx = 0.0f;
  float stepAbsDy = 0.0f;
  float speed = 0.0f;
  float windowDirX = 0.0f;
  float windowDirY = 0.0f;
  float stepDirX = 0.0f;
  float stepDirY = 0.0f;
  std::array<float, 3> timeHistory{};
  std::array<int32_t, 3> xHistory{};
  std::array<int32_t, 3> yHistory{};
  int32_t startX = 0;
  int32_t startY = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t id = 0;
  int32_t updateCount = 0;
  // Counts up each time the record goes back to the pool: whoever keeps a record keeps its
  // generation too and lets the record go when the two differ.
  uint32_t generation = 0;
  bool unmatched = false;
  bool pressed = false;
  bool pointerMoved = false;
  bool free = true;
};

// A fixed list of touch records.
struct GuiTouchList {
  static constexpr int32_t kCapacity = 30;

  bool append(GuiTouch* touch);
  void removeAt(int32_t index);
  void clear() { count = 0; }
  GuiTouch* const* begin() const { return items.data(); }
  GuiTouch* const* end() const { return items.data() + count; }

  std::array<GuiTouch*, kCapacity> items{};
  int32_t count = 0;
};

class GuiTouchManager : public nutmeg::NmMemoryObjectAttr {
public:
  static constexpr int32_t kPoolSize = 60;

  explicit GuiTouchManager(GuiManager* manager = nullptr);
  virtual ~GuiTouchManager() = default;
  GuiTouchManager(const GuiTouchManager&) = delete;
  GuiTouchManager& operator=(const GuiTouchManager&) = delete;

  // Takes a batch of touch and mouse-position events (see the .cpp for the gates).
  virtual void setTouch(const GuiInputEvent* events, int32_t count);
  virtual void setMouseWheel(float delta) { wheel_ = delta; }
  virtual void setKeyDown(int32_t code) { keyDown_ = code; }
  virtual void setKeyUp(int32_t code) { keyUp_ = code; }
  virtual void setCharInput(int32_t code) { charInput_ = code; }
  // The finger count; the previous one is kept.
  virtual void setTouchCount(int32_t count) {
    previousTouchCount_ = touchCount_;
    touchCount_ = count;
  }
  virtual void setPadHold(uint32_t bits) { padHold_ = bits; }
  virtual void setPadPress(uint32_t bits) { padPress_ = bits; }
  virtual void setPadRelease(uint32_t bits) { padRelease_ = bits; }
  virtual void setPadRepeat(uint32_t bits) { padRepeat_ = bits; }

  // A non-zero mode also marks a hover as pending.
  void setMouseMode(uint8_t mode) {
    mouseMode_ = mode;
    if (mode != 0) hoverPending_ = 1;
  }
  void setPositionOffset(int32_t x, int32_t y) {
    offsetX_ = x;
    offsetY_ = y;
  }
  void setDisabled(uint8_t disabled) { disabled_ = disabled; }
  void setSingleTouchLock(uint8_t on) { singleTouchLock_ = on; }

  // Merges the pending events into the tracked touches and advances them; nothing for a dt below the
  // smallest normal float.
  void update(float dt);
  // Frees every record and empties both lists.
  void resetTouches();
  // Ends the update: wheel 0, key and character codes -1, pad bits 0.
  void clearFrameValues() {
    wheel_ = 0.0f;
    keyDown_ = keyUp_ = charInput_ = -1;
    padHold_ = padPress_ = padRelease_ = padRepeat_ = 0;
  }

  // The wheel and pad values read as zero while the manager's key and pad input switch is off.
  float getMouseWheel() const;
  uint32_t getPadHold() const;
  uint32_t getPadPress() const;
  uint32_t getPadRelease() const;
  uint32_t getPadRepeat() const;
  int32_t getKeyDown() const { return keyDown_; }
  int32_t getKeyUp() const { return keyUp_; }
  int32_t getCharInput() const { return charInput_; }
  uint8_t getMouseMode() const { return mouseMode_; }
  uint8_t isHoverPending() const { return hoverPending_; }
  uint8_t isMouseMoved() const { return mouseMoved_; }
  int32_t getTouchCount() const { return touchCount_; }
  int32_t getPreviousTouchCount() const { return previousTouchCount_; }
  int32_t getOffsetX() const { return offsetX_; }
  int32_t getOffsetY() const { return offsetY_; }
  int32_t getMouseX() const { return mouseX_; }
  int32_t getMouseY() const { return mouseY_; }
  uint8_t isDisabled() const { return disabled_; }
  uint8_t isSingleTouchLocked() const { return singleTouchLock_; }

  const GuiTouchList& activeTouches() const { return active_; }
  const GuiTouchList& incomingTouches() const { return incoming_; }
  const GuiTouch& record(int32_t id) const { return pool_[size_t(id)]; }
  // Records free in the pool.
  int32_t freeCount() const;

private:
  // Whether the batch is let through the touchDisabled and singleTouchLock gates: end and cancel
  // events still reach the touches they end.
  bool passesGates(const GuiInputEvent& event) const;
  bool gated() const;
  GuiTouch* takeFreeRecord();
  void freeRecord(GuiTouch* touch);
  void addEvent(const GuiInputEvent& event);
  bool multiTouch() const;

  GuiManager* manager_;
  GuiTouchList active_;
  GuiTouchList incoming_;
  std::array<GuiTouch, kPoolSize> pool_;
  int32_t keyDown_ = -1;
  int32_t keyUp_ = -1;
  int32_t charInput_ = -1;
  uint32_t padHold_ = 0;
  uint32_t padPress_ = 0;
  uint32_t padRelease_ = 0;
  uint32_t padRepeat_ = 0;
  float wheel_ = 0.0f;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  int32_t mouseX_ = 0;
  int32_t mouseY_ = 0;
  int32_t previousTouchCount_ = 0;
  int32_t touchCount_ = 0;
  uint8_t mouseMode_ = 1;
  uint8_t hoverPending_ = 1;
  uint8_t mouseMoved_ = 0;
  uint8_t disabled_ = 0;
  uint8_t singleTouchLock_ = 0;
};

}  // namespace mk::gui
