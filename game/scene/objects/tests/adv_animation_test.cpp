// Key-frame animation of scene objects: channel evaluation (looping, repeats, easing, timing curves),
// the players an object keeps per animation command, how they advance with the script clock, stop,
// and fold into the object's placement.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "game/dataspec/adv_scene_specs.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/objects/adv_animation.h"
#include "game/scene/objects/adv_object.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scene_commands.h"

namespace brisk::game {
namespace {

using Keys = std::vector<AdvTimeKey>;

// A key whose path from the key before runs through its control points (absolute values), a straight
// line without any.
AdvTimeKey key(int32_t time, AdvVec3 value, std::initializer_list<AdvVec3> controls = {}, int32_t timeMod = 0) {
  AdvTimeKey k;
  k.time = time;
  k.value = value;
  size_t given = 0;
  for (const AdvVec3& control : controls) {
    k.controlPoints[given] = control;
    k.controlPointGiven[given++] = true;
  }
  k.timeMod = timeMod;
  return k;
}

// 0 to 96 over a second on a straight path: the value is 96 times the eased progress, exactly.
Keys straight(int32_t timeMod = 0, int32_t end = 1000) {
  return {key(0, {0, 0, 0}), key(end, {96, 0, 0}, {}, timeMod)};
}

// A timing-curve key at (x, y) with its handles as offsets.
AdvTimeKey curveKey(float x, float y, AdvVec3 in = {}, AdvVec3 out = {}) { return key(0, {x, y, 0}, {in, out}); }

TEST(AdvAnimationChannel, LoopsRepeatsAndEasing) {
  struct Row {
    const char* name;
    Keys keys;
    int32_t ms, repeat;
    bool loop;
    float x;
  };
  const std::vector<Row> rows{
      {"half way", straight(), 500, 0, false, 48},
      {"past the end holds the last key", straight(), 1500, 0, false, 96},
      {"looped past the end starts again", straight(), 1500, 0, true, 48},
      {"second of two repeats", straight(), 1500, 2, true, 48},
      {"after two repeats holds the end", straight(), 2500, 2, true, 96},
      {"one repeat without loop", straight(), 2500, 1, false, 96},
      {"pow2 a quarter of the way", straight(1), 500, 0, false, 24},
      {"pow_div2 three quarters", straight(2), 500, 0, false, 72},
      {"bezier easing without its curve", straight(3), 250, 0, false, 24},
      {"one key", {key(300, {7, 0, 0})}, 50, 0, false, 7},
      {"two keys at one time: the later", {key(0, {5, 0, 0}), key(0, {20, 0, 0})}, 0, 0, false, 20},
      {"last key at 0, looping without repeats: its value", {key(0, {5, 0, 0}), key(0, {20, 0, 0})}, 700, 0, true, 20},
      {"last key at 0 with a repeat", {key(0, {5, 0, 0}), key(0, {20, 0, 0})}, 700, 3, true, 20},
      {"a cubic through its control points", {key(0, {0, 0, 0}), key(1000, {96, 0, 0}, {{0, 0, 0}, {96, 0, 0}})}, 250,
       0, false, 96 * (3 * 0.75f * 0.0625f + 0.015625f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(evaluateChannel(row.keys, row.ms, row.repeat, row.loop).x, row.x);
  }
  EXPECT_EQ(evaluateChannel({}, 100, 0, false), AdvVec3{});
}

TEST(AdvAnimationChannel, PathThroughControlPointsAndTimingCurve) {
  // An arc: the path rises to its control points' height and comes back.
  const Keys arc{key(0, {0, 0, 0}), key(1000, {0, 0, 0}, {{0, 80, 0}, {0, 80, 0}})};
  EXPECT_FLOAT_EQ(evaluateChannel(arc, 500, 0, false).y, 60.0f);
  // Easing through a named curve that holds still until half way and then jumps to the end.
  Keys eased = straight(3);
  eased[1].timeCurve = std::make_shared<AdvTimeCurve>();
  eased[1].timeCurve->keys = {curveKey(0, 0), curveKey(0.5f, 0), curveKey(0.5f, 1), curveKey(1, 1)};
  EXPECT_EQ(evaluateChannel(eased, 250, 0, false).x, 0.0f);
  EXPECT_EQ(evaluateChannel(eased, 750, 0, false).x, 96.0f);
}

// Keys as an animation file gives them, read by the file's reader: a key without control points is a
// straight line from the key before, one control point (either of the two) makes a quadratic, two a
// cubic. A timing curve's key takes its two points as the handles into and out of it, so the first
// key of a curve may give only the one out of it and the last only the one into it.
TEST(AdvAnimationChannel, KeysReadFromAnAnimationFile) {
  const std::string line = R"(<key time="0" value="0,0,0"/><key time="1000" value="100,0,0"/>)";
  const std::string quadratic =
      R"(<key time="0" value="0,0,0"/><key time="1000" value="100,0,0" control_point_0="0,80,0"/>)";
  const std::string secondOnly =
      R"(<key time="0" value="0,0,0"/><key time="1000" value="100,0,0" control_point_1="0,80,0"/>)";
  const std::string cubic = R"(<key time="0" value="0,0,0"/>)"
                            R"(<key time="1000" value="100,0,0" control_point_0="0,0,0" control_point_1="100,0,0"/>)";
  // Rising at once, then easing into the end: (0, 0), out handle (0, 1), in handle (0, 0), (1, 1);
  // at half the time the curve stands at 0.875.
  const std::string eased = R"(<time_bezier id="rise_bezier"><key value="0,0,0" control_point_1="0,1,0"/>)"
                            R"(<key value="1,1,0" control_point_0="0,0,0"/></time_bezier>)"
                            R"(<key time="0" value="0,0,0"/><key time="1000" value="100,0,0" time_mod="rise_bezier"/>)";
  struct Row {
    const char* name;
    const std::string& keys;
    const char* loop;
    int32_t ms, repeat;
    AdvVec3 value;
    float tolerance = 0.0f;
  };
  const std::vector<Row> rows{
      {"line half way", line, "false", 500, 0, {50, 0, 0}},
      {"line past the end", line, "false", 1500, 0, {100, 0, 0}},
      {"line looped", line, "true", 1500, 0, {50, 0, 0}},
      {"line after two repeats", line, "true", 2500, 2, {100, 0, 0}},
      {"quadratic half way", quadratic, "false", 500, 0, {25, 40, 0}},
      {"cubic a quarter of the way", cubic, "false", 250, 0, {15.625f, 0, 0}},
      {"quadratic through the second point alone", secondOnly, "false", 500, 0, {25, 40, 0}},
      {"timing curve with one handle at each end", eased, "false", 500, 0, {87.5f, 0, 0}, 0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AdvScriptEngine engine;
    const std::string text =
        std::string(R"(<anim><channel id="position" loop=")") + row.loop + R"("><curve>)" + row.keys + "</curve></channel></anim>";
    ASSERT_TRUE(readAnimationSpec(engine, "walk", text.c_str()));
    const auto animation = engine.findAnimation("walk");
    ASSERT_NE(animation, nullptr);
    const AdvAnimChannel& channel = *animation->channels.at("position");
    const AdvVec3 value = evaluateChannel(channel.curve->keys, row.ms, row.repeat, channel.loop);
    EXPECT_NEAR(value.x, row.value.x, row.tolerance);
    EXPECT_NEAR(value.y, row.value.y, row.tolerance);
    EXPECT_NEAR(value.z, row.value.z, row.tolerance);
  }
}

TEST(AdvAnimationTimingCurve, EdgesOfTheCurve) {
  const std::vector<AdvTimeKey> line{curveKey(0, 0, {}, {0.25f, 0.25f, 0}), curveKey(1, 1, {-0.25f, -0.25f, 0}, {})};
  const std::vector<AdvTimeKey> three{curveKey(0, 0, {}, {0.1f, 0.2f, 0}), curveKey(0.5f, 0.8f, {-0.1f, 0, 0}, {0.1f, 0, 0}),
                                      curveKey(1, 0.9f, {-0.1f, 0, 0}, {})};
  const std::vector<AdvTimeKey> late{curveKey(0.2f, 0.3f), curveKey(0.6f, 0.5f), curveKey(1, 0.7f)};
  struct Row {
    const char* name;
    const std::vector<AdvTimeKey>* keys;
    float x, y, tolerance;
  };
  const std::vector<AdvTimeKey> none, single{curveKey(0.5f, 0.9f)};
  const std::vector<Row> rows{
      {"no keys: the progress", &none, 0.3f, 0.3f, 0},
      {"no keys: clamped above", &none, 1.7f, 1.0f, 0},
      {"one key: clamped below", &single, -0.2f, 0.0f, 0},
      {"two keys: the only segment, start", &line, 0.0f, 0.0f, 0},
      {"two keys: the only segment, inside", &line, 0.3f, 0.3f, 1e-3f},
      {"two keys: above the last key", &line, 1.4f, 1.0f, 0},
      {"two keys: below the first key", &line, -0.4f, 0.0f, 0},
      {"three keys: second segment", &three, 0.75f, 0.85f, 0.05f},
      {"three keys: above the last key gives its y", &three, 1.2f, 0.9f, 0},
      {"first key above the progress: last segment's start", &late, 0.1f, 0.5f, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NEAR(evaluateTimingCurve(*row.keys, row.x), row.y, row.tolerance);
  }
  EXPECT_EQ(evaluateTimingCurve(none, std::nanf("")), 0.0f);
  EXPECT_EQ(evaluateTimingCurve(line, std::nanf("")), 0.0f);
}

// The scene's owner as the animations see it: a script clock, animation data by name and one play
// state per command.
class FakeHost : public AdvAnimationHost {
 public:
  float scriptTime() const override { return clock; }
  std::shared_ptr<AdvAnimation> findAnimation(const std::string& name) const override {
    auto found = animations.find(name);
    return found == animations.end() ? nullptr : found->second;
  }
  AdvAnimState* findAnimationState(const AnimationCommand* command) override {
    return withoutStates ? nullptr : &states[command];
  }

  void addChannel(const std::string& data, const std::string& id, Keys keys, int32_t mode = 0, float scale = 1.0f,
                  bool loop = false) {
    auto& animation = animations[data];
    if (!animation) animation = std::make_shared<AdvAnimation>();
    auto channel = std::make_shared<AdvAnimChannel>();
    channel->id = id;
    channel->mode = mode;
    channel->scale = scale;
    channel->loop = loop;
    channel->curve->keys = std::move(keys);
    animation->channels[id] = channel;
  }

  float clock = 0.0f;
  bool withoutStates = false;
  std::map<std::string, std::shared_ptr<AdvAnimation>> animations;
  std::map<const AnimationCommand*, AdvAnimState> states;
};

class PlainObject : public AdvObject {};

class AdvAnimationPlayback : public ::testing::Test {
 protected:
  AdvAnimationPlayback() { command.animdata = "walk"; }

  void attach() { object.attachAnimations(host, {&command}); }
  // One frame: the script clock moves with it.
  void step(float seconds) {
    host.clock += seconds;
    object.update(seconds, false);
  }
  AdvAnimState& state() { return host.states[&command]; }

  FakeHost host;
  AnimationCommand command;
  PlainObject object;
};

TEST_F(AdvAnimationPlayback, RelativeAndAbsolutePositions) {
  // Half way along the path the channel gives (48, 24, 0); the scene sees y negated.
  for (const auto& [mode, expected] : {std::pair{0, AdvVec3{148, -24, 30}}, std::pair{1, AdvVec3{48, -24, 0}}}) {
    FakeHost fresh;
    PlainObject placed;
    fresh.addChannel("walk", "position", {key(0, {0, 0, 0}), key(1000, {96, 48, 0}, {{32, 16, 0}, {64, 32, 0}})}, mode);
    placed.setBasePosition({100, 0, 30});
    placed.attachAnimations(fresh, {&command});
    fresh.clock = 0.5f;
    placed.update(0.5f, false);
    EXPECT_EQ(placed.currentPosition(), expected) << mode;
    EXPECT_EQ(placed.basePosition(), (AdvVec3{100, 0, 30}));
  }
}

TEST_F(AdvAnimationPlayback, ScaleTruncatesTowardZero) {
  host.addChannel("walk", "position", {key(1000, {3, -3, 0})}, 1, 0.5f);
  attach();
  step(0.1f);
  EXPECT_EQ(object.currentPosition(), (AdvVec3{1, 1, 0}));  // (1.5, -1.5) to (1, -1), y negated
}

TEST_F(AdvAnimationPlayback, OffsetTimeDelaysTheStart) {
  command.offsettime = 500;
  host.addChannel("walk", "position", straight(), 1);
  object.setBasePosition({7, 0, 0});
  attach();
  step(0.3f);
  EXPECT_EQ(object.currentPosition().x, 7.0f);
  step(0.7f);  // one second of time, half a second of animation
  EXPECT_EQ(object.currentPosition().x, 48.0f);
}

TEST_F(AdvAnimationPlayback, DurationBlendsBackToTheBase) {
  command.duration = 1000;
  host.addChannel("walk", "position", {key(4000, {80, 0, 0})}, 1);
  host.addChannel("walk", "rotation", {key(4000, {0, 4096, 0})}, 1);
  object.setBasePosition({40, 0, 0});
  attach();
  step(0.25f);
  EXPECT_FLOAT_EQ(object.currentPosition().x, 0.75f * 80 + 0.25f * 40);
  EXPECT_FLOAT_EQ(object.currentRotation().x, 0.75f * 22.5f);
  step(0.75f);
  EXPECT_FLOAT_EQ(object.currentPosition().x, 40.0f);
  step(1.0f);
  EXPECT_FLOAT_EQ(object.currentPosition().x, 40.0f);
}

TEST_F(AdvAnimationPlayback, RotationModifiersAndRoll) {
  // A quarter turn about the data's second axis is 90 degrees about the scene's x.
  host.addChannel("walk", "rotation", {key(1000, {0, 16384, 8192})}, 1);
  host.addChannel("walk", "vertex_modifier_0", {key(1000, {32768, 131072, 0})}, 1);
  object.setBaseScale(2.0f);
  attach();
  step(0.5f);
  EXPECT_EQ(object.currentRotation(), (AdvVec3{90, 0, -45}));
  EXPECT_EQ(object.currentScale(), (AdvVec3{1, 4, 2}));
  host.clock += 0.1f;
  object.update(0.1f, true);
  EXPECT_EQ(object.currentRotation(), (AdvVec3{90, 0, 0}));
}

TEST_F(AdvAnimationPlayback, TimeMovesOnlyWithTheScriptClock) {
  host.addChannel("walk", "position", straight(), 1);
  attach();
  step(0.25f);
  object.update(0.25f, false);  // the script clock stood still
  EXPECT_FLOAT_EQ(state().time, 0.25f);
  EXPECT_EQ(object.currentPosition().x, 24.0f);
  // Two objects on one command share its time: the first to see the new clock advances it.
  PlainObject other;
  other.attachAnimations(host, {&command});
  step(0.25f);
  other.update(0.25f, false);
  EXPECT_FLOAT_EQ(state().time, 0.5f);
  EXPECT_EQ(other.currentPosition().x, 48.0f);
}

TEST_F(AdvAnimationPlayback, TimeOutsideThirtyTwoBitsLeavesTheBase) {
  host.addChannel("walk", "position", straight(), 1, 1.0f, true);
  object.setBasePosition({5, 0, 0});
  attach();
  state().time = 3.0e6f;  // 3e9 ms
  host.clock += 1.0f;
  object.update(0.0f, false);
  EXPECT_EQ(object.currentPosition().x, 5.0f);
  state().time = 1000.5f;
  host.clock += 1.0f;
  object.update(0.0f, false);
  EXPECT_EQ(object.currentPosition().x, 48.0f);
}

TEST_F(AdvAnimationPlayback, StopModes) {
  struct Row {
    int32_t mode;
    float timeAfter;  // after 0.25 s, a stop, then 0.25 s more
    bool playing;
  };
  for (const Row& row : {Row{kAdvStopFinish, 1.0f, false}, Row{kAdvStopStop, 0.25f, false},
                         Row{kAdvStopThrough, 0.5f, false}, Row{kAdvStopNone, 0.5f, true}}) {
    FakeHost fresh;
    PlainObject placed;
    fresh.addChannel("walk", "position", straight(), 1);
    placed.attachAnimations(fresh, {&command});
    fresh.clock = 0.25f;
    placed.update(0.25f, false);
    if (row.mode != kAdvStopNone) {
      EXPECT_TRUE(placed.setStopMode(&command, row.mode));
    }
    fresh.clock = 0.5f;
    placed.update(0.25f, false);
    EXPECT_FLOAT_EQ(fresh.states[&command].time, row.timeAfter) << row.mode;
    bool looping = true;
    EXPECT_EQ(placed.isAnimationPlaying(&command, looping), row.playing) << row.mode;
    EXPECT_FALSE(looping);
  }
}

TEST_F(AdvAnimationPlayback, SecondStopModeIsLoggedAndIgnored) {
  brisk::game::testing::AdvLogCapture log;
  host.addChannel("walk", "position", straight(), 1);
  attach();
  AnimationCommand other;
  EXPECT_FALSE(object.setStopMode(&other, kAdvStopStop));
  EXPECT_TRUE(object.setStopMode(&command, kAdvStopFinish));
  EXPECT_TRUE(object.setStopModeAll(kAdvStopStop));
  EXPECT_EQ(state().stopMode, kAdvStopFinish);
  EXPECT_EQ(log.count(200, "setStopMode: alreadyStopped mode(1) set:2"), 1);
  PlainObject bare;
  EXPECT_FALSE(bare.setStopModeAll(kAdvStopStop));
}

TEST_F(AdvAnimationPlayback, PlayingAndLooping) {
  host.addChannel("walk", "position", straight(), 1);
  attach();
  bool looping = true;
  EXPECT_TRUE(object.isAnimationPlaying(&command, looping));
  EXPECT_FALSE(looping);
  step(1.0f);
  EXPECT_FALSE(object.isAnimationPlaying(&command, looping));

  AnimationCommand loopingCommand;
  loopingCommand.animdata = "spin";
  host.addChannel("spin", "rotation", straight(), 1, 1.0f, true);
  object.attachAnimations(host, {&loopingCommand});
  step(5.0f);
  EXPECT_TRUE(object.isAnimationPlaying(&loopingCommand, looping));
  EXPECT_TRUE(looping);
  AnimationCommand unknown;
  EXPECT_FALSE(object.isAnimationPlaying(&unknown, looping));
  EXPECT_FALSE(looping);
}

TEST_F(AdvAnimationPlayback, AttachingLogsWhatIsMissing) {
  brisk::game::testing::AdvLogCapture log;
  host.addChannel("walk", "position", straight(), 1);
  AnimationCommand missing;
  missing.animdata = "nowhere";
  object.update(0.0f, false);
  object.attachAnimations(host, {&command, &missing});
  object.attachAnimations(host, {&command});
  EXPECT_TRUE(object.isDirty());
  EXPECT_EQ(object.animationKeys(), (std::set<const AnimationCommand*>{&command}));
  EXPECT_EQ(log.count(400, "アニメーションデータが取得できませんでした <nowhere>"), 1);

  PlainObject other;
  host.withoutStates = true;
  other.attachAnimations(host, {&command});
  EXPECT_TRUE(other.animationKeys().empty());
  EXPECT_EQ(log.count(400, "動的アニメバッファが取得できませんでした <walk>"), 1);

  object.clearAnimations();
  EXPECT_TRUE(object.animationKeys().empty());
  EXPECT_TRUE(object.isDirty());
}

TEST(AdvAnimationLength, LatestLastKeyAmongChannelsWithKeys) {
  AdvAnimChannels channels;
  EXPECT_EQ(animationLength(channels), 0.0f);
  channels["empty"] = std::make_shared<AdvAnimChannel>();
  EXPECT_EQ(animationLength(channels), 0.0f);
  channels["short"] = std::make_shared<AdvAnimChannel>();
  channels["short"]->curve->keys = straight(0, 500);
  channels["long"] = std::make_shared<AdvAnimChannel>();
  channels["long"]->curve->keys = straight(0, 2500);
  EXPECT_FLOAT_EQ(animationLength(channels), 2.5f);
}

}  // namespace
}  // namespace brisk::game
