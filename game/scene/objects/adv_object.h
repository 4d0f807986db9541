#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "game/player/adv_counted.h"
#include "game/scene/draw/adv_geometry.h"
#include "game/scene/objects/adv_animation.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvSprite;
struct AdvPassState;

// The base of every placed, drawable object of the scene (background, camera, characters, item
// sprites). Its base placement is set by the commands and the timeline; once a frame update folds the
// attached key-frame animations into the current placement and rebuilds the three matrices from it.
// Counted: held through handles (makeHandle and its family), destroyed by the last release.
class AdvObject : public AdvCounted {
 public:
  using Players = std::map<const AnimationCommand*, AdvAnimPlayer>;

  AdvObject() = default;
  // Releases the sprite; the animation players go with the object.
  ~AdvObject() override;

  virtual void prepare(zvkCommandBufferData* commandBuffer);
  // Draws the object alone, in its own render pass.
  virtual void draw(zvkCommandBufferData* /*commandBuffer*/) {}
  // The pass state the object leaves, null without a sprite.
  virtual const AdvPassState* record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous);
  virtual void setTarget(zvkTextureData* target, zvkTextureData* mask);
  virtual void setLevel(float level);
  // The last word on the current placement before the matrices are built.
  virtual void adjustPlacement(AdvVec3& /*position*/, AdvVec3& /*rotation*/, AdvVec3& /*scale*/) {}
  // Takes over a channel's value (true: handled, value as the hook left it).
  virtual bool propertyHook(AdvVec3& /*value*/, const std::string& /*channelName*/, const AdvVec3& /*base*/,
                            int32_t /*mode*/) {
    return false;
  }
  // Animation rotation units (65536 a turn) to degrees, and back.
  virtual void rotationIn(AdvVec3& out, const AdvVec3& in) const;
  virtual void rotationOut(AdvVec3& out, const AdvVec3& in) const;

  // The per-frame step: nothing while clean and without animations; resetRoll zeroes the animated z
  // rotation.
  void update(float deltaSeconds, bool resetRoll);
  // Takes the source's placement, matrices, colours and animations, and shares its sprite.
  void copyBase(const AdvObject& source);

  // Animations of the commands' data, one player per command; logged and passed over when the data
  // or the play state is missing.
  void attachAnimations(AdvAnimationHost& host, const std::set<const AnimationCommand*>& commands);
  void clearAnimations();
  // Takes the source's animation players (their play states stay shared).
  void copyAnimations(const AdvObject& source);
  std::set<const AnimationCommand*> animationKeys() const;
  bool isAnimationPlaying(const AnimationCommand* command, bool& looping) const;
  bool setStopMode(const AnimationCommand* command, int32_t mode);
  bool setStopModeAll(int32_t mode);

  void setBasePosition(const AdvVec3& position);
  void setBaseRotation(const AdvVec3& rotation);
  void setBaseScale(float scale);
  const AdvVec3& basePosition() const { return basePosition_; }
  const AdvVec3& baseRotation() const { return baseRotation_; }
  float baseScale() const { return baseScale_; }
  bool isDirty() const { return dirty_; }

  const AdvMat4& worldMatrix() const { return world_; }
  const AdvMat4& localMatrix() const { return local_; }
  const AdvMat4& planarMatrix() const { return planar_; }
  const AdvVec3& currentPosition() const { return currentPosition_; }
  const AdvVec3& currentRotation() const { return currentRotation_; }
  const AdvVec3& currentScale() const { return currentScale_; }

  float opacity = 1.0f;
  std::array<float, 4> addColor{};

  AdvSprite* sprite() const { return sprite_; }
  // The object shares the drawer (one more reference) in place of its own.
  void setSprite(AdvSprite* sprite);

 protected:
  bool dirty_ = true;
  AdvVec3 basePosition_;
  AdvVec3 baseRotation_;
  float baseScale_ = 1.0f;
  AdvMat4 world_;
  AdvMat4 local_;
  AdvMat4 planar_;
  Players players_;
  AdvVec3 currentPosition_;
  AdvVec3 currentRotation_;
  AdvVec3 currentScale_{1.0f, 1.0f, 1.0f};
  AdvSprite* sprite_ = nullptr;

 private:
  void applyPlayer(AdvAnimPlayer& player, float deltaSeconds);
};

}  // namespace brisk::game
