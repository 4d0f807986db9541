/*
 * Keeps the placement, colour, scale and animation state of one engine actor and copies that state
 * to the engine. load() is called repeatedly until it returns 1: the first call creates the actor,
 * later ones wait for the engine to report it ready. Setters such as setColor() and faceTowards()
 * change only fields here, and the engine sees the result at the next update(). Animation calls
 * and setId() go to the engine at once, provided the actor exists.
 */
#include "brisk/fw/world/scene/sceneactor.h"

#include <cmath>
#include <cstring>

#include "brisk/fw/world/scene/scenemath.h"
#include "brisk/fw/world/world.h"

namespace brisk::fw::world::scene {
namespace {

// The take every actor animation plays.
constexpr const char* kAnimationTake = "anm000_00";

// Closer than this (squared, horizontally) the actor keeps its facing.
constexpr float kFacingMinimumSquared = 0.01f;

}  // namespace

SceneActor::SceneActor(World* world, std::string modelName, std::string animationName)
    : SceneObject(world), modelName_(std::move(modelName)), animationName_(std::move(animationName)) {}

// Reaches the engine through the world, so both must outlive an actor object that has been loaded.
SceneActor::~SceneActor() {
  if (actor_) engine().destroyActor(std::move(actor_));
}

IGameEngine& SceneActor::engine() const { return *world()->engine(); }

// Returns 0 while work is pending and 1 when done. The step counter keeps repeated calls from
// creating a second actor.
int SceneActor::load() {
  switch (loadStep_) {
    case 0: {
      ModelHandle model = engine().createModel(modelName_.c_str());
      AnimationHandle animation = engine().createAnimation(animationName_.c_str());
      AttachmentHandle first, second;
      actor_ = engine().createActor(std::move(model), std::move(animation), &first, &second);
      loadStep_ = 1;
      return 0;
    }
    case 1:
      if (!engine().isActorReady(actor_)) return 0;
      loadStep_ = 2;
      [[fallthrough]];
    default:
      return 1;
  }
}

void SceneActor::update() {
  if (!actor_) return;
  IGameEngine& e = engine();
  e.setActorFloatB(actor_, valueB_);
  // The engine takes the fourth component first: a stored {10, 20, 30, 255} goes out as {255, 10,
  // 20, 30}.
  e.setActorColor(actor_, GameEngineColor{{color_[3], color_[0], color_[1], color_[2]}});
  e.setActorFloatA(actor_, valueA_);
  GameEngineMatrix transform;
  std::memcpy(transform.m, transform_, sizeof transform.m);
  e.setActorMatrix(actor_, transform);
  e.setActorVector(actor_, GameEngineVector{scale_[0], scale_[1], scale_[2]});
  e.setActorInt(actor_, flag_);
  e.setActorFloatC(actor_, valueC_);
}

void SceneActor::setId(const nutmeg::NmQID& id) {
  SceneObject::setId(id);
  if (!actor_) return;
  GameEngineObjectId engineId;
  // Copies as many bytes as the engine's id holds, whatever the text's length, so id.text must be
  // at least that large.
  std::memcpy(engineId.bytes, id.text, sizeof engineId.bytes);
  engine().setActorMotion(actor_, engineId);
}

bool SceneActor::isReady() const { return actor_ && engine().isActorReady(actor_); }

// A turn by angle a about the vertical axis makes row 0 (cos a, 0, -sin a), hence the minus sign.
// After a quarter turn the row is (0, 0, -1) and the result is +pi/2.
float SceneActor::getYaw() const { return -std::atan2(transform_[0][2], transform_[0][0]); }

void SceneActor::faceTowards(const float point[4]) {
  const float* position = transform_[3];
  // Two points with the same fourth component add nothing here; a differing one counts towards the
  // distance.
  const float dw = point[3] - position[3];
  const float toPoint[4] = {point[0] - position[0], 0.0f, point[2] - position[2], 0.0f};
  if (toPoint[0] * toPoint[0] + toPoint[2] * toPoint[2] + dw * dw < kFacingMinimumSquared) return;
  const float forward[4] = {transform_[2][0], 0.0f, transform_[2][2], 0.0f};
  // A forward row straight up or down has no heading to turn from.
  if (length3(forward) <= 0.0f || length3(toPoint) <= 0.0f) return;
  // Both directions are horizontal: the turn is about the vertical axis by the difference of their
  // headings, whichever way they point (also when the two are opposite).
  const float angle = std::atan2(toPoint[0], toPoint[2]) - std::atan2(forward[0], forward[2]);
  const float vertical[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const Matrix4 turn = rotationAboutAxis(vertical, angle);
  // Row 3, the position, is left out so that the actor turns on the spot. With forward (0, 0, 1)
  // and the point towards +x, the angle is pi/2 and row 2 becomes (1, 0, 0).
  for (int row = 0; row < 3; ++row) transformRow(transform_[row], turn, transform_[row]);
}

void SceneActor::setColor(const uint8_t color[4]) { std::memcpy(color_, color, sizeof color_); }

void SceneActor::setScale(const float scale[4]) { std::memcpy(scale_, scale, sizeof scale_); }

void SceneActor::setUniformScale(float scale) {
  const float scales[4] = {scale, scale, scale, 1.0f};
  setScale(scales);
}

void SceneActor::playAnimation(const GameEngineAnimationPlay* play) {
  if (actor_) engine().playActorAnimation(actor_, kAnimationTake, play);
}

void SceneActor::stopAnimation() {
  if (actor_) engine().stopActorAnimation(actor_);
}

// Asks about the same take that playAnimation() starts; without an actor the answer is false.
bool SceneActor::isAnimationPlaying() { return actor_ && engine().isActorAnimationPlaying(actor_, kAnimationTake); }

}  // namespace brisk::fw::world::scene
