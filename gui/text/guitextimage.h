#pragma once

#include <cstdint>

#include "nutmeg/nmlog.h"

namespace mk::gui {

// A text rendered into a texture, shared through its reference count.
class GuiTextImage : public nutmeg::NmRefCountedAttr {
public:
  bool hasPixels() const { return width > 0 && height > 0; }

  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace mk::gui
