// The message window drawn for real: the screen "adv_msg_wnd" of the game's generated layout, opened
// through the screen manager on the real GUI, fed by a real adventure player stepping a short script
// (a speaker, ruby, a key-wait stop, three choices), drawn on the software GPU and compared with its
// reference pictures (QEL_UPDATE_GOLDEN=1 writes them): the page at reveal 5 with its ruby, the key-wait
// mark, the full page with the next-page mark, the three choices and the backlog.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"
#include "game/tests/menus_gui_fixture.h"
#include "game/tests/views_layout_root.h"

namespace brisk::game {
namespace {

using nutmeg::NmDwApi;

constexpr uint16_t kWidth = 1280, kHeight = 720;
constexpr float kFrame = 0.05f;
constexpr char kScript[] =
    "<node>"
    "<message speaker=\"ミオ\" text=\"漢字を読むのは楽しい。\\kそれから、次のページへ進もう。\" ruby=\"漢字:かんじ\"/>"
    "<branch_item text=\"北へ行く\" select_id=\"north\"/>"
    "<branch_item text=\"南へ行く\" select_id=\"south\"/>"
    "<branch_item text=\"ここに残る\" select_id=\"stay\"/>"
    "<branch_exec/>"
    "</node>";

class AdvMessageFrames : public ScreensOnGui {
protected:
  void SetUp() override {
    start(root.path());
    window = dynamic_cast<AdvMessageWindow*>(screens->openScreen("adv_msg_wnd", true));
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 20 && !window->isReady(); ++i) step(kFrame);
    ASSERT_TRUE(window->isReady());
    window->setClock([] { return int64_t(0); });
    window->layout();
    // The fader starts over everything; the screen is shown at once.
    screens->fadeIn(0.0f, 0, 0, 0);
    setAdvClock(&clock);
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.registerHandlers();
    // A fresh page: the box takes its bottom placement.
    player.setMessageListener(window->presenter);
    player.resetMessageState();
    player.messageSpeedMs = 50;  // 20 characters a second: one a frame
    script = player.scriptEngine->loadScript("game/scr/frames.xml", kScript);
    ASSERT_NE(script, nullptr);
    player.scriptEngine->setCurrentChecked(script->getFirstChild());
  }
  void TearDown() override {
    setAdvClock(nullptr);
    ScreensOnGui::TearDown();
  }

  // One frame: the player's message and script step (a click when `input`), the window's update,
  // the GUI's.
  void frame(bool input = false) {
    clock.step(kAdvTicksPerSecond / 20);
    player.inputEdge = input;
    player.advanceGuard = false;
    if (player.currentMessage && !player.messageReady) player.stepMessage(player.currentMessage);
    player.scriptEngine->step(kFrame);
    player.countMessageFrame();
    window->update(&player, kFrame);
    step(kFrame);
  }
  template <typename Done>
  void runUntil(Done done, const char* what) {
    for (int i = 0; i < 200 && !done(); ++i) frame();
    ASSERT_TRUE(done()) << what;
  }
  // The frame the program would show: the GUI's draw and present over a dark clear colour.
  void expectFrame(const char* name) {
    NmDwApi::setAttachment(nullptr);
    NmDwApi::clear(0xFF403020u);
    system->draw(0, nullptr);
    system->present();
    NmDwApi::setScissor(false, 0, 0, 0, 0);
    const std::vector<uint8_t> rgba = drawing.frame();
    nutmeg::testing::expectMatchesReference(rgba, kWidth, kHeight,
                                            std::string(QEL_SOURCE_ROOT + "/game/scene/message/tests/data/") + name + ".png");
  }

  testing::GameLayoutRoot root;
  nutmeg::testing::RealDrawLayer drawing{kWidth, kHeight};
  AdvSteppingClock clock;
  AdvPlayer player;
  std::shared_ptr<ScenarioCommand> script;
  AdvMessageWindow* window = nullptr;
};

TEST_F(AdvMessageFrames, ThePageTheMarksTheChoicesAndTheBacklog) {
  AdvMessageLayoutSet& set = window->layoutSets[1];
  runUntil([&] { return window->presenter->revealed == 5 && window->settled; }, "reveal 5");
  EXPECT_EQ(set.singleRubyTexts[0], "かんじ");
  EXPECT_EQ(set.singleSpeakerText, "ミオ");
  expectFrame("msgwnd_reveal5");

  runUntil([&] { return window->presenter->isAtKeyWait() && set.keyWait->isVisible(); }, "the key-wait stop");
  EXPECT_EQ(window->presenter->revealed, 11);
  EXPECT_FALSE(set.nextPage->isVisible());
  expectFrame("msgwnd_keywait");

  frame(true);  // the click leaves the stop
  runUntil([&] { return player.messageReady && set.nextPage->isVisible(); }, "the full page");
  EXPECT_FALSE(set.keyWait->isVisible());
  expectFrame("msgwnd_nextpage");

  frame(true);  // the click leaves the page: the choices come
  runUntil([&] { return set.branchRoot->isVisible(); }, "the choices");
  ASSERT_EQ(player.getBranchRecords().size(), 3u);
  EXPECT_TRUE(set.branches[2]->isVisible());
  EXPECT_FALSE(set.branches[3]->isVisible());
  expectFrame("msgwnd_choices");

  window->pendingAction = kAdvActionBacklogOpen;
  EXPECT_FALSE(window->update(&player, kFrame));
  step(kFrame);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(window->update(&player, kFrame));
    step(kFrame);
  }
  EXPECT_TRUE(window->isBacklogShown());
  EXPECT_FALSE(set.branchRoot->isVisible());
  expectFrame("msgwnd_backlog");
}

}  // namespace
}  // namespace brisk::game
