// Key-frame animation evaluated on any key data: channels of up to 16 keys (times, values, control
// points, easings, timing curves of their own), any repeat, loop, scale and mode, played by an object
// at any time and offset. No value that reaches the placement may be infinite or not a number, and an
// eased progress stays within 0..1.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "game/scene/objects/adv_animation.h"
#include "game/scene/objects/adv_object.h"
#include "game/script/scene_commands.h"

namespace {

using namespace brisk::game;

AdvVec3 readVec(FuzzedDataProvider& input) {
  // A braced list evaluates its items left to right, so the same input bytes give x, y and z in
  // that order under every compiler; plain call arguments would not promise this. Each draw is a
  // finite float, up to the largest in size, so an infinity or NaN can only arise in the
  // arithmetic under test.
  return {input.ConsumeFloatingPoint<float>(), input.ConsumeFloatingPoint<float>(),
          input.ConsumeFloatingPoint<float>()};
}

std::vector<AdvTimeKey> readKeys(FuzzedDataProvider& input, int depth) {
  std::vector<AdvTimeKey> keys(input.ConsumeIntegralInRange<size_t>(0, 16));
  for (AdvTimeKey& key : keys) {
    // Times are neither sorted nor made unique: keys may run backwards or share a time, which
    // gives negative or zero spans.
    key.time = input.ConsumeIntegral<int32_t>();
    key.value = readVec(input);
    key.controlPoints = {readVec(input), readVec(input)};
    key.controlPointGiven = {input.ConsumeBool(), input.ConsumeBool()};
    key.timeMod = input.ConsumeIntegralInRange<int32_t>(-1, 4);
    // Only keys read at depth 0 may get a curve, and its keys are read at depth 1, so the
    // recursion ends after one level.
    if (depth == 0 && input.ConsumeBool()) {
      key.timeCurve = std::make_shared<AdvTimeCurve>();
      key.timeCurve->keys = readKeys(input, depth + 1);
    }
  }
  return keys;
}

bool finite(const AdvVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Answers each lookup with the same animation and state, whatever name or command is asked for. It
// keeps ownership of the state, so the pointer it hands out is good only while the host lives.
class Host : public AdvAnimationHost {
 public:
  float scriptTime() const override { return clock; }
  std::shared_ptr<AdvAnimation> findAnimation(const std::string&) const override { return animation; }
  AdvAnimState* findAnimationState(const AnimationCommand*) override { return &state; }

  float clock = 0.0f;
  std::shared_ptr<AdvAnimation> animation = std::make_shared<AdvAnimation>();
  AdvAnimState state;
};

class Object : public AdvObject {};

const char* const kChannels[] = {"position", "classic_position", "rotation", "classic_rotation", "vertex_modifier_0",
                                 "vertex_modifier_1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<AdvTimeKey> curve = readKeys(input, 1);
  const float progress = input.ConsumeFloatingPoint<float>();
  const float eased = evaluateTimingCurve(curve, progress);
  // Written as a negated range so that NaN traps too: both comparisons are false for it, while
  // "below 0 or above 1" would let it pass.
  if (!(eased >= 0.0f && eased <= 1.0f)) __builtin_trap();

  Host host;
  for (const char* name : kChannels) {
    // Once the input runs out this draw is false, so the remaining channels are left out.
    if (!input.ConsumeBool()) continue;
    auto channel = std::make_shared<AdvAnimChannel>();
    channel->mode = input.ConsumeIntegralInRange<int32_t>(0, 2);
    channel->scale = input.ConsumeFloatingPoint<float>();
    channel->loop = input.ConsumeBool();
    channel->curve->keys = readKeys(input, 0);
    host.animation->channels[name] = channel;
  }
  AnimationCommand command;
  command.repeat = input.ConsumeIntegral<int32_t>();
  command.duration = input.ConsumeIntegral<int32_t>();
  command.offsettime = input.ConsumeIntegral<int32_t>();
  Object object;
  object.setBasePosition({1, 2, 3});
  object.attachAnimations(host, {&command});
  // Set after attaching, so the first frame starts from this time whatever attaching stored.
  host.state.time = input.ConsumeFloatingPoint<float>();
  for (int frame = 0; frame < 3 && input.remaining_bytes() > 0; ++frame) {
    const float delta = input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    // The clock moves a whole unit per frame while delta is drawn from 0 to 1, so the two need not
    // agree.
    host.clock += 1.0f;
    object.update(delta, input.ConsumeBool());
    if (!finite(object.currentPosition()) || !finite(object.currentRotation())) __builtin_trap();
  }
  return 0;
}
