// Messages and sync_media with real voices and effects: the sound manager in manual mode, the player
// clock and the library stepped together by 10 ms frames. A sync_media in a frame the game timeline
// pushes syncs the media at once.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/timing_commands.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {
namespace {

using testing::TempDataRoot;

class AdvMessageSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    setAdvClock(&clock);
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.specRoot = player.absoluteSpecRoot = data.spec();
    player.registerHandlers();
    player.laneResolver = AdvRef<AdvLaneResolver>(new AdvLaneResolver(&player));
  }
  void TearDown() override { setAdvClock(nullptr); }

  void load(const std::string& body) {
    root = engine().loadScript("game/scr/a.xml", ("<node>" + body + "</node>").c_str());
    ASSERT_NE(root, nullptr);
    engine().setCurrentChecked(root->getFirstChild());
  }
  // A 0.2 s tone where the handlers look for a voice or an effect of that name.
  void addSound(bool voice, const std::string& name) {
    ScenarioCommand* node = root->getFirstChild();
    const std::string path = voice ? player.buildVoicePath(node, name) : player.buildSePath(node, name);
    std::ifstream in(std::string(ADV_TONE_DIR) + "/03_error.kwd", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    data.write("data_spec/adv/" + path.substr(data.spec().size()), std::string(bytes.begin(), bytes.end()));
    sound.provider->files[path] = bytes;
  }
  // A 10 ms frame: clock, library, the player's sound sweep, then the script.
  void frame(bool input = false) {
    clock.step(10 * kAdvTicksPerMillisecond);
    sound.tick();
    player.updateSounds();
    player.inputEdge = input;
    player.advanceGuard = false;
    if (player.currentMessage && !player.messageReady) player.stepMessage(player.currentMessage);
    engine().step(0.01f);
    player.countMessageFrame();
  }
  std::string current() const {
    ScenarioCommand* node = player.scriptEngine->getCurrent();
    return node ? node->getName() : "";
  }
  bool voicePlays(const char* name) {
    adv_call::SoundQuery query{name, false};
    player.IsVoicePlaying(nullptr, &query);
    return query.playing;
  }
  AdvScriptEngine& engine() { return *player.scriptEngine; }

  AdvSteppingClock clock;
  TempDataRoot data;
  mk_test::ManualSound sound;
  AdvPlayer player;
  std::shared_ptr<ScenarioCommand> root;
};

TEST_F(AdvMessageSounds, OnlyTheFirstVoiceTakesTheTargetAndABlankFirstLineStillSpeaks) {
  load(R"(<message text="　\n" voice="v1" speaker="s0" text1="second" voice1="v2" speaker1="s1")"
       R"( acs_target="acs"/><comment/>)");
  addSound(true, "v1");
  addSound(true, "v2");
  frame();
  EXPECT_TRUE(player.voiceStartedWithMessage);
  ASSERT_EQ(player.voiceSounds.count("v1"), 1u);
  ASSERT_EQ(player.voiceSounds.count("v2"), 1u);
  EXPECT_EQ(player.voiceSounds["v1"].mouthTarget, "acs");
  EXPECT_EQ(player.voiceSounds["v2"].mouthTarget, "s1");
  // The blank first line is not filed; the second is, with its voice.
  ASSERT_EQ(player.backlog.size(), 1u);
  EXPECT_EQ(player.backlog[0].text, "second");
  EXPECT_EQ(player.backlog[0].voices, (std::vector<std::string>{player.buildVoicePath(root->getFirstChild(), "v2")}));
}

TEST_F(AdvMessageSounds, AVoicedMessageInAutoPlayAdvancesOnceItsVoiceEndsAndTheBaseWaitPassed) {
  // Sixty characters would hold an unvoiced message 6.5 s.
  load("<message text=\"" + std::string(60, 'x') + "\" voice=\"v1\"/><comment/>");
  addSound(true, "v1");
  player.playbackState = kAdvPlaybackAuto;
  player.autoWaitBase = 0.5f;
  player.autoWaitPerChar = 0.1f;
  frame();
  ASSERT_TRUE(player.voiceStartedWithMessage);
  int frames = 0;
  int voiceEnded = -1;
  while (current() == "message" && frames < 1000) {
    frame();
    ++frames;
    if (voiceEnded < 0 && !voicePlays("v1")) voiceEnded = frames;
    if (voiceEnded < 0) {
      EXPECT_EQ(player.messageState, 3) << frames;
    }
  }
  ASSERT_GT(voiceEnded, 0);
  EXPECT_LT(frames, 650);
  // The base wait counts from the end of the voice: 0.5 s, then the frame that ends the message.
  EXPECT_GE(frames - voiceEnded, 50);
  EXPECT_LE(frames - voiceEnded, 53);
}

TEST_F(AdvMessageSounds, SyncMediaWithoutANameWaitsForEffectsThatEndByThemselves) {
  struct Case {
    const char* script;
    bool waitsForClick;
  };
  const Case cases[] = {{"<sync_media/>", true}, {R"(<sync_media nowait="true"/>)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    player.seSounds.clear();
    load(std::string(c.script) + "<comment/>");
    addSound(false, "click");
    addSound(false, "rain");
    engine().soundLoopByName.store("click", false);
    engine().soundLoopByName.store("rain", true);
    for (const char* name : {"click", "rain"}) {
      adv_call::SoundPlay call{name, 1.0f, 1.0f, 0, 0, root->getFirstChild()};
      player.CommandSePlay(root->getFirstChild(), &call);
    }
    ASSERT_EQ(player.seSounds.size(), 2u);
    int frames = 0;
    frame();
    while (current() == "sync_media" && frames < 1000) {
      frame();
      ++frames;
    }
    if (c.waitsForClick) {
      EXPECT_GT(frames, 20);  // held while the click plays
    } else {
      EXPECT_EQ(frames, 0);
      frame();  // stopped at once: silent by the next pass
      auto click = player.seSounds.find("click");
      EXPECT_TRUE(click == player.seSounds.end() || !player.isSoundEntryPlaying(click->second, true));
    }
    EXPECT_EQ(player.seSounds.count("rain"), 1u);  // a looping effect is neither awaited nor stopped
    EXPECT_TRUE(player.mediaSynced);
  }
}

// A frame pushed to the game timeline with a sync_media: the command is entered into the media waits
// with 1, and the media it names stops at once ("through" stops nothing), without waiting; without a
// name every voice stops.
TEST_F(AdvMessageSounds, APushedSyncMediaStopsItsMediaAtOnceAndWaitsForNothing) {
  struct Case {
    const char* script;
    bool voice;       // the playing sound is a voice, else an effect
    bool stops;
    bool synced;
  };
  const Case cases[] = {{R"(<sync_media media="click"/>)", false, true, true},
                        {R"(<sync_media media="click" stop_mode="through"/>)", false, false, false},
                        {R"(<sync_media/>)", true, true, true},
                        {R"(<sync_media media="other"/>)", false, false, true}};
  AdvHolder<AdvTimeline> lane = makeAdvTimeline(&player, false, "", {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  int pushes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    player.seSounds.clear();
    player.voiceSounds.clear();
    player.mediaSynced = false;
    load("<comment/>");
    addSound(c.voice, "click");
    if (c.voice) {
      AdvVoicePlay call;
      call.name = "click";
      call.noMouthMove = true;
      player.CommandVoicePlay(root->getFirstChild(), &call);
    } else {
      adv_call::SoundPlay call{"click", 1.0f, 1.0f, 0, 0, root->getFirstChild()};
      player.CommandSePlay(root->getFirstChild(), &call);
    }
    frame();
    auto plays = [&] {
      if (c.voice) return voicePlays("click");
      auto click = player.seSounds.find("click");
      return click != player.seSounds.end() && player.isSoundEntryPlaying(click->second, true);
    };
    ASSERT_TRUE(plays());

    const std::shared_ptr<ScenarioCommand> pushed = engine().loadScript(
        "game/scr/push" + std::to_string(pushes++) + ".xml", (std::string("<node>") + c.script + "</node>").c_str());
    ASSERT_NE(pushed, nullptr);
    ScenarioCommand* sync = pushed->getFirstChild();
    sync->readParameters();
    AdvFrameCommands commands;
    commands.add(sync);
    AdvFrameRecord record;
    record.duration = 100;
    lane->push(record, commands, false, nullptr);
    ASSERT_EQ(engine().mediaWaits.count(sync), 1u);
    EXPECT_EQ(engine().mediaWaits.at(sync), 1);
    EXPECT_EQ(player.mediaSynced, c.synced);
    frame();
    EXPECT_EQ(plays(), !c.stops);
  }
}

}  // namespace
}  // namespace brisk::game
