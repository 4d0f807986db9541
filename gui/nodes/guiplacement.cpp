#include "nodes/guiplacement.h"

#include <cmath>
#include <cstdint>

#include "core/guifitting.h"

namespace mk::gui {

namespace {

constexpr float kDegrees = 0.017453292f;

bool turns(float degrees) { return int32_t(degrees * 1000.0f) != 0; }

GuiMatrix translation(float x, float y) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1}; }

}  // namespace

std::array<float, 16> placementMatrix(const GuiPlacement& p) {
  const bool pivoted = int32_t(p.pivot[0] * 1000.0f) != 0 || int32_t(p.pivot[1] * 1000.0f) != 0;
  GuiMatrix m = pivoted ? translation(-p.pivot[0], -p.pivot[1]) : identityMatrix();
  if (int32_t(p.scale[0] * 1000.0f) != 1000 || int32_t(p.scale[1] * 1000.0f) != 1000)
    m = multiplyMatrix(m, GuiMatrix{p.scale[0], 0, 0, 0, 0, p.scale[1], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  if (turns(p.tiltX)) {
    const float c = std::cos(p.tiltX * kDegrees), s = std::sin(p.tiltX * kDegrees);
    m = multiplyMatrix(m, GuiMatrix{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
  }
  if (turns(p.tiltY)) {
    const float c = std::cos(p.tiltY * kDegrees), s = std::sin(p.tiltY * kDegrees);
    m = multiplyMatrix(m, GuiMatrix{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
  }
  if (turns(p.turn)) {
    const float c = std::cos(p.turn * kDegrees), s = std::sin(p.turn * kDegrees);
    m = multiplyMatrix(m, GuiMatrix{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  if (pivoted) m = multiplyMatrix(m, translation(p.pivot[0], p.pivot[1]));
  return multiplyMatrix(m, translation(p.translation[0], p.translation[1]));
}

}  // namespace mk::gui
