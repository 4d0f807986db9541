#pragma once

#include <cstdint>

namespace brisk::fw::frame {

// One input point in the layout the GUI's touch manager takes: the value is the key code for key
// events, the character for character input, the wheel delta's float bits for the wheel, else 0.
struct GuiInputPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  int32_t kind = 0;  // GuiInputKind
};

// The pointer position the GUI hovers over while a pad drives the cursor.
struct GuiMouseRecord {
  float x = 0.0f;
  float y = 0.0f;
};

// What the main frame calls of the GUI system for input. The GUI core is not part of this program
// yet: every operation does nothing here, and a GUI that exists overrides them.
class GuiSystem {
public:
  virtual ~GuiSystem() = default;

  virtual void setCollisionMode(bool /*cursorInside*/) {}
  virtual void setTouchCount(int32_t /*count*/) {}
  virtual bool isTransitionBusy() const { return false; }
  virtual void setTouch(const GuiInputPoint* /*points*/, int32_t /*count*/) {}
  virtual void setMouseWheel(float /*delta*/) {}
  virtual void setKeyDown(int32_t /*key*/) {}
  virtual void setKeyUp(int32_t /*key*/) {}
  virtual void setCharInput(int32_t /*character*/) {}
  virtual void setPadHold(int32_t /*mask*/) {}
  virtual void setPadPress(int32_t /*mask*/) {}
  virtual void setPadRelease(int32_t /*mask*/) {}
  virtual void setPadRepeat(int32_t /*mask*/) {}
  virtual void mouseHover(const GuiMouseRecord& /*mouse*/) {}
  virtual void mouseLeave() {}
  virtual void update(float /*frameTime*/) {}
};

}  // namespace brisk::fw::frame
