// The demo scenario end to end through the player's frames: a windowless instance, the player with
// its stand-ins, a recording message window, the reader's input wherever the script waits for it and
// the second choice taken.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adv_player_test_support.h"
#include "player/adv_player.h"
#include "player/adv_player_clock.h"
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

TEST(AdvPlayerDemoRun, TheDemoPlaysToItsEndWithTheSecondChoice) {
  TempDataRoot data;
  data.installSystemShaders();
  data.installBuiltinImages();
  const testing::fs::path demo = testing::fs::path(QEL_SOURCE_ROOT) / "game/tests/data/demo";
  testing::fs::copy(demo, data.root / "data_spec/adv/demo", testing::fs::copy_options::recursive);
  AdvSteppingClock clock;
  setAdvClock(&clock);
  EngineInstance engine(data);
  AdvLogCapture log;
  auto window = std::make_shared<RecordingWindow>();
  {
    AdvPlayer player;
    player.initialize();
    player.setMessageListener(window);
    ASSERT_TRUE(player.loadScriptRelative("demo/scr/demo01.xml", true));
    bool ended = false;
    bool pageContinued = false;
    int frame = 0;
    for (; frame < 3000 && !ended; ++frame) {
      clock.step(kAdvTicksPerSecond / 60);
      // The window reveals the text at the player's speed and reports it complete.
      if (player.messageState == 2 && !player.messageReady) {
        size_t characters = 0;
        for (const AdvMessageLine& line : player.getMessageLines()) characters += line.text.size();
        const double shown = double(clock.now - player.messageStateTicks) / kAdvTicksPerSecond * player.getTextSpeed();
        if (shown >= double(characters)) player.finishMessage();
      }
      if (player.isWaitingForReader() || player.isBranchChosen()) player.checkInputAllowed();
      if (player.isBranchChosen()) player.setSelectedBranch(1);
      ended = player.update(1.0f / 60.0f);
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
    EXPECT_EQ(log.count(200, "シーンジャンプ <ending>"), 1);
    EXPECT_TRUE(log.startingWith("ジャンプ先ノードが").empty());
    player.finalize();
  }
  setAdvClock(nullptr);
}

}  // namespace
}  // namespace brisk::game
