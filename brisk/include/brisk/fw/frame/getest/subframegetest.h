#pragma once

#include <cstdint>
#include <functional>

#include "brisk/fw/frame/framebase.h"

namespace brisk::fw::world {
class World;
namespace scene {
class SceneObject;
}
}  // namespace brisk::fw::world

namespace brisk::fw::frame {
class VfxManager;
}

namespace brisk::fw::frame::getest {

// Builds a fixed test scene through the game engine, one step per update: a map, an animated
// character, a sample effect and a camera of its own, which becomes current. It never ends by itself.
class SubFrameGeTest : public FrameBase {
public:
  using SceneSource = std::function<world::World*()>;
  SubFrameGeTest(VfxManager& vfx, SceneSource scene) : vfx_(vfx), scene_(std::move(scene)) {}
  ~SubFrameGeTest() override = default;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;

  int32_t step() const { return step_; }

private:
  VfxManager& vfx_;
  SceneSource scene_;
  int32_t step_ = 0;
  world::scene::SceneObject *map_ = nullptr, *actor_ = nullptr, *vfxObject_ = nullptr, *camera_ = nullptr;
};

}  // namespace brisk::fw::frame::getest
