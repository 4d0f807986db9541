// Music, effects and voices through the handlers on the real sound manager in manual mode: each
// step moves the player clock and runs one 10 ms pass of the library, so every volume and every
// end is exact.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::TempDataRoot;

float appliedVolume(const AdvSoundEntry& entry) {
  mk::sound::SoundStatus status;
  entry.sound->getStatus(&status);
  return status.volume;
}

class AdvSoundPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    setAdvClock(&clock);
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.specRoot = player.absoluteSpecRoot = data.spec();
    player.registerHandlers();
    data.write("data_spec/adv/game/scr/a.xml", "<node/>");
    root = player.scriptEngine->loadScript("game/scr/a.xml", "<node><wait time=\"1\"/></node>");
    node = root->getFirstChild();
  }
  void TearDown() override { setAdvClock(nullptr); }

  // A sound file (a fixture's bytes) where the handlers look for it, served to the library by that
  // path; `side` is written beside it as its side file when given.
  std::string addSound(const std::string& kind, const std::string& name, const char* fixture,
                       const std::string& side = {}) {
    const std::string path = kind == "bgm"   ? player.buildBgmPath(node, name)
                             : kind == "se" ? player.buildSePath(node, name)
                                            : player.buildVoicePath(node, name);
    const std::string relative = "data_spec/adv/" + path.substr(data.spec().size());
    std::vector<uint8_t> bytes = mk_test::readFixture(fixture);
    data.write(relative, std::string(bytes.begin(), bytes.end()));
    sound.provider->files[path] = bytes;
    if (!side.empty()) data.write(replaceExtension(relative, ".xml"), side);
    return path;
  }
  // 10 ms steps of the player clock and of the library (one pass each).
  void run(int count) {
    for (int i = 0; i < count; ++i) {
      clock.step(10 * kAdvTicksPerMillisecond);
      sound.tick();
    }
  }
  // 10 ms frames: the player's sweep and delayed effects, then a step.
  void step(int count = 1) {
    for (int i = 0; i < count; ++i) {
      player.updateSounds();
      player.stepDelayedSounds(0.01f);
      run(1);
    }
  }
  bool askPlaying(const char* name) {
    adv_call::SoundQuery query{name, false};
    player.IsSePlaying(node, &query);
    return query.playing;
  }
  void playBgm(const char* name, float start, float end, int32_t fade, int32_t delay = 0) {
    adv_call::SoundPlay call{name, start, end, fade, delay, nullptr};
    player.PlayBgm(node, &call);
  }
  void playSe(const char* name, int32_t delay = 0) {
    adv_call::SoundPlay call{name, 1.0f, 1.0f, 0, delay, node};
    player.CommandSePlay(node, &call);
  }
  void playVoice(const AdvVoicePlay& voice) { player.CommandVoicePlay(node, const_cast<AdvVoicePlay*>(&voice)); }
  AdvVoicePlay voice(const std::string& name, const std::string& speaker) {
    AdvVoicePlay play;
    play.name = name;
    play.speaker = speaker;
    return play;
  }

  AdvSteppingClock clock;
  TempDataRoot data;
  mk_test::ManualSound sound;
  AdvPlayer player;
  std::shared_ptr<ScenarioCommand> root;
  ScenarioCommand* node = nullptr;
};

TEST_F(AdvSoundPlayback, BgmFadesInOnceAndStopsEveryOtherWhenAnotherStarts) {
  addSound("bgm", "theme", "companion.kwd");
  addSound("bgm", "rain", "companion.kwd");
  AdvLogCapture log;
  playBgm("theme", 0.0f, 0.8f, 1000);
  ASSERT_EQ(player.bgmSounds.count("theme"), 1u);
  EXPECT_EQ(log.count(200, "PlayBgm: <theme>"), 1);
  EXPECT_FLOAT_EQ(player.bgmSounds["theme"].volume, 0.8f);
  run(10);
  const float early = appliedVolume(player.bgmSounds["theme"]);
  EXPECT_LT(early, 0.2f);
  run(40);
  EXPECT_NEAR(appliedVolume(player.bgmSounds["theme"]), 0.4f, 0.05f);
  run(60);
  EXPECT_NEAR(appliedVolume(player.bgmSounds["theme"]), 0.8f, 0.01f);

  // Already present: logged, nothing changes.
  auto before = player.bgmSounds["theme"].sound;
  playBgm("theme", 1.0f, 1.0f, 0);
  EXPECT_EQ(log.count(300, "CommandBgmPlay: <theme> already exists."), 1);
  EXPECT_EQ(player.bgmSounds["theme"].sound, before);

  // What bgm_play of another name does: asks, stops every BGM at once (its fade unused), plays.
  adv_call::SoundQuery query{"rain", false};
  player.IsBgmPlaying(node, &query);
  EXPECT_FALSE(query.playing);
  adv_call::StopAll stopAll{3000, true};
  player.StopBgm(node, &stopAll);
  EXPECT_EQ(log.count(200, "StopBgm: <theme>"), 1);
  EXPECT_TRUE(player.bgmSounds.empty());
  playBgm("rain", 1.0f, 1.0f, 0);
  step(5);
  EXPECT_FALSE(before->isPlaying());
  EXPECT_TRUE(player.bgmSounds["rain"].sound->isPlaying());

  // Stop and volume of names that are not there.
  adv_call::SoundStop stop{"theme", 0, false};
  player.CommandBgmStop(node, &stop);
  adv_call::Volume volume{"theme", 0, 0.0f, 1.0f};
  player.CommandBgmVolume(node, &volume);
  EXPECT_EQ(log.count(300, "CommandBgmStop: <theme> not found."), 1);
  EXPECT_EQ(log.count(300, "CommandBgmVolume: <theme> not found."), 1);
}

TEST_F(AdvSoundPlayback, ABgmLoopsOnlyWhenItsSideFileSaysSo) {
  struct Case {
    const char* name;
    std::string side;
    bool playingAfterTwoSeconds;
  };
  const Case cases[] = {
      {"once", "", false},  // no side file, no loop entry: plays once
      {"looped", "<sound loop=\"true\"/>", true},
      {"unlooped", "<sound loop=\"false\"/>", false},
  };
  for (const Case& c : cases) addSound("bgm", c.name, "dc_mono.wav", c.side);
  for (const Case& c : cases) playBgm(c.name, 1.0f, 1.0f, 0);
  step(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(player.bgmSounds[c.name].sound->isPlaying(), c.playingAfterTwoSeconds);
  }
  EXPECT_EQ(player.scriptEngine->findSoundLoopByPath(player.buildBgmPath(node, "once")), nullptr);
}

TEST_F(AdvSoundPlayback, AFreshEntryCountsAsPlayingForItsFirst200Milliseconds) {
  // A file the library cannot read: the object ends before it ever plays.
  const std::string broken = data.write("data_spec/adv/game/se/broken.kwd", "kwd");
  sound.provider->files[broken] = std::vector<uint8_t>(5000, 0x41);
  playSe("broken");
  run(3);
  ASSERT_EQ(player.seSounds.count("broken"), 1u);
  ASSERT_FALSE(player.seSounds["broken"].sound->isActive());
  // The poll runs out on the player clock, 1 ms a sleep, 200 ms after the entry was made (30 ms ago).
  EXPECT_TRUE(askPlaying("broken"));
  EXPECT_EQ(clock.sleeps, 170);
  EXPECT_TRUE(player.seSounds["broken"].started);
  EXPECT_FALSE(askPlaying("broken"));  // later tests answer at once
  EXPECT_EQ(clock.sleeps, 170);
  step(1);
  EXPECT_EQ(player.seSounds.count("broken"), 0u);
}

TEST_F(AdvSoundPlayback, EffectsOverlayDelayStopAndAreSweptOnceFinished) {
  addSound("se", "click", "dc_mono.wav");
  addSound("se", "rain", "companion.kwd", "<sound loop=\"true\"/>");
  AdvLogCapture log;
  // A playing name: the old object stops at once, a new one takes the name.
  playSe("click");
  step(5);
  auto first = player.seSounds["click"].sound;
  playSe("click");
  EXPECT_EQ(log.count(300, "CommandSePlay: <click> is playing."), 1);
  EXPECT_NE(player.seSounds["click"].sound, first);
  step(3);
  EXPECT_FALSE(first->isPlaying());
  // The loop flag comes from the side file.
  adv_call::SeLoop loop{"rain", nullptr};
  player.FindSeLoop(node, &loop);
  ASSERT_NE(loop.loop, nullptr);
  EXPECT_TRUE(*loop.loop);
  // 250 ms start delay in frames of 1/60 s (16 whole ms each): due on the 16th frame (256 > 250).
  playSe("rain", 250);
  ASSERT_EQ(player.delayedSounds.size(), 1u);
  for (int frame = 1; frame <= 15; ++frame) player.stepDelayedSounds(1.0f / 60.0f);
  EXPECT_EQ(player.seSounds.count("rain"), 0u);
  player.stepDelayedSounds(1.0f / 60.0f);
  EXPECT_EQ(player.seSounds.count("rain"), 1u);
  EXPECT_TRUE(player.delayedSounds.empty());
  // The one-second click ends and the sweep forgets it once it was seen playing; the looping rain
  // stays.
  step(5);
  EXPECT_TRUE(askPlaying("click"));
  step(150);
  EXPECT_EQ(player.seSounds.count("click"), 0u);
  ASSERT_EQ(player.seSounds.count("rain"), 1u);
  EXPECT_TRUE(player.seSounds["rain"].sound->isPlaying());
}

TEST_F(AdvSoundPlayback, EffectStops) {
  struct Case {
    const char* label;
    int32_t fade;
    bool noFade;
    bool playingAfter300ms;
    bool quieterAfter300ms;
  };
  const Case cases[] = {
      {"fade 0 stops at once", 0, false, false, false},
      {"fade 0 with nofade stops at once", 0, true, false, false},
      {"nofade: full volume, then stops", 500, true, true, false},
      {"fade: fades out", 500, false, true, true},
  };
  addSound("se", "rain", "companion.kwd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    playSe("rain");
    step(5);
    ASSERT_TRUE(askPlaying("rain"));
    auto object = player.seSounds["rain"].sound;
    adv_call::SoundStop stop{"rain", c.fade, c.noFade};
    player.CommandSeStop(node, &stop);
    EXPECT_EQ(player.seSounds.count("rain"), 1u);  // the sweep removes it once it ends
    step(30);
    EXPECT_EQ(object->isPlaying(), c.playingAfter300ms);
    if (c.playingAfter300ms) {
      mk::sound::SoundStatus status;
      object->getStatus(&status);
      EXPECT_EQ(status.volume < 0.9f, c.quieterAfter300ms);
    }
    step(200);  // the fade, then what the library had queued ahead
    EXPECT_FALSE(object->isPlaying());
    EXPECT_EQ(player.seSounds.count("rain"), 0u);
  }
}

TEST_F(AdvSoundPlayback, AVoiceDucksTheMusicQuicklyAndItComesBackSlowly) {
  addSound("bgm", "theme", "companion.kwd", "<sound loop=\"true\"/>");
  addSound("voice", "v0001", "dc_mono.wav");
  playBgm("theme", 1.0f, 1.0f, 0);
  step(10);
  EXPECT_NEAR(appliedVolume(player.bgmSounds["theme"]), 1.0f, 0.01f);
  playVoice(voice("v0001", "hero"));
  step(1);
  EXPECT_FLOAT_EQ(player.duckFactor, 0.5f);
  // Every frame restarts a 0.125 s ramp from where the volume is: 8 % of the way each 10 ms.
  step(12);
  const float ducking = appliedVolume(player.bgmSounds["theme"]);
  EXPECT_LT(ducking, 0.75f);
  EXPECT_GT(ducking, 0.6f);
  step(50);
  EXPECT_NEAR(appliedVolume(player.bgmSounds["theme"]), 0.5f, 0.01f);
  // The one-second voice ends; the music comes back by 5 s ramps, each frame starting a new one.
  step(50);
  EXPECT_FLOAT_EQ(player.duckFactor, 1.0f);
  step(50);
  const float restoring = appliedVolume(player.bgmSounds["theme"]);
  EXPECT_GT(restoring, 0.5f);
  EXPECT_LT(restoring, 0.7f);
  step(2000);
  EXPECT_NEAR(appliedVolume(player.bgmSounds["theme"]), 1.0f, 0.02f);
  // Volume commands: the music's is ducked, the effects' is not (start at once, then the ramp).
  player.duckFactor = 0.5f;
  adv_call::Volume bgmVolume{"theme", 100, 0.0f, 0.8f};
  player.CommandBgmVolume(node, &bgmVolume);
  EXPECT_FLOAT_EQ(player.bgmSounds["theme"].volume, 0.8f);
  addSound("se", "rain", "companion.kwd");
  playSe("rain");
  adv_call::Volume seVolume{"rain", 100, 0.0f, 0.8f};
  player.CommandSeVolume(node, &seVolume);
  run(1);
  EXPECT_LT(appliedVolume(player.bgmSounds["theme"]), 0.1f);
  EXPECT_LT(appliedVolume(player.seSounds["rain"]), 0.1f);
  run(20);
  EXPECT_NEAR(appliedVolume(player.bgmSounds["theme"]), 0.4f, 0.01f);
  EXPECT_NEAR(appliedVolume(player.seSounds["rain"]), 0.8f, 0.01f);
  EXPECT_FLOAT_EQ(player.seSounds["rain"].volume, 1.0f);
}

TEST_F(AdvSoundPlayback, MouthTargetsByPreference) {
  addSound("voice", "v1", "companion.kwd", "<voice target_name=\"hero\" volume_hints=\"00ff\"/>");
  addSound("voice", "v2", "companion.kwd");
  struct Case {
    const char* label;
    AdvVoicePlay play;
    std::string target;
    int32_t kind;
  };
  auto with = [this](const char* name, const char* speaker, const char* implementation, const char* acs, bool still) {
    AdvVoicePlay play = voice(name, speaker);
    play.speakerImplementation = implementation;
    play.acsTarget = acs;
    play.noMouthMove = still;
    return play;
  };
  const Case cases[] = {
      {"no mouth move", with("v1", "s", "impl", "acs", true), "なし", 0},
      {"acs_target", with("v1", "s", "impl", "acs", false), "acs", 3},
      {"speaker implementation", with("v1", "s", "impl", "", false), "impl", 2},
      {"the voice's target name", with("v1", "s", "", "", false), "hero", 1},
      {"the speaker", with("v2", "s", "", "", false), "s", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    player.stopVoices(0.0f);
    playVoice(c.play);
    ASSERT_EQ(player.voiceSounds.count(c.play.name), 1u);
    EXPECT_EQ(player.voiceSounds[c.play.name].mouthTarget, c.target);
    EXPECT_EQ(player.voiceSounds[c.play.name].targetKind, c.kind);
  }
  // The same target stops the voice before; empty targets play together.
  AdvLogCapture log;
  player.stopVoices(0.0f);
  playVoice(voice("v1", "hero"));
  playVoice(voice("v2", "hero"));
  EXPECT_EQ(log.count(300, "found same Voice: stop. (hero)"), 1);
  EXPECT_EQ(player.voiceSounds.size(), 1u);
  player.stopVoices(0.0f);
  addSound("voice", "v3", "companion.kwd");
  playVoice(voice("v2", ""));
  playVoice(voice("v3", ""));
  EXPECT_EQ(player.voiceSounds.size(), 2u);
  playVoice(voice("v3", ""));
  EXPECT_EQ(log.count(300, "VOICE Sound Object already exists. (v3)"), 1);
}

TEST_F(AdvSoundPlayback, SkipModesPlayVoicesOnlyWhileThePositionIsNotRecorded) {
  addSound("voice", "v1", "companion.kwd");
  struct Case {
    int32_t state;
    bool recording;
    bool played;
  };
  const Case cases[] = {
      {kAdvPlaybackSkip, true, false},      {kAdvPlaybackReadSkip, true, false},
      {kAdvPlaybackSkip, false, true},      {kAdvPlaybackReadSkip, false, true},
      {kAdvPlaybackNormal, true, true},     {kAdvPlaybackAuto, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " recording " << c.recording);
    player.stopVoices(0.0f);
    player.playbackState = c.state;
    player.scriptEngine->setRecordPosition(c.recording);
    playVoice(voice("v1", ""));
    EXPECT_EQ(player.voiceSounds.count("v1") == 1, c.played);
  }
}

TEST_F(AdvSoundPlayback, VoiceStopsWaitForALockedMessage) {
  addSound("voice", "v1", "companion.kwd");
  playVoice(voice("v1", ""));
  player.messageLocked = true;
  player.messageReady = false;
  adv_call::StopAll call{100, true};
  player.StopVoice(node, &call);
  EXPECT_FALSE(call.stopped);
  EXPECT_EQ(player.voiceSounds.size(), 1u);
  player.messageReady = true;
  adv_call::StopAll again{100, true};
  player.StopVoice(node, &again);
  EXPECT_TRUE(again.stopped);
  EXPECT_TRUE(player.voiceSounds.empty());
  AdvLogCapture log;
  adv_call::SoundStop stop{"v1", 0, false};
  player.CommandVoiceStop(node, &stop);
  EXPECT_EQ(log.count(300, "VOICE Sound Object not found. (v1)"), 1);
}

TEST_F(AdvSoundPlayback, PreloadsAreTakenByThePlayAndDroppedByTheFinish) {
  const std::string click = addSound("se", "click", "dc_mono.wav", "<sound loop=\"true\"/>");
  const std::string line = addSound("voice", "v1", "companion.kwd", "<voice target_name=\"hero\"/>");
  AdvLogCapture log;
  adv_call::Name se{"click"};
  adv_call::Name voiceName{"v1"};
  adv_call::Name missing{"none"};
  player.load_se(node, &se);
  player.load_voice(node, &voiceName);
  player.load_se(node, &missing);
  player.load_voice(node, &missing);
  EXPECT_EQ(player.sePreloads.count(click), 1u);
  EXPECT_EQ(player.voicePreloads.count(line), 1u);
  EXPECT_NE(player.scriptEngine->findSoundLoopByPath(click), nullptr);
  ASSERT_NE(player.scriptEngine->findVoiceInfo(line), nullptr);
  EXPECT_EQ(player.scriptEngine->findVoiceInfo(line)->targetName, "hero");
  EXPECT_EQ(log.count(400, "SE NOT FOUND: " + player.buildSePath(node, "none")), 1);
  EXPECT_EQ(log.count(400, "VOICE NOT FOUND: " + player.buildVoicePath(node, "none")), 1);
  // The play takes the effect's preload; the finish drops the voice's that no play took.
  playSe("click");
  EXPECT_TRUE(player.sePreloads.empty());
  ASSERT_EQ(player.seSounds.count("click"), 1u);
  player.unload_voice(node, &voiceName);
  EXPECT_TRUE(player.voicePreloads.empty());
  player.unload_se(node, &se);  // nothing left to drop
  EXPECT_TRUE(player.sePreloads.empty());
  // Missing files make no entries.
  playBgm("none", 1.0f, 1.0f, 0);
  playSe("none");
  playVoice(voice("none", ""));
  EXPECT_TRUE(player.bgmSounds.empty());
  EXPECT_EQ(player.seSounds.size(), 1u);
  EXPECT_TRUE(player.voiceSounds.empty());
  EXPECT_EQ(log.count(400, "BGM NOT FOUND: " + player.buildBgmPath(node, "none")), 1);
}

// Without a sound manager every handler does nothing, and says nothing.
TEST(AdvSoundWithoutManager, HandlersDoNothing) {
  TempDataRoot data;
  AdvPlayer player;
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  player.specRoot = player.absoluteSpecRoot = data.spec();
  data.write("data_spec/adv/game/bgm/theme.kwd", "kwd");
  data.write("data_spec/adv/game/se/click.kwd", "kwd");
  auto root = player.scriptEngine->loadScript("game/scr/a.xml", "<node><wait time=\"1\"/></node>");
  data.write("data_spec/adv/game/scr/a.xml", "<node/>");
  ScenarioCommand* node = root->getFirstChild();
  AdvLogCapture log;
  adv_call::SoundPlay bgm{"theme", 1.0f, 1.0f, 0, 0, nullptr};
  player.PlayBgm(node, &bgm);
  adv_call::SoundPlay se{"click", 1.0f, 1.0f, 0, 0, node};
  player.CommandSePlay(node, &se);
  adv_call::Name preload{"click"};
  player.load_se(node, &preload);
  player.updateSounds();
  EXPECT_TRUE(player.bgmSounds.empty());
  EXPECT_TRUE(player.seSounds.empty());
  EXPECT_TRUE(player.sePreloads.empty());
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace brisk::game
