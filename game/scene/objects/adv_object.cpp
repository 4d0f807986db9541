/*
 * Turns an object's base placement and its attached key-frame players into a current placement and
 * three matrices, once per update. Setters and animation changes only mark the object dirty, so
 * matrices and current values lag behind until the next update. Players run one after another in
 * the map's command order, each starting from what the previous one left. The drawing calls pass
 * through to the counted sprite and do nothing without one.
 */
#include "game/scene/objects/adv_object.h"

#include <algorithm>

#include "game/player/adv_player.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A vertex modifier of 65536 leaves the scale alone; 32768 halves it and 131072 doubles it.
constexpr float kModifierUnit = 65536.0f;

// Unit conversions and blends of extreme values can overflow; the placement keeps its last finite value.
void keepFinite(AdvVec3& target, const AdvVec3& value) {
  if (isFiniteVec3(value)) target = value;
}

// A weight of 1 gives the animated value, 0 the base.
AdvVec3 blend(const AdvVec3& animated, const AdvVec3& base, float w) {
  return vec3Add(vec3Scale(animated, w), vec3Scale(base, 1.0f - w));
}

}  // namespace

AdvObject::~AdvObject() { releaseHandle(sprite_); }

void AdvObject::prepare(zvkCommandBufferData* commandBuffer) {
  if (sprite_) sprite_->prepare(commandBuffer);
}

const AdvPassState* AdvObject::record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous) {
  return sprite_ ? sprite_->record(commandBuffer, previous) : nullptr;
}

void AdvObject::setTarget(zvkTextureData* target, zvkTextureData* mask) {
  // Without a sprite both textures are dropped, not remembered, so a sprite assigned later does
  // not receive them.
  if (!sprite_) return;
  sprite_->setTarget(target);
  sprite_->setMaskTexture(mask);
}

void AdvObject::setLevel(float level) {
  if (sprite_) sprite_->setLevel(level);
}

void AdvObject::rotationIn(AdvVec3& out, const AdvVec3& in) const { out = angle65536ToDegrees(in); }

void AdvObject::rotationOut(AdvVec3& out, const AdvVec3& in) const { out = degreesToAngle65536(in); }

void AdvObject::setSprite(AdvSprite* sprite) { assignHandle(sprite_, sprite); }

void AdvObject::setBasePosition(const AdvVec3& position) {
  basePosition_ = position;
  dirty_ = true;
}

void AdvObject::setBaseRotation(const AdvVec3& rotation) {
  baseRotation_ = rotation;
  dirty_ = true;
}

void AdvObject::setBaseScale(float scale) {
  baseScale_ = scale;
  dirty_ = true;
}

void AdvObject::update(float deltaSeconds, bool resetRoll) {
  // Attached players keep a clean object updating, because their time moves without setting the
  // dirty flag.
  if (!dirty_ && players_.empty()) return;
  // Each update starts again from the base; otherwise relative channels would add their offset
  // anew every frame.
  currentPosition_ = basePosition_;
  currentRotation_ = baseRotation_;
  currentScale_ = {baseScale_, baseScale_, baseScale_};
  if (!players_.empty()) {
    for (auto& [command, player] : players_) applyPlayer(player, deltaSeconds);
    // Applies only with players attached, so an object without animations keeps its base roll.
    if (resetRoll) currentRotation_.z = 0.0f;
  }
  adjustPlacement(currentPosition_, currentRotation_, currentScale_);
  const AdvMat4 translation = mat4Translate(AdvMat4{}, currentPosition_);
  const AdvMat4 rotation = mat4EulerDegrees(currentRotation_);
  const AdvMat4 scale = mat4Scale(AdvMat4{}, currentScale_);
  local_ = mat4Multiply(scale, rotation);
  // Takes only the z rotation, so tilt and pan do not reach this matrix; like the local one it
  // carries no position.
  planar_ = rotateMatrix(scale, currentRotation_.z * kDegreesToRadians, {0.0f, 0.0f, 1.0f});
  world_ = mat4Multiply(translation, local_);
  dirty_ = false;
}

void AdvObject::applyPlayer(AdvAnimPlayer& player, float deltaSeconds) {
  player.advance(deltaSeconds);
  currentPosition_ = player.evaluate(*this, "position", currentPosition_, true);
  currentPosition_ = player.evaluate(*this, "classic_position", currentPosition_, true);
  // Channels work in 65536 units a turn, so the degrees are converted there and back through the
  // virtual pair, which also remaps axes: units (0, 16384, 8192) come back as (90, 0, -45)
  // degrees.
  for (const char* channel : {"rotation", "classic_rotation"}) {
    AdvVec3 units, degrees;
    rotationOut(units, currentRotation_);
    rotationIn(degrees, player.evaluate(*this, channel, units, false));
    keepFinite(currentRotation_, degrees);
  }
  // The second modifier builds on the first. Base scale 2 with a modifier of (32768, 131072) gives
  // x 1 and y 4, while z stays 2.
  AdvVec3 modifier = player.evaluate(*this, "vertex_modifier_0", {kModifierUnit, kModifierUnit, kModifierUnit}, false);
  modifier = player.evaluate(*this, "vertex_modifier_1", modifier, false);
  keepFinite(currentScale_, {currentScale_.x * modifier.x / kModifierUnit, currentScale_.y * modifier.y / kModifierUnit,
                             currentScale_.z});

  const int32_t duration = player.command() ? player.command()->duration : 0;
  if (duration > 0 && player.state()) {
    // The animation's hold on the placement fades out over its first duration milliseconds (a time
    // before its start holds fully rather than pushing past the animated value).
    const float w = std::clamp(1.0f - player.state()->time * 1000.0f / static_cast<float>(duration), 0.0f, 1.0f);
    // Clamping lets a NaN through, so this keeps it out of the blends.
    if (std::isnan(w)) return;
    // With duration 1000 at 0.25 s the weight is 0.75, so 80 over a base of 40 gives 70. The blend
    // also fades what earlier players added; scale is not faded.
    keepFinite(currentPosition_, blend(currentPosition_, basePosition_, w));
    keepFinite(currentRotation_, blend(currentRotation_, baseRotation_, w));
  }
}

void AdvObject::copyBase(const AdvObject& source) {
  dirty_ = true;
  basePosition_ = source.basePosition_;
  baseRotation_ = source.baseRotation_;
  baseScale_ = source.baseScale_;
  world_ = source.world_;
  local_ = source.local_;
  planar_ = source.planar_;
  opacity = source.opacity;
  addColor = source.addColor;
  if (this != &source) players_ = source.players_;
  currentPosition_ = source.currentPosition_;
  currentRotation_ = source.currentRotation_;
  currentScale_ = source.currentScale_;
  assignHandle(sprite_, source.sprite_);
}

void AdvObject::attachAnimations(AdvAnimationHost& host, const std::set<const AnimationCommand*>& commands) {
  for (const AnimationCommand* command : commands) {
    if (!command) continue;
    std::shared_ptr<AdvAnimation> animation = host.findAnimation(command->animdata);
    if (!animation) {
      advLog(400, "アニメーションデータが取得できませんでした <%s>", command->animdata.c_str());
      continue;
    }
    // A command already attached keeps its player, so attaching it again does not restart it.
    if (players_.count(command)) continue;
    AdvAnimState* state = host.findAnimationState(command);
    if (!state) {
      advLog(400, "動的アニメバッファが取得できませんでした <%s>", command->animdata.c_str());
      continue;
    }
    // The offset becomes a negative start time: 500 starts at -0.5 s, delaying the animation by
    // half a second.
    players_.try_emplace(command, static_cast<float>(-static_cast<double>(command->offsettime) * 0.001), &host,
                         command, command->repeat, state, animation->channels);
  }
  dirty_ = true;
}

void AdvObject::clearAnimations() {
  players_.clear();
  // Without players only this flag makes the next update return the placement to the base.
  dirty_ = true;
}

std::set<const AnimationCommand*> AdvObject::animationKeys() const {
  std::set<const AnimationCommand*> keys;
  for (const auto& [command, player] : players_) keys.insert(command);
  return keys;
}

void AdvObject::copyAnimations(const AdvObject& source) {
  if (this == &source) return;
  players_ = source.players_;
  dirty_ = true;
}

bool AdvObject::isAnimationPlaying(const AnimationCommand* command, bool& looping) const {
  looping = false;
  const auto found = players_.find(command);
  return found != players_.end() && found->second.isPlaying(looping);
}

// The result tells whether the command is attached, not whether the mode took effect: a second
// stop mode is ignored, yet returns true.
bool AdvObject::setStopMode(const AnimationCommand* command, int32_t mode) {
  const auto found = players_.find(command);
  if (found == players_.end()) return false;
  found->second.setStopMode(mode);
  dirty_ = true;
  return true;
}

bool AdvObject::setStopModeAll(int32_t mode) {
  for (auto& [command, player] : players_) {
    player.setStopMode(mode);
    dirty_ = true;
  }
  return !players_.empty();
}

}  // namespace brisk::game
