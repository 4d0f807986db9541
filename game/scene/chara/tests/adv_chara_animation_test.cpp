// A character's animation on a stepping player clock: automatic and scripted blinks, the mouth
// following the voice that speaks for it, the breath rate, and the frame time the emitters, blink
// timer and mask scroll receive.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scene/chara/tests/adv_chara_test_support.h"
#include "game/dataspec/adv_sound_specs.h"
#include "game/scene/chara/adv_chara_lip_sync.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/script/scene_commands.h"

namespace brisk::game {
namespace {

using testing::AdvCharaTest;
using testing::kFrameTicks;

constexpr float kDt = 1.0f / 60.0f;

// A change of what a part's player plays, seen after a frame: the frame it happened in and its kind.
struct PlayEvent {
  int frame;
  std::string kind;  // "forward", "pingpong" or "order"
};

// Restarted this frame: the player's time was reset and moved on by one frame.
bool restarted(const AdvImagePlayer& image, float dt) { return !image.isFinished() && image.elapsed() == dt; }

std::string kindOf(const AdvImagePlayer& image) {
  if (!image.frameOrder().empty()) return "order";
  return image.isPingPong() ? "pingpong" : "forward";
}

class AdvCharaAnimationTest : public AdvCharaTest {
 public:
  // Runs the frames and lists every restart of the part's player.
  std::vector<PlayEvent> run(AdvChara& chara, int32_t index, int frameCount, float dt, int64_t ticksPerFrame = 0) {
    std::vector<PlayEvent> events;
    AdvRef<AdvImagePlayer> image = chara.findPart(index);
    for (int frame = 1; frame <= frameCount; ++frame) {
      chara.updateAnimation(dt);
      if (image && restarted(*image, dt)) events.push_back({frame, kindOf(*image)});
      clock.step(ticksPerFrame);
    }
    return events;
  }

  // A voice of kind 1 for the key, started at `start`, with its table of levels (none when empty).
  void addVoice(const std::string& name, const std::string& key, int64_t start, const std::vector<uint8_t>& levels) {
    AdvSoundEntry entry;
    entry.mouthTarget = key;
    entry.targetKind = 1;
    entry.startTicks = start;
    player.voiceSounds[name] = entry;
    if (!levels.empty()) {
      AdvVoiceInfo info;
      info.volumeHints = levels;
      player.scriptEngine->voiceInfos.store(name, info);
    }
  }
};

void expectEvents(const std::vector<PlayEvent>& actual, const std::vector<PlayEvent>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].kind, expected[i].kind) << i;
    // A frame either way for the rounding of the frame times.
    EXPECT_NEAR(actual[i].frame, expected[i].frame, 2) << i << " " << expected[i].kind;
  }
}

// ---- blinking

TEST_F(AdvCharaAnimationTest, ScriptedBlinksCloseWaitAndOpen) {
  // The eyelids have 3 frames at 30 a second, played at twice that: a pass of 3 frames ends after 4.
  struct Case {
    const char* label;
    int32_t param, pause, eyeblink;
    std::vector<PlayEvent> events;
    bool automaticAfter;  // false: the blink timer stays -1
  };
  const Case cases[] = {
      // Close; 0.5 s after the closing pass ends (frame 4), open backwards.
      {"close for 500 ms", 1, 500, 0, {{1, "forward"}, {35, "order"}}, true},
      // Close, open at once, wait 2 s after the opening pass ends (frame 8), blink once.
      {"2000 after opening", 2000, 0, 0, {{1, "forward"}, {5, "order"}, {129, "pingpong"}}, true},
      // One blink, then 300 ms, then automatic.
      {"one blink then 300 ms", 2, 300, 0, {{1, "pingpong"}}, true},
      // Automatic blinking is off: the script still blinks, and the timer stays off after it.
      {"eyeblink off", 1, 500, 1, {{1, "forward"}, {35, "order"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CharaCommand command;
    command.img_base = "mio_base";
    command.eyeblink = c.eyeblink;
    command.eye_blink_param = c.param;
    command.eye_blink_pause = c.pause;
    AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaEyeOutline, 3}});
    ASSERT_FLOAT_EQ(chara->findPart(kAdvCharaEyeOutline)->speed(), 2.0f);
    chara->setCommand(&command);
    EXPECT_EQ(chara->blinkState, 1);

    // Long enough for every case and two frames more, yet shorter than the first automatic blink.
    expectEvents(run(*chara, kAdvCharaEyeOutline, 131, kDt), c.events);
    EXPECT_EQ(chara->blinkParam, 0);
    EXPECT_EQ(chara->blinkState, 0);
    if (c.automaticAfter) {
      EXPECT_GE(chara->blinkTimer, 2.0f - 131 * kDt);
      EXPECT_LE(chara->blinkTimer, 7.3f);
    } else {
      EXPECT_EQ(chara->blinkTimer, -1.0f);
    }
    // The same record again starts nothing.
    chara->setCommand(&command);
    EXPECT_EQ(chara->blinkState, 0);
  }
}

TEST_F(AdvCharaAnimationTest, AutomaticBlinksComeEveryTwoToSevenSeconds) {
  CharaCommand command;
  command.img_base = "mio_base";
  AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaEyeOutline, 3}});
  // Switching composite drawing (as the scene does when it builds the character) schedules the first.
  EXPECT_GE(chara->blinkTimer, 2.0f);
  EXPECT_LT(chara->blinkTimer, 7.2f);
  const std::vector<PlayEvent> events = run(*chara, kAdvCharaEyeOutline, 60 * 30, kDt);
  ASSERT_GE(events.size(), 4u);
  int previous = 0;
  for (const PlayEvent& event : events) {
    EXPECT_EQ(event.kind, "pingpong");
    EXPECT_GE(event.frame - previous, 2.0f * 60 - 1);
    EXPECT_LE(event.frame - previous, 7.2f * 60 + 1);
    previous = event.frame;
  }

  CharaCommand off;
  off.img_base = "mio_base";
  off.eyeblink = 1;
  AdvRef<AdvChara> still = makeChara(off, {{kAdvCharaBody, 1}, {kAdvCharaEyeOutline, 3}});
  EXPECT_EQ(still->blinkTimer, -1.0f);
  EXPECT_TRUE(run(*still, kAdvCharaEyeOutline, 60 * 30, kDt).empty());
}

// ---- lip sync

TEST_F(AdvCharaAnimationTest, MouthFollowsTheLevelsOfTheVoice) {
  // Levels 10, 20, 70 (and 70 again) for 0.1 s each: shut, then the 4-frame sequence (4/30 s), then a
  // ping-pong pass once that has finished.
  struct Case {
    const char* mouth;
    std::vector<int32_t> order;
  };
  const Case cases[] = {{"mio_mouth_開", {1, 2, 1, 0}}, {"mio_mouth", {0, 1, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouth);
    clock.now = 0;
    player.voiceSounds.clear();
    addVoice("v001", "mio", 0, {10, 20, 70, 70});
    CharaCommand command;
    command.img_base = "chr_mio_a";
    command.img_mouth = c.mouth;
    command.eyeblink = 1;
    AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaMouth, 3}});
    AdvRef<AdvImagePlayer> mouth = chara->findPart(kAdvCharaMouth);
    EXPECT_TRUE(mouth->isFinished());

    // Frame k reads the clock at (k - 1) / 30 s: 0.1 s is first reached by frame 5; the sequence
    // started there ends with frame 9 or 10, while the level is 70.
    const std::vector<PlayEvent> events = run(*chara, kAdvCharaMouth, 15, 1.0f / 30.0f, kFrameTicks);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frame, 5);
    EXPECT_EQ(events[0].kind, "order");
    EXPECT_GE(events[1].frame, 10);
    EXPECT_LE(events[1].frame, 11);
    EXPECT_EQ(events[1].kind, "pingpong");
    // The order the mouth was given was the sequence of the mouth's kind.
    chara->findPart(kAdvCharaMouth)->setFinished();
    clock.now = 1000000;
    chara->updateAnimation(0.0f);
    EXPECT_EQ(mouth->frameOrder(), c.order);
  }
}

TEST_F(AdvCharaAnimationTest, TheLaterOfTwoVoicesDrivesTheMouth) {
  struct Case {
    int64_t quietStart, loudStart;
    bool wide;
  };
  // One voice at level 20 (the sequence), one at 70 (a ping-pong pass); the later start wins.
  for (const Case& c : {Case{10000000, 20000000, true}, Case{20000000, 10000000, false}}) {
    player.voiceSounds.clear();
    addVoice("quiet", "mio", c.quietStart, std::vector<uint8_t>(100, 20));
    addVoice("loud", "mio", c.loudStart, std::vector<uint8_t>(100, 70));
    clock.now = 50000000;
    CharaCommand command;
    command.img_base = "chr_mio_a";
    command.img_mouth = "mio_mouth";
    EXPECT_EQ(charaMouthLevel(player, command.id, command.img_base, clock.now), c.wide ? 70 : 20);
    AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaMouth, 3}});
    chara->updateAnimation(0.0f);
    AdvRef<AdvImagePlayer> mouth = chara->findPart(kAdvCharaMouth);
    EXPECT_EQ(mouth->frameOrder().empty(), c.wide);
    EXPECT_EQ(mouth->isPingPong(), c.wide);
  }
}

TEST_F(AdvCharaAnimationTest, WhichVoicesSpeakForACharacter) {
  player.speakerHook = [](const std::string& text) {
    if (text == "ミオ") return std::string("mio");
    if (text == "誰か") return std::string();
    return text;
  };
  player.scriptEngine->speakerNames["レン"] = "heroine";
  struct Case {
    const char* label;
    int32_t kind;
    std::string key;
    std::vector<std::string> aliases;
    int64_t startTicks;
    int32_t level;
  };
  // The clock stands at 1 s; tables are {5, 40, 90} (0.3 s long).
  const Case cases[] = {
      {"voice target in the image name", 1, "mio", {}, 9000000, 40},
      {"acs target not in the image name", 3, "ren", {}, 9000000, 0},
      {"speaker through the hook", 0, "ミオ", {}, 9000000, 40},
      {"speaker_impl, the second of two names", 2, "aa・mio", {}, 9000000, 40},
      {"a speaker standing for a display text in the id", 0, "レン", {}, 9000000, 40},
      {"a speaker the hook empties is passed over, aliases too", 0, "誰か", {"mio"}, 9000000, 0},
      {"a further speaker in the image name", 1, "ren", {"mio"}, 9000000, 40},
      {"another kind: only the further speakers", 7, "mio", {}, 9000000, 0},
      {"at the start", 1, "mio", {}, 10000000, 5},
      {"the last entry", 1, "mio", {}, 10000000 - 2999999, 90},
      {"past the table", 1, "mio", {}, 10000000 - 3000000, 0},
      // Started later than the clock reads by more than a step: no index below the table.
      {"not started yet", 1, "mio", {}, 12000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    player.voiceSounds.clear();
    AdvSoundEntry entry;
    entry.mouthTarget = c.key;
    entry.targetKind = c.kind;
    entry.extraSpeakers = c.aliases;
    entry.startTicks = c.startTicks;
    player.voiceSounds["v"] = entry;
    AdvVoiceInfo info;
    info.volumeHints = {5, 40, 90};
    player.scriptEngine->voiceInfos.store("v", info);
    EXPECT_EQ(charaMouthLevel(player, "heroine_2", "chr_mio_a", 10000000), c.level);
  }
  // A voice that has not started yet does not take the mouth from the one speaking, whichever comes first.
  player.voiceSounds.clear();
  for (const auto& [name, start] : {std::pair<std::string, int64_t>{"speaking", 9000000}, {"coming", 12000000}}) {
    AdvSoundEntry entry;
    entry.mouthTarget = "mio";
    entry.targetKind = 1;
    entry.startTicks = start;
    player.voiceSounds[name] = entry;
    AdvVoiceInfo info;
    info.volumeHints = {5, 40, 90};
    player.scriptEngine->voiceInfos.store(name, info);
  }
  EXPECT_EQ(charaMouthLevel(player, "heroine_2", "chr_mio_a", 10000000), 40);
  // A voice that speaks but has no table gives nothing.
  player.voiceSounds.clear();
  AdvSoundEntry silent;
  silent.mouthTarget = "mio";
  silent.targetKind = 1;
  silent.startTicks = 9000000;  // with a table, level 40
  player.voiceSounds["v"] = silent;
  player.scriptEngine->voiceInfos.store("v", AdvVoiceInfo{});
  EXPECT_EQ(charaMouthLevel(player, "heroine_2", "chr_mio_a", 10000000), 0);
}

// ---- breath, emitters and scrolling

AdvParticleParam emitterParam() {
  AdvParticleParam param;
  param.quantity = 0;
  param.duration = 2000;
  return param;
}

TEST_F(AdvCharaAnimationTest, BreathRateFollowsTheMouthLevelEveryFrame) {
  CharaCommand command;
  command.img_base = "chr_mio_a";
  command.img_mouth = "mio_mouth";
  AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaMouth, 3}});
  chara->attachEmitter(nullptr, emitterParam(), AdvChara::kBreathEmitter);
  AdvParticle& breath = *chara->emitters().at(AdvChara::kBreathEmitter);
  // One level per 0.1 s: rest, rest, speaking, speaking, rest again.
  addVoice("v", "mio", 0, {0, 7, 8, 70, 3});
  const int32_t expected[] = {2000, 2000, 200, 200, 2000};
  for (int step = 0; step < 5; ++step) {
    clock.now = step * 1000000;
    chara->updateAnimation(0.0f);
    EXPECT_EQ(breath.param().quantity, 1) << step;
    EXPECT_EQ(breath.param().duration, expected[step]) << step;
  }
}

TEST_F(AdvCharaAnimationTest, EmittersGetTheFrameTimeClampedTheTimerAndScrollTheRawOne) {
  struct Case {
    float dt;
    float emitterSeconds;  // what the emitter stepped
  };
  const Case cases[] = {{-1.0f, 0.0f}, {0.5f, 0.5f}, {5.0f, 1.0f}, {1e30f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    CharaCommand command;
    command.img_base = "chr_mio_a";
    AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}});
    AdvParticleParam param = emitterParam();
    param.quantity = 1;
    chara->attachEmitter(nullptr, param, "sparkle");
    chara->scrollSpeed = {1.0f, 2.0f};
    chara->blinkTimer = 1e31f;
    chara->updateAnimation(c.dt);
    // Within a step: the emitter runs the whole 1/30 s steps the time completes.
    EXPECT_NEAR(chara->emitters().at("sparkle")->totalTime(), c.emitterSeconds, AdvParticle::kStep + 1e-4f);
    EXPECT_FLOAT_EQ(chara->blinkTimer, 1e31f - c.dt);
    const float* offset = chara->partDrawers().at(kAdvCharaBody)->uniforms().maskOffset;
    EXPECT_FLOAT_EQ(offset[0], -c.dt);
    EXPECT_FLOAT_EQ(offset[1], -2.0f * c.dt);
  }
}

}  // namespace
}  // namespace brisk::game
