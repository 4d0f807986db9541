#pragma once

#include <cstdint>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiFontHolder;

// The developer's text lines in the lower right corner of the screen, drawn over everything of one
// manager. Text rendering is not built yet, so no line is ever added.
class GuiDebugText : public nutmeg::NmMemoryObjectAttr {
public:
  // The screen size and the text area's right and bottom edges at 90 % of it.
  void setScreen(int32_t width, int32_t height) {
    screenWidth = width;
    screenHeight = height;
    areaRight = 0.9f * float(width);
    areaBottom = 0.9f * float(height);
  }
  // 1 when called with a font holder (whether or not a line was added), else 0.
  int32_t addLine(GuiFontHolder* fontHolder, const char* /*fontLabel*/, const float* /*color*/,
                  const char* /*text*/) {
    return fontHolder != nullptr ? 1 : 0;
  }
  void clear() { count = 0; }
  void draw() {}

  int64_t count = 0;
  float areaRight = 0.0f;
  float areaBottom = 0.0f;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
};

}  // namespace mk::gui
