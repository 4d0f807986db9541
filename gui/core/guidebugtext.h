#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmtexture.h"

namespace mk::gui {

class GuiFontHolder;

// The developer's text lines in the lower right corner of the screen, drawn over everything of one
// manager, each line a text texture in its own colour. At most kMaxLines stay: a new line pushes the
// oldest out.
class GuiDebugText : public nutmeg::NmMemoryObjectAttr {
public:
  static constexpr int64_t kMaxLines = 40;
  // The pixel size the lines are rendered at.
  static constexpr int32_t kFontSize = 24;

  struct Line {
    nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
  };

  // The screen size and the text area's right and bottom edges at 90 % of it.
  void setScreen(int32_t width, int32_t height) {
    screenWidth = width;
    screenHeight = height;
    areaRight = 0.9f * float(width);
    areaBottom = 0.9f * float(height);
  }
  // Renders the text with the holder's font of that label (no effects, lines no wider than the
  // screen) and appends it in the colour (r, g, b, a) when it has pixels. 1 when called with a font
  // holder (whether or not a line was added), else 0.
  int32_t addLine(GuiFontHolder* fontHolder, const char* fontLabel, const float* color, const char* text);
  void clear() {
    lines.clear();
    count = 0;
  }
  // The lines stacked upwards from the area's bottom edge, each right-aligned to its right edge.
  void draw();

  std::deque<Line> lines;
  int64_t count = 0;
  float areaRight = 0.0f;
  float areaBottom = 0.0f;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
};

}  // namespace mk::gui
