#pragma once

// The placement transform that layers and perspective widgets build from their parameters: a point is
// moved by -pivot, scaled, tilted about the horizontal axis, then about the vertical axis, turned in
// the screen plane, moved back by the pivot and moved by the translation. Angles in degrees; a turn
// below a thousandth of a degree or that is no finite number, a scale within a thousandth of 1 and a
// pivot of (0, 0) to three decimals are left out. Row-vector convention.

#include <array>

namespace mk::gui {

struct GuiPlacement {
  std::array<float, 2> pivot{};
  std::array<float, 2> scale{1.0f, 1.0f};
  float tiltX = 0.0f;
  float tiltY = 0.0f;
  float turn = 0.0f;
  std::array<float, 2> translation{};
};

std::array<float, 16> placementMatrix(const GuiPlacement& placement);

}  // namespace mk::gui
