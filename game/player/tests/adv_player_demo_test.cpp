// The demo scenario end to end through the player's frames: a windowless instance, the sound library
// in manual mode, the player with its stand-ins, the media the build made, a recording message window,
// the reader's input wherever the script waits for it and the second choice taken. Each 10 ms frame
// steps the player clock, the player and one pass of the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../../mkmedia/tests/soundtest_support.h"
#include "adv_player_test_support.h"
#include "player/adv_player.h"
#include "player/adv_player_clock.h"
#include "script/adv_handler_call.h"
#include "script/adv_script_engine.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::TempDataRoot;

class RecordingWindow : public AdvMessageListener {
 public:
  void reset(AdvPlayer*) override { calls.push_back("reset"); }
  void setWait(bool wait) override { calls.push_back(wait ? "wait" : "nowait"); }
  bool isHoldingInput(ScenarioCommand*) override { return false; }
  void replayDone() override { calls.push_back("replayDone"); }
  bool canFinishWithoutWait(AdvPlayer*) override { return true; }
  void onAdvance(AdvPlayer*) override { calls.push_back("advance"); }
  void replayShown(AdvPlayer*) override { calls.push_back("replayShown"); }
  std::vector<std::string> calls;
};

TEST(AdvPlayerDemoRun, TheDemoPlaysToItsEndWithTheSecondChoiceAndResumesFromASave) {
  TempDataRoot data;
  data.installSystemShaders();
  data.installBuiltinImages();
  const testing::fs::path demo = testing::fs::path(QEL_SOURCE_ROOT) / "game/tests/data/demo";
  testing::fs::copy(demo, data.root / "data_spec/adv/demo", testing::fs::copy_options::recursive);
  testing::fs::copy(ADV_DEMO_MEDIA_DIR, data.root / "data_spec/adv/demo", testing::fs::copy_options::recursive);
  mk_test::ManualSound sound;
  AdvSteppingClock clock;
  setAdvClock(&clock);
  EngineInstance engine(data);
  AdvLogCapture log;
  auto window = std::make_shared<RecordingWindow>();
  // One 10 ms frame; true once the script has ended.
  auto step = [&](AdvPlayer& player) {
    clock.step(10 * kAdvTicksPerMillisecond);
    sound.tick();
    // The window reveals the text at the player's speed and reports it complete.
    if (player.messageState == 2 && !player.messageReady) {
      size_t characters = 0;
      for (const AdvMessageLine& line : player.getMessageLines()) characters += line.text.size();
      const double shown = double(clock.now - player.messageStateTicks) / kAdvTicksPerSecond * player.getTextSpeed();
      if (shown >= double(characters)) player.finishMessage();
    }
    if (player.isWaitingForReader() || player.isBranchChosen()) player.checkInputAllowed();
    if (player.isBranchChosen()) player.setSelectedBranch(1);
    return player.update(0.01f);
  };
  AdvValueStore saved;  // the values at the message inside the conditional block
  {
    AdvPlayer player;
    player.initialize();
    player.setMessageListener(window);
    ASSERT_TRUE(player.loadScriptRelative("demo/scr/demo01.xml", true));
    // The library reads the sounds by the paths the player asks for.
    ScenarioCommand* node = player.scriptEngine->getCurrent();
    for (const std::string& path : {player.buildBgmPath(node, "bgm01"), player.buildSePath(node, "se_rain"),
                                    player.buildVoicePath(node, "v001")}) {
      std::ifstream in(path, std::ios::binary);
      sound.provider->files[path] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
      ASSERT_FALSE(sound.provider->files[path].empty()) << path;
    }
    double voiceStart = -1.0, ducked = -1.0, rainStart = -1.0, rainLastPlaying = -1.0, rainStop = -1.0;
    bool ended = false;
    bool pageContinued = false;
    int frame = 0;
    for (; frame < 3000 && !ended; ++frame) {
      const double now = frame * 0.01;
      const size_t stopsBefore = log.startingWith("CommandSeStop").size();
      ended = step(player);
      if (saved.systemValues.empty() && player.currentMessage && player.currentMessage->line == 19 &&
          player.messageState == 4) {
        saved = player.getScriptValues();
      }
      // The music ducks under the voice; the rain loops until its stop.
      if (voiceStart < 0.0 && player.voiceSounds.count("v001")) voiceStart = now;
      auto bgm = player.bgmSounds.find("bgm01");
      if (voiceStart >= 0.0 && ducked < 0.0 && bgm != player.bgmSounds.end()) {
        mk::sound::SoundStatus status;
        bgm->second.sound->getStatus(&status);
        if (status.volume <= 0.5f + 1e-3f) ducked = now;
      }
      auto rain = player.seSounds.find("se_rain");
      if (rain != player.seSounds.end() && player.isSoundEntryPlaying(rain->second, true)) {
        if (rainStart < 0.0) rainStart = now;
        rainLastPlaying = now;
      }
      if (rainStop < 0.0 && (log.count(200, "StopBgm: <bgm01>") > 0 || log.startingWith("CommandSeStop").size() != stopsBefore)) {
        rainStop = now;
      }
      const std::vector<AdvMessageLine>& lines = player.getMessageLines();
      pageContinued = pageContinued || (lines.size() >= 2 && lines[0].message != lines[1].message);
      player.draw();
    }
    player.waitForFrame();
    EXPECT_TRUE(ended) << "after " << frame << " frames";
    // Values: the second choice, the value loaded from the save, the immediate compute once.
    AdvScriptEngine& script = *player.scriptEngine;
    EXPECT_EQ(script.getVariable("__var__"), "1");
    EXPECT_EQ(script.getVariable("leave"), "1");
    EXPECT_EQ(script.getPlayValue("leave"), "1");
    EXPECT_EQ(script.getVariable("stay"), "");
    EXPECT_EQ(script.getVariable("seen"), "1");
    EXPECT_EQ(script.getInt("count", 0), 2);
    EXPECT_TRUE(player.getBranchRecords().empty());
    // The backlog: every message read, the system script's greeting among them, the jumped-over one not.
    std::vector<std::string> texts;
    for (const AdvBacklogRecord& record : player.getBacklog()) texts.push_back(record.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"It is raining.\\wAgain.", "No need to click here.",
                                               "You have been here before.", "Welcome back."}));
    ASSERT_FALSE(player.getBacklog().empty());
    ASSERT_EQ(player.getBacklog().front().voices.size(), 1u);
    EXPECT_NE(player.getBacklog().front().voices[0].find("voice/v001.kwd"), std::string::npos);
    // The no-wait message continued the voiced one's page; the jump went to the chosen label.
    EXPECT_TRUE(pageContinued);
    // Sounds: every file found, the music started and stopped by name, ducked within 0.125 s of the
    // voice, the one-second rain still playing when its stop came, and gone 0.3 s later.
    for (const auto& [level, line] : log.lines) {
      if (line.rfind("SHADER NOT FOUND", 0) == 0) continue;  // the system shaders the scene brings
      EXPECT_EQ(line.find("NOT FOUND"), std::string::npos) << line;
      EXPECT_EQ(line.find("FAILED TO LOAD"), std::string::npos) << line;
    }
    EXPECT_EQ(log.count(200, "PlayBgm: <bgm01>"), 1);
    EXPECT_GE(log.count(200, "StopBgm: <bgm01>"), 1);
    ASSERT_GE(voiceStart, 0.0);
    ASSERT_GE(ducked, voiceStart);
    EXPECT_LE(ducked - voiceStart, 0.125 + 1e-6);
    ASSERT_GE(rainStart, 0.0);
    EXPECT_GT(rainLastPlaying - rainStart, 1.5);
    EXPECT_LE(rainLastPlaying, rainStop + 0.35);
    EXPECT_EQ(log.count(200, "シーンジャンプ <ending>"), 1);
    EXPECT_TRUE(log.startingWith("ジャンプ先ノードが").empty());
    player.finalize();
  }
  // Resuming from the values saved at line 19: the scene is set up again and the script replayed up
  // to that message without waiting, then it plays on to the end.
  ASSERT_EQ(saved.systemValues["__script_pos__"], "19");
  log.lines.clear();
  {
    AdvPlayer player;
    player.initialize();
    player.setMessageListener(window);
    std::vector<int32_t> raised;
    for (auto& [id, handler] : player.scriptEngine->commands) {
      if (!handler) continue;
      handler = [&raised, id = id, real = handler](ScenarioCommand* node, void* record) {
        raised.push_back(id);
        real(node, record);
      };
    }
    player.setSaveData(saved);
    bool ended = false;
    bool replayedToLine = false;
    bool voiced = false;  // the replayed voiced message plays no voice
    for (int frame = 0; frame < 3000 && !ended; ++frame) {
      ended = step(player);
      ScenarioCommand* position = player.scriptEngine->getPositionNode();
      replayedToLine = replayedToLine || (position && position->line == 19);
      voiced = voiced || player.voiceSounds.count("v001") != 0;
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(replayedToLine);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), adv_id::kCommandMessageReplay), 2);  // lines 13 and 14
    EXPECT_FALSE(voiced);
    EXPECT_EQ(log.count(200, "PlayBgm: <bgm01>"), 1);
    EXPECT_EQ(player.scriptEngine->getInt("count", 0), 2);
    EXPECT_EQ(player.scriptEngine->getVariable("__var__"), "1");
    player.finalize();
  }
  setAdvClock(nullptr);
}

}  // namespace
}  // namespace brisk::game
