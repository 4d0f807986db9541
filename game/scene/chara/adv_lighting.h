#pragma once

// The lighting of a timeline scene: the colour animation of a light file, which the scene writes into
// its frame-colour blocks (128 in the file's colours is 1.0).

#include <array>
#include <memory>

#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_counted.h"
#include "game/scene/adv_holder.h"

namespace brisk::game {

class AdvLighting : public AdvCounted {
 public:
  enum Algorithm : int32_t { kSinCurve = 0, kFireworks = 1, kStrobe = 2 };

  // Without a definition the colour stays white.
  explicit AdvLighting(std::shared_ptr<const AdvLightSpec> definition) : definition_(std::move(definition)) {}

  // "sincurve": the colour swings from color0 to color1 and back once per duration (ms), brightened
  // by power at color1; with a fadetime (ms) it comes out of white over that time. The other two
  // algorithms are not made: a level-400 line each update, and white.
  void update(float frameSeconds);

  const std::array<float, 4>& color() const { return color_; }
  float elapsed() const { return elapsed_; }
  const AdvLightSpec* definition() const { return definition_.get(); }

 private:
  std::shared_ptr<const AdvLightSpec> definition_;
  float elapsed_ = 0.0f;
  std::array<float, 4> color_{1.0f, 1.0f, 1.0f, 1.0f};
};

AdvHolder<AdvLighting> makeAdvLighting(std::shared_ptr<const AdvLightSpec> definition);

}  // namespace brisk::game
