#pragma once

#include <cstdint>
#include <string>

#include "brisk/fw/gameengine.h"
#include "brisk/fw/world/scene/sceneobject.h"

namespace brisk::fw::world::scene {

// A model with an animation set, shown by an engine actor. The actor is made in the load steps and
// given back to the engine when the object is deleted; every update pushes the whole state. Without an
// actor the engine is never called and the queries answer false.
class SceneActor final : public SceneObject {
public:
  SceneActor(World* world, std::string modelName, std::string animationName);
  ~SceneActor() override;

  void update() override;
  // Makes the actor, then waits until the engine has it ready; non-zero once it is.
  int load() override;
  // The identifier also names the actor's motion once the actor exists.
  void setId(const nutmeg::NmQID& id) override;
  void setUserValue(bool on) override { flag_ = on ? 1 : 0; }
  bool getUserValue() const override { return flag_ != 0; }
  SceneActor* asActor() override { return this; }
  int getKind() const override { return kSceneActor; }
  void advance(float) override {}
  bool isReady() const override;

  // The angle of the right row in the horizontal plane: -atan2(row0.z, row0.x).
  virtual float getYaw() const;
  // Turns about the vertical axis until the forward row points at `point` in the horizontal plane;
  // a point (nearly) straight above or below changes nothing.
  virtual void faceTowards(const float point[4]);
  virtual void setValueC(float value) { valueC_ = value; }
  virtual void setValueA(float value) { valueA_ = value; }
  virtual float getValueA() const { return valueA_; }
  virtual void setValueB(float value) { valueB_ = value; }
  virtual void setColor(const uint8_t color[4]);
  virtual void setScale(const float scale[4]);
  virtual void setUniformScale(float scale);

  void playAnimation(const GameEngineAnimationPlay* play);
  void stopAnimation();
  bool isAnimationPlaying();

  const ActorHandle& actor() const { return actor_; }

private:
  IGameEngine& engine() const;

  ActorHandle actor_;
  float scale_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t color_[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  float valueA_ = 1.0f, valueB_ = 1.0f, valueC_ = 1.0f;
  int32_t loadStep_ = 0;
  std::string modelName_, animationName_;
  uint8_t flag_ = 0;
};

}  // namespace brisk::fw::world::scene
