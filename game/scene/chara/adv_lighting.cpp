/*
 * Computes the colour that tints a timeline scene over time. Each update adds the frame's seconds
 * to a running clock and derives the colour from it, so the result depends on total time, not on
 * the previous colour.
 */
#include "game/scene/chara/adv_lighting.h"

#include <algorithm>
#include <cmath>

#include "game/player/adv_player.h"

namespace brisk::game {

void AdvLighting::update(float frameSeconds) {
  elapsed_ += frameSeconds;
  static constexpr std::array<float, 4> kWhite{1.0f, 1.0f, 1.0f, 1.0f};
  if (!definition_ || definition_->duration <= 0) {
    color_ = kWhite;
    return;
  }
  const AdvLightSpec& light = *definition_;
  switch (light.algorithm) {
    case kSinCurve:
      break;
    case kFireworks:
      advLog(400, "ライティングアルゴリズム（花火）は未実装です");
      color_ = kWhite;
      return;
    case kStrobe:
      advLog(400, "ライティングアルゴリズム（高速点滅）は未実装です");
      color_ = kWhite;
      return;
    default:
      // An unknown algorithm keeps the last colour, which is white from construction.
      return;
  }
  // One period per duration milliseconds.
  const float s =
      (std::sin(999.99994f / static_cast<float>(light.duration) * elapsed_ * 6.2831855f) + 1.0f) * 0.5f;
  // At elapsed 0 the sine gives s = 0.5, so the swing starts midway and first reaches color1 after
  // a quarter period.
  const float m = s * light.power + 1.0f;
  const float from[4] = {light.color0.x, light.color0.y, light.color0.z, light.color0.w};
  const float to[4] = {light.color1.x, light.color1.y, light.color1.z, light.color1.w};
  // The fade out of white is in milliseconds, as the period is.
  const float fade =
      light.fadetime > 0 ? std::min(elapsed_ * 1000.0f / static_cast<float>(light.fadetime), 1.0f) : 1.0f;
  for (size_t k = 0; k < 4; ++k) {
    // With from and to both 128 and power 0.5, s = 1 gives 128 * 1.5 / 128 = 1.5; a fade of 0.5
    // then yields 1.25.
    const float component = (from[k] + (to[k] - from[k]) * s) * m * 0.0078125f;
    color_[k] = 1.0f + (component - 1.0f) * fade;
  }
}

AdvHolder<AdvLighting> makeAdvLighting(std::shared_ptr<const AdvLightSpec> definition) {
  return makeAdvHolder<AdvLighting>(std::move(definition));
}

}  // namespace brisk::game
