/*
 * Places and plays one engine effect as a scene object. load() finishes in a single call, even
 * when no effect could be made, so the other methods check the instance before using it. update()
 * combines scale, transform and optionally the view's rotation into one matrix and sends it with
 * the flags and speed.
 */
#include "brisk/fw/world/scene/scenevfx.h"

#include <cstring>

#include "brisk/fw/world/scene/scenemath.h"
#include "brisk/fw/world/world.h"

namespace brisk::fw::world::scene {

SceneVfx::SceneVfx(World* world, std::string effectName, uint64_t value64, uint32_t value32)
    : SceneObject(world), effectName_(std::move(effectName)), value64_(value64), value32_(value32) {}

SceneVfx::~SceneVfx() {
  if (instance_) engine().destroyVfxInstance(std::move(instance_));
}

IGameEngine& SceneVfx::engine() const { return *world()->engine(); }

int SceneVfx::load() {
  VfxHandle vfx = engine().createVfx(effectName_.c_str());
  if (vfx) {
    AttachmentHandle first, second;
    instance_ = engine().createVfxInstance(std::move(vfx), &first, &second, value64_, value32_);
  }
  // Reports completion in either case, so a missing effect does not hold up a caller waiting for
  // the load.
  return 1;
}

void SceneVfx::update() {
  if (!instance_) return;
  IGameEngine& e = engine();
  Matrix4 scale = Matrix4::identity();
  for (int i = 0; i < 3; ++i) scale.m[i][i] = scale_[i];
  Matrix4 transform;
  std::memcpy(transform.m, transform_, sizeof transform.m);
  // Only the rotation of the engine's view turns an effect that follows the view.
  Matrix4 view;
  const GameEngineMatrix engineView = e.getVfxMatrix();
  std::memcpy(view.m, engineView.m, sizeof view.m);
  view.m[3][0] = view.m[3][1] = view.m[3][2] = 0.0f;
  view.m[3][3] = 1.0f;
  // The object's own transform applies first, then the view rotation, so the position is turned
  // about the origin too.
  if (followView_) transform = multiplyMatrix(view, transform);
  // Scale applies before the transform and so leaves the position alone: with scale 2, no rotation
  // and position (5, 0, 0), the point (1, 0, 0) lands at 7, not 12.
  const Matrix4 placed = multiplyMatrix(transform, scale);
  GameEngineMatrix out;
  std::memcpy(out.m, placed.m, sizeof out.m);
  e.setVfxMatrix(instance_, out);
  e.setVfxFlagA(instance_, flagA_);
  e.setVfxFlagB(instance_, flagB_);
  e.setVfxParam(instance_, getSpeed());
  e.setVfxFloat(instance_, value_);
}

void SceneVfx::play() {
  if (instance_) engine().playVfx(instance_);
}

bool SceneVfx::isAlive() { return instance_ && engine().isVfxAlive(instance_); }

}  // namespace brisk::fw::world::scene
