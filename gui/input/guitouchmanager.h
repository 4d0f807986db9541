#pragma once

#include <cstdint>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

// One input record as the main frame builds it from the window's input. Kinds: 1 touch began, 2 ended,
// 4 moved, 5 cancelled, 7 mouse position without a button, 8 wheel (value: the delta's float bits),
// 9 key down, 10 key up, 11 character.
struct GuiInputEvent {
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  int32_t kind = 0;
};

// The manager's input state: the frame's key, wheel, character and pad values as the GUI system
// delivered them. Touch tracking is not built yet; touches given to it are dropped.
class GuiTouchManager : public nutmeg::NmMemoryObjectAttr {
public:
  void setTouch(const GuiInputEvent* /*events*/, int32_t /*count*/) {}
  void setMouseWheel(float delta) { wheel_ = delta; }
  void setKeyDown(int32_t code) { keyDown_ = code; }
  void setKeyUp(int32_t code) { keyUp_ = code; }
  void setCharInput(int32_t code) { charInput_ = code; }
  void setPadHold(uint32_t bits) { padHold_ = bits; }
  void setPadPress(uint32_t bits) { padPress_ = bits; }
  void setPadRelease(uint32_t bits) { padRelease_ = bits; }
  void setPadRepeat(uint32_t bits) { padRepeat_ = bits; }
  // A non-zero mode also marks a hover as pending.
  void setMouseMode(uint8_t mode) {
    mouseMode_ = mode;
    if (mode != 0) hoverPending_ = 1;
  }
  // The finger count; the previous one is kept.
  void setTouchCount(int32_t count) {
    previousTouchCount_ = touchCount_;
    touchCount_ = count;
  }
  void setPositionOffset(int32_t x, int32_t y) {
    offsetX_ = x;
    offsetY_ = y;
  }
  void setDisabled(uint8_t disabled) { disabled_ = disabled; }

  void update(float /*seconds*/) {}
  // Frees every tracked touch.
  void resetTouches() {}
  // Ends the update: wheel 0, key and character codes -1, pad bits 0.
  void clearFrameValues() {
    wheel_ = 0.0f;
    keyDown_ = keyUp_ = charInput_ = -1;
    padHold_ = padPress_ = padRelease_ = padRepeat_ = 0;
  }

  float getMouseWheel() const { return wheel_; }
  int32_t getKeyDown() const { return keyDown_; }
  int32_t getKeyUp() const { return keyUp_; }
  int32_t getCharInput() const { return charInput_; }
  uint32_t getPadHold() const { return padHold_; }
  uint32_t getPadPress() const { return padPress_; }
  uint32_t getPadRelease() const { return padRelease_; }
  uint32_t getPadRepeat() const { return padRepeat_; }
  uint8_t getMouseMode() const { return mouseMode_; }
  uint8_t isHoverPending() const { return hoverPending_; }
  int32_t getTouchCount() const { return touchCount_; }
  int32_t getPreviousTouchCount() const { return previousTouchCount_; }
  int32_t getOffsetX() const { return offsetX_; }
  int32_t getOffsetY() const { return offsetY_; }
  uint8_t isDisabled() const { return disabled_; }

private:
  float wheel_ = 0.0f;
  int32_t keyDown_ = -1;
  int32_t keyUp_ = -1;
  int32_t charInput_ = -1;
  uint32_t padHold_ = 0;
  uint32_t padPress_ = 0;
  uint32_t padRelease_ = 0;
  uint32_t padRepeat_ = 0;
  int32_t touchCount_ = 0;
  int32_t previousTouchCount_ = 0;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  uint8_t mouseMode_ = 0;
  uint8_t hoverPending_ = 0;
  uint8_t disabled_ = 0;
};

}  // namespace mk::gui
