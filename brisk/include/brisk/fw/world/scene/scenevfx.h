#pragma once

#include <cstdint>
#include <string>

#include "brisk/fw/gameengine.h"
#include "brisk/fw/world/scene/sceneobject.h"

namespace brisk::fw::world::scene {

// An instance of a visual effect. The instance is made in one load step (none when the engine does
// not know the effect) and given back when the object is deleted; every update pushes the whole state.
class SceneVfx final : public SceneObject {
public:
  SceneVfx(World* world, std::string effectName, uint64_t value64, uint32_t value32);
  ~SceneVfx() override;

  // The scaled transform (turned by the engine's view rotation when following the view), the flags,
  // the speed and the value.
  void update() override;
  int load() override;
  void setUserValue(bool on) override { flagA_ = on; }
  bool getUserValue() const override { return flagA_; }
  SceneVfx* asVfx() override { return this; }
  int getKind() const override { return kSceneVfx; }
  void advance(float) override {}

  virtual void setFlagB(bool on) { flagB_ = on; }
  virtual bool getFlagB() const { return flagB_; }
  virtual bool getFollowView() const { return followView_; }
  virtual void setFollowView(bool on) { followView_ = on; }
  virtual void play();
  virtual bool isAlive();

  const VfxInstanceHandle& instance() const { return instance_; }

private:
  IGameEngine& engine() const;

  VfxInstanceHandle instance_;
  float value_ = 1.0f;
  float scale_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::string effectName_;
  uint64_t value64_;
  uint32_t value32_;
  bool flagA_ = false, flagB_ = false, followView_ = false;
};

}  // namespace brisk::fw::world::scene
