/*
 * Samples keyed animation channels and lays the result over an object's own values. A player's
 * advance moves a play state that several players can share, and evaluate then turns that time
 * plus the player's own offset into milliseconds, picks the key segment around it, eases the
 * progress and blends. The script clock stored in the state lets one step per clock value through,
 * so it does not matter how many players advance it. Values that cannot be used fall back to the
 * base given by the caller.
 */
#include "game/scene/objects/adv_animation.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "game/player/adv_player.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/draw/adv_geometry.h"
#include "game/scene/objects/adv_object.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

namespace {

// The pointer reaches into the channel's curve, so it is good only while that curve lives.
const std::vector<AdvTimeKey>* keysOf(const AdvAnimChannel& channel) {
  return channel.curve && !channel.curve->keys.empty() ? &channel.curve->keys : nullptr;
}

// Milliseconds of the animation's time; false before its start and for a time outside 32 bits.
bool animationMilliseconds(float seconds, int32_t& ms) {
  const float scaled = seconds * 1000.0f;
  // Written as a negated range test so that NaN fails too. It must come before the cast, because
  // converting a float outside the range of int32_t is undefined. A time under one millisecond
  // before the start still passes: -0.0005 s scales to -0.5 and truncates to 0.
  if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) return false;
  ms = static_cast<int32_t>(scaled);
  return ms >= 0;
}

AdvVec2 planar(const AdvVec3& v) { return {v.x, v.y}; }

AdvVec2 planarSum(const AdvVec3& a, const AdvVec3& b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

AdvAnimPlayer::AdvAnimPlayer(float timeOffset, AdvAnimationHost* owner, const AnimationCommand* command,
                             int32_t repeat, AdvAnimState* state, AdvAnimChannels channels)
    : timeOffset_(timeOffset),
      owner_(owner),
      repeat_(repeat),
      state_(state),
      command_(command),
      channels_(std::move(channels)) {
  // Reads the member, since the parameter was moved from above.
  duration_ = animationLength(channels_);
}

float animationLength(const AdvAnimChannels& channels) {
  float length = 0.0f;
  for (const auto& [name, channel] : channels) {
    if (!channel) continue;
    // Key times are milliseconds in ascending order, so the last key ends its channel: last keys
    // at 500 and 1200 give 1.2 seconds.
    if (const auto* keys = keysOf(*channel)) length = std::max(length, static_cast<float>(keys->back().time) * 0.001f);
  }
  return length;
}

void AdvAnimPlayer::advance(float deltaSeconds) {
  if (!state_ || !owner_) return;
  const float now = owner_->scriptTime();
  // The first player to advance the shared state stores the clock, and the others return here.
  // Without this, two players would add the same delta twice.
  if (now == state_->lastScriptTime) return;
  state_->lastScriptTime = now;
  switch (state_->stopMode) {
    case kAdvStopFinish:
      // evaluate adds timeOffset_ back, so it lands on the end: duration 2 and offset 0.5 give
      // time 1.5.
      state_->time = duration_ - timeOffset_;
      break;
    case kAdvStopStop:
      break;
    default:
      state_->time += deltaSeconds;
      break;
  }
}

AdvVec3 AdvAnimPlayer::evaluate(AdvObject& object, const std::string& channelName, const AdvVec3& base,
                                bool flipY) const {
  const auto found = channels_.find(channelName);
  if (found == channels_.end() || !found->second || !state_) return base;
  const AdvAnimChannel& channel = *found->second;
  int32_t ms = 0;
  if (!animationMilliseconds(state_->time + timeOffset_, ms)) return base;
  const auto* keys = keysOf(channel);
  if (!keys) return base;
  AdvVec3 v = evaluateChannel(*keys, ms, repeat_, channel.loop);
  // Truncation is toward zero after scaling, so 2.7 becomes 2 and -2.7 becomes -2.
  v = {std::trunc(v.x * channel.scale), std::trunc(v.y * channel.scale), std::trunc(v.z * channel.scale)};
  // A value that overflowed or came from broken key data would carry NaN into the matrices.
  if (!isFiniteVec3(v)) return base;
  // The hook may change v and take over completely. The flip and the base below are then skipped,
  // so an object that claims a channel must add the base itself.
  if (object.propertyHook(v, channelName, base, channel.mode)) return v;
  if (flipY) v.y = -v.y;
  // Mode 0 is an offset from base; another mode replaces it.
  if (channel.mode != 0) return v;
  const AdvVec3 sum = vec3Add(v, base);
  // Two finite values can still overflow when added.
  return isFiniteVec3(sum) ? sum : base;
}

bool isFiniteVec3(const AdvVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool AdvAnimPlayer::isPlaying(bool& looping) const {
  if (!state_ || state_->stopMode != kAdvStopNone) return false;
  for (const auto& [name, channel] : channels_) {
    // One looping channel keeps the whole animation playing. The flag is only ever set to true, so
    // the caller must clear it first.
    if (channel && channel->loop) {
      looping = true;
      return true;
    }
  }
  return !channels_.empty() && state_->time + timeOffset_ < duration_;
}

void AdvAnimPlayer::setStopMode(int32_t mode) {
  if (!state_) return;
  // The first stop mode wins; later requests are logged and dropped.
  if (state_->stopMode != kAdvStopNone) {
    advLog(200, "setStopMode: alreadyStopped mode(%d) set:%d", static_cast<int>(state_->stopMode),
           static_cast<int>(mode));
    return;
  }
  state_->stopMode = mode;
}

AdvVec3 evaluateChannel(const std::vector<AdvTimeKey>& keys, int32_t ms, int32_t repeat, bool loop) {
  if (keys.empty()) return {};
  if (keys.size() < 2) return keys.back().value;
  // Held in 64 bits because last * repeat can pass the 32-bit range.
  const int64_t last = keys.back().time;
  int64_t e = 0;
  // With a last key at 1000 and repeat 3, ms 3500 is held at 3000, which lies past the keys and
  // gives the final pose. A looping channel at ms 2500 wraps to 500 instead.
  if (repeat >= 1 && static_cast<float>(ms) >= static_cast<float>(last) * static_cast<float>(repeat)) {
    e = last * repeat;
  } else if (!loop && ms >= last) {
    e = last;
  } else if (last == 0) {
    // Looping over no time at all: the pose of the last key.
    return keys.back().value;
  } else {
    e = static_cast<int64_t>(ms) % last;
  }
  // The search starts at the second key, so the key before the found one always exists.
  auto next = std::find_if(keys.begin() + 1, keys.end(), [e](const AdvTimeKey& key) { return key.time >= e; });
  if (next == keys.end()) return keys.back().value;
  const AdvTimeKey& k = *next;
  const AdvTimeKey& p = *(next - 1);
  // Two keys at one time: the later one holds from that time on.
  float u = k.time == p.time ? 1.0f
                             : static_cast<float>(e - p.time) / static_cast<float>(static_cast<int64_t>(k.time) - p.time);
  // The key that ends the segment chooses its easing. Halfway through, mode 1 gives 0.25 and mode
  // 2 gives 0.75.
  switch (k.timeMod) {
    case 1:
      u = u * u;
      break;
    case 2:
      u = 1.0f - (1.0f - u) * (1.0f - u);
      break;
    case 3:
      if (k.timeCurve) u = evaluateTimingCurve(k.timeCurve->keys, u);
      break;
    default:
      break;
  }
  // The curve of degree count + 1 from p through the control points k gave to k; a line without any.
  AdvVec3 path[4] = {p.value};
  size_t count = 0;
  for (size_t i = 0; i < k.controlPoints.size(); ++i) {
    // Given points are packed together, so a lone second control point still lands at path[1] and
    // makes a quadratic curve.
    if (k.controlPointGiven[i]) path[1 + count++] = k.controlPoints[i];
  }
  if (count == 0) return vec3Add(p.value, vec3Scale(vec3Sub(k.value, p.value), u));
  path[1 + count] = k.value;
  return bezierPoint(std::span<const AdvVec3>(path, count + 2), u);
}

float evaluateTimingCurve(const std::vector<AdvTimeKey>& keys, float x) {
  float value = x;
  if (keys.size() >= 2) {
    // Stops at the first segment that contains x, or at the last one when none does.
    size_t b = 1;
    while (b + 1 < keys.size() && (x < keys[b - 1].value.x || x > keys[b].value.x)) ++b;
    const AdvTimeKey& first = keys[b - 1];
    const AdvTimeKey& second = keys[b];
    value = evaluateBezierSegment(planar(first.value), planarSum(first.value, first.controlPoints[1]),
                                  planarSum(second.value, second.controlPoints[0]), planar(second.value), x);
  }
  // clamp would let NaN through, so it is caught first.
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace brisk::game
