// The message window's own step over a real player: the fades, the actions its buttons and taps
// record, the backlog holding the scenario, and the text going to the set of the screen's orientation.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/scene/message/tests/adv_message_fixture.h"
#include "game/menus/gamescreenfactory.h"

namespace brisk::game {
namespace {

using mk::gui::GuiNode;
using testing::MessageWindowFixture;
using nutmeg::NmQID;

// Most tests follow one path: page() puts text into the player, framesToSettle() runs the window
// past its fade, buttonEvent() or nodeEvent() records an input, and a later update() carries it
// out. Window and player are shared state, so checks made between the input and the update see the
// old values. The expected fades depend on the seconds passed to update(), not on real time.
constexpr float kMessageScreenFrame = 0.01f;

class AdvMessageScreen : public ::testing::Test, public MessageWindowFixture {
protected:
  void SetUp() override {
    // MessageLayoutBuilder makes no backlog, control or scene nodes, so they are created here and
    // put into the window's lists by hand.
    window->bindLayout(roots);
    for (int i = 0; i < 2; ++i) window->backlogPanels.push_back(node("root_backlog"));
    window->controlRoots.push_back(node("root_control"));
    window->sceneRoots.push_back(node("root_scenes"));
    window->hideBacklog();
    window->resetFade();
  }
  // Makes a fresh node under the top node on every call, even for a name already used. The tests
  // use the name to choose which button or tap an event stands for.
  GuiNode* node(const char* name) {
    auto* n = new GuiNode(layer.get(), top.get());
    top->addChild(n);
    n->setName(NmQID(name));
    return n;
  }
  // A page of the player shown whole.
  void page(const std::string& text) {
    // A total time of 0 shows the text at once, so no test here has to wait for a character
    // reveal.
    player->messageTotalTime = 0;
    player->messageWindowVisible = true;
    window->presenter->begin(player.get());
    player->messageLines = {segment(text)};
    window->presenter->setWait(true);
  }
  // Frames until the fade settles (at most 100).
  int framesToSettle() {
    int n = 0;
    // The update comes before the check because settled may still be true from an earlier fade;
    // testing it first could return without running a frame.
    do {
      window->update(player.get(), kMessageScreenFrame);
      ++n;
    } while (!window->settled && n < 100);
    return n;
  }

  bool update() { return window->update(player.get(), kMessageScreenFrame); }
};

TEST_F(AdvMessageScreen, FadesInOverFiftyMillisecondsAndOutOverAHundredAtHalfSpeedWhenSkipping) {
  page("今日は晴れだ");
  // The new page fades out (at once, from 0); the settled fade out turns into a fade in.
  update();
  EXPECT_EQ(window->fadeDirection, 0);
  update();
  EXPECT_EQ(window->fadeDirection, 1);
  struct Step {
    float seconds;
    float alpha;
    bool settled;
  };
  const auto run = [&](const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      // Alpha moves by seconds times speed: 0.025 s giving 0.5 means 20 per second in, and 0.05 s
      // giving 0.5 means 10 per second out.
      window->update(player.get(), step.seconds);
      EXPECT_FLOAT_EQ(window->alpha, step.alpha);
      EXPECT_EQ(window->settled, step.settled);
      EXPECT_FLOAT_EQ(window->layoutSets[1].singleRoot->getAlpha(), step.alpha);
    }
  };
  {
    SCOPED_TRACE("in");
    run({{0.025f, 0.5f, false}, {0.025f, 1.0f, true}});
  }
  player->messageLines.clear();
  player->messageWindowVisible = false;
  {
    SCOPED_TRACE("out");
    run({{0.05f, 0.5f, false}, {0.05f, 0.0f, true}});
  }
  // Once settled while skipping, the fades run at half speed.
  player->setSkipMode(true);
  update();
  EXPECT_FLOAT_EQ(window->fadeSpeed, 5.0f);
  // The fade out has already reached 0, so alpha is put back to 1 to measure it again: at speed 5,
  // 0.1 s takes off 0.5.
  window->alpha = 1.0f;
  {
    SCOPED_TRACE("out while skipping");
    run({{0.1f, 0.5f, false}, {0.1f, 0.0f, true}});
  }
}

TEST_F(AdvMessageScreen, ButtonsAndTapsRecordActionsThatTheNextUpdateRuns) {
  page("今日は");
  framesToSettle();
  struct Row {
    const char* name;
    std::function<bool()> before, after;
  };
  const Row table[] = {
      {"autoplay", [&] { return !player->isAutoMode(); }, [&] { return player->isAutoMode(); }},
      {"skip", [&] { return !player->isSkipMode(); }, [&] { return player->isSkipMode(); }},
      {"readskip", [&] { return !player->isReadSkipMode(); }, [&] { return player->isReadSkipMode(); }},
      {"backlog_op", [&] { return !window->isBacklogShown(); }, [&] { return window->isBacklogShown(); }},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    // Hiding the window again for each row shows that every one of these buttons also brings it
    // back.
    window->setHiddenByUser(true);
    EXPECT_TRUE(row.before());
    window->buttonEvent(node(row.name), NmQID());
    EXPECT_TRUE(row.before()) << "nothing runs before the update";
    update();
    EXPECT_TRUE(row.after());
    EXPECT_FALSE(window->isHiddenByUser());
    EXPECT_EQ(window->pendingAction, kAdvActionNone);
  }
  // The table's last row leaves the backlog open, which would hold the scenario for the steps
  // below.
  window->hideBacklog();

  // The scene skip: the player's sounds stop and its next update ends the scene.
  window->buttonEvent(node("sceneskip"), NmQID());
  EXPECT_FALSE(player->stopRequested);
  update();
  EXPECT_TRUE(player->stopRequested);
  EXPECT_TRUE(player->update(1.0f / 60.0f));
  EXPECT_FALSE(player->stopRequested);

  // A branch button: its index within its set.
  window->buttonEvent(window->layoutSets[0].branches[2], NmQID());
  EXPECT_EQ(window->pendingChoice, 2);
  update();
  EXPECT_EQ(player->selectedBranch, 2);

  // The back key leaves the request "next".
  window->buttonEvent(node("other"), NmQID("ravov_back"));
  EXPECT_EQ(window->pendingRequest, NmQID("next"));
  EXPECT_EQ(window->pendingAction, kAdvActionNone);
}

TEST_F(AdvMessageScreen, ATapWhileHiddenOnlyShowsTheWindow) {
  page("今日は");
  framesToSettle();
  window->setHiddenByUser(true);
  window->nodeEvent(node("msgprog"));
  update();
  EXPECT_FALSE(window->isHiddenByUser());
  EXPECT_FALSE(player->inputRaw);
  // Guards the check below: the second tap can only reach the player while it accepts input.
  ASSERT_TRUE(player->isInputAllowed());
  window->nodeEvent(node("msgprog"));
  update();
  EXPECT_TRUE(player->inputRaw);
}

// There is one pending action, so the skip replaces the autoplay instead of queueing behind it.
TEST_F(AdvMessageScreen, OfTwoInputsBeforeAnUpdateTheLastRuns) {
  page("今日は");
  window->buttonEvent(node("autoplay"), NmQID());
  window->buttonEvent(node("skip"), NmQID());
  update();
  EXPECT_FALSE(player->isAutoMode());
  EXPECT_TRUE(player->isSkipMode());
}

TEST_F(AdvMessageScreen, TheOpenBacklogHoldsTheScenarioAndHidesMarksAndChoices) {
  page("今日は");
  player->addBranchRecord("はい", "a");
  player->branchChosen = true;  // waiting at the branch
  framesToSettle();
  ASSERT_TRUE(window->layoutSets[1].branchRoot->isVisible());
  window->buttonEvent(node("backlog_op"), NmQID());
  EXPECT_FALSE(update());
  // Further frames show that the hold lasts and give the fade out time to lower alpha.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(update());
  for (const AdvMessageLayoutSet& set : window->layoutSets) {
    EXPECT_FALSE(set.branchRoot->isVisible());
    EXPECT_FALSE(set.nextPage->isVisible());
    EXPECT_FALSE(set.keyWait->isVisible());
  }
  EXPECT_FALSE(window->controlRoots[0]->isVisible());
  EXPECT_EQ(window->fadeDirection, 0);
  EXPECT_LT(window->alpha, 1.0f);

  window->nodeEvent(node("backlog_cl"));
  // This update only carries out the close; the scenario is expected to run again from the next
  // one.
  update();
  EXPECT_TRUE(update());
  EXPECT_TRUE(window->layoutSets[1].branchRoot->isVisible());
}

TEST_F(AdvMessageScreen, OnlyTheSetOfTheScreensOrientationGetsText) {
  page("今日は");
  framesToSettle();
  ASSERT_EQ(window->isLandscape(), 1);
  EXPECT_EQ(textOf(window->layoutSets[1].singleLines[0]), "今日は");
  EXPECT_EQ(textOf(window->layoutSets[0].singleLines[0]), "");
  EXPECT_TRUE(window->layoutSets[1].root->isVisible());
  EXPECT_FALSE(window->sceneRoots[0]->isVisible());
}

TEST_F(AdvMessageScreen, TheScreenFactoryMakesTheWindowForItsLayout) {
  std::unique_ptr<UiScreen> screen(gameScreenFactory()(NmQID("adv_msg_wnd"), nullptr));
  auto* made = dynamic_cast<AdvMessageWindow*>(screen.get());
  ASSERT_NE(made, nullptr);
  // 29 is 1 + 4 + 8 + 16, so bits 0, 2, 3 and 4 must be set and bit 1 clear.
  EXPECT_EQ(made->featureMask(), 29u);
}

}  // namespace
}  // namespace brisk::game
