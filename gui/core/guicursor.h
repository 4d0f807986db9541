#pragma once

#include <array>
#include <cstdint>

namespace mk::gui {

// The pointer and pad cursor the application supplies. The GUI system and each of its managers hold
// it through shared pointers; they position, update and draw it and ask whether it shows anything.
// Set-up and the shown test are the implementation's own. Every operation does nothing by default.
class GuiCursor {
public:
  // Reads the cursor's configuration (a path below the root) and takes the screen size.
  virtual void setup(const char* /*configPath*/, const char* /*rootPath*/, int32_t /*width*/, uint32_t /*height*/) {}
  // True when the cursor has anything it could show.
  virtual bool isShown() const { return false; }
  // True while some part of the cursor is drawn with a non-zero alpha.
  virtual bool isVisible() const { return false; }
  // Fades the cursor in (out), at once when `immediately`.
  virtual void show(bool /*immediately*/) {}
  virtual void hide(bool /*immediately*/) {}
  virtual void onScreenSize(int32_t /*width*/, int32_t /*height*/) {}
  virtual void update(float /*seconds*/) {}
  virtual void draw() {}
  // The pointer position: x, y in screen pixels.
  virtual void setPosition(const float* /*point*/) {}
  // The animation set while the focus moves, and the one once the cursor has arrived.
  virtual void setNormalAnimation() {}
  virtual void setWaitAnimation() {}
  // Offset of the cursor image from its anchor point: (x, y, 0, 1).
  virtual std::array<float, 4> getOffset() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  virtual ~GuiCursor() = default;
};

}  // namespace mk::gui
