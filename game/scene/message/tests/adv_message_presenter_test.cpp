// The reveal and the presenter: characters by the message speed on the script clock, inline waits,
// key-wait stops, skip, several speakers, the page test and the box's slide tweens; and the
// presenter as the message listener of a real player running a script.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/scene/message/tests/adv_message_fixture.h"
#include "game/player/adv_player_clock.h"
#include "game/script/message_commands.h"

namespace brisk::game {
namespace {

using mk::gui::GuiNode;
using testing::MessageWindowFixture;

class AdvMessageReveal : public ::testing::Test, public MessageWindowFixture {
protected:
  void SetUp() override {
    window->bindLayout(roots);
    presenter = window->presenter.get();
  }
  // A page of the segments shown at `speed` characters a second, begun at script time 0.
  void page(std::vector<AdvMessageSegment> segments, int32_t speed = 20) {
    player->messageTotalTime = -1;
    player->messageSpeedMs = 1000 / speed;
    player->scriptEngine->scriptTime = 0.0f;
    player->messageReady = false;
    presenter->begin(player.get());
    player->messageLines = std::move(segments);
    presenter->setWait(true);
    window->syncDocument(player.get());
  }
  // One frame of the script clock, then the reveal step.
  void frame(float seconds) {
    player->scriptEngine->scriptTime += seconds;
    window->advanceReveal(player.get());
  }
  void TearDown() override { setAdvClock(nullptr); }

  // A real player running the script `xml` from its first command with the presenter as its message
  // listener, 20 characters a second, on the stepping clock.
  std::shared_ptr<ScenarioCommand> playScript(const char* xml) {
    setAdvClock(&clock);
    player->registerHandlers();
    player->setMessageListener(window->presenter);
    player->messageSpeedMs = 50;
    std::shared_ptr<ScenarioCommand> root = player->scriptEngine->loadScript("game/scr/test.xml", xml);
    if (root) player->scriptEngine->setCurrentChecked(root->getFirstChild());
    return root;
  }
  // A tenth of a second of that play, `input` the reader's click: the clock, the playback state from
  // the mode flags, the message step, the engine step and the text's placement.
  void playStep(bool input) {
    clock.step(kAdvTicksPerSecond / 10);
    player->updatePlaybackState();
    player->inputEdge = input;
    player->advanceGuard = false;
    if (player->currentMessage && !player->messageReady) player->stepMessage(player->currentMessage);
    player->scriptEngine->step(0.1f);
    player->countMessageFrame();
    window->placeText(player.get());
  }

  AdvMessagePresenter* presenter = nullptr;
  AdvSteppingClock clock;
};

TEST_F(AdvMessageReveal, TwentyCharactersASecondShowTheFirstInTheFourthFrame) {
  page({segment("あいうえおかきくけこ")});
  for (int i = 1; i <= 3; ++i) {
    frame(0.016f);
    EXPECT_EQ(presenter->revealed, 0) << "frame " << i;
  }
  frame(0.016f);
  EXPECT_EQ(presenter->revealed, 1);
  EXPECT_NEAR(presenter->carry, 0.014f, 1e-5f);
  EXPECT_FALSE(player->messageReady);
}

TEST_F(AdvMessageReveal, AnInlineWaitCostsItsCharacterTheWaitSeconds) {
  player->waitMarkSeconds = 0.3f;
  const struct {
    const char* text;
    int32_t afterSecond, afterThird;
  } rows[] = {{"あい\\wう", 2, 3}, {"あいう", 3, 3}};
  for (const auto& row : rows) {
    page({segment(row.text)});
    frame(0.101f);
    EXPECT_EQ(presenter->revealed, 2) << row.text;
    frame(0.2f);  // 0.201 s: う costs 0.05 s, 0.35 s behind the wait
    EXPECT_EQ(presenter->revealed, row.afterSecond) << row.text;
    frame(0.2f);
    EXPECT_EQ(presenter->revealed, row.afterThird) << row.text;
  }
  EXPECT_TRUE(player->messageReady);  // the last page reached its end
}

TEST_F(AdvMessageReveal, AKeyWaitStopsTheRevealOnceAndHoldsThePage) {
  // Frames of 0.105 s show two characters each.
  page({segment("あいうえおかきくけこ\\kさしすせそ")});
  for (int i = 0; i < 5; ++i) frame(0.105f);
  EXPECT_EQ(presenter->revealed, 10);
  EXPECT_FALSE(presenter->isAtKeyWait());  // the stop is taken once the reveal passes it
  frame(0.105f);
  EXPECT_EQ(presenter->revealed, 10);
  EXPECT_TRUE(presenter->isAtKeyWait());
  EXPECT_TRUE(presenter->isHoldingInput(nullptr));
  EXPECT_EQ(presenter->keyWaitPosition, 10);
  EXPECT_FALSE(presenter->isPageDone(player.get()));
  frame(1.0f);
  EXPECT_EQ(presenter->revealed, 10);  // standing at the stop

  presenter->advance(player.get());  // leaves the stop without revealing the rest
  EXPECT_FALSE(presenter->isAtKeyWait());
  EXPECT_EQ(presenter->keyWaitPosition, -1);
  EXPECT_EQ(presenter->revealed, 10);
  EXPECT_TRUE(presenter->isPageDone(player.get()));
  for (int i = 0; i < 3; ++i) frame(0.105f);
  EXPECT_EQ(presenter->revealed, 15);
  EXPECT_FALSE(presenter->isAtKeyWait());
  EXPECT_TRUE(player->messageReady);

  // A click during the reveal shows everything at once.
  page({segment("あいうえおかきくけこ")});
  frame(0.1f);
  presenter->onAdvance(player.get());
  EXPECT_EQ(presenter->revealed, 10);
  EXPECT_EQ(presenter->carry, 0.0f);
}

// Showing a page whole (a restored or replayed one) passes every key-wait stop of it: the reveal does
// not go back to a stop, the page counts as done. From the start, at a stop, and with the player's
// lines not yet in the window's document.
TEST_F(AdvMessageReveal, ShowAllShowsThePageWholeWithEveryStopPassed) {
  const struct {
    const char* name;
    int framesBefore;  // of 0.105 s (two characters each)
    bool synced;
  } rows[] = {{"from the start", 0, true}, {"at the first stop", 3, true}, {"lines not in the document yet", 0, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    page({segment("あいうえ\\kおかき\\kくけこ")});
    for (int i = 0; i < row.framesBefore; ++i) frame(0.105f);
    EXPECT_EQ(presenter->isAtKeyWait(), row.framesBefore > 0);
    if (!row.synced) player->messageLines = {segment("さしす\\kせそ")};
    presenter->replayShown(player.get());
    presenter->replayDone();
    const int32_t total = row.synced ? 10 : 5;
    EXPECT_EQ(window->document->totalChars, total);
    EXPECT_EQ(presenter->revealed, total);
    EXPECT_FALSE(presenter->isAtKeyWait());
    EXPECT_EQ(presenter->keyWaitPosition, -1);
    for (int i = 0; i < 5; ++i) frame(0.105f);
    EXPECT_EQ(presenter->revealed, total);
    EXPECT_FALSE(presenter->isAtKeyWait());
    EXPECT_TRUE(presenter->isPageDone(player.get()));
    EXPECT_TRUE(player->messageReady);
  }
}

TEST_F(AdvMessageReveal, SkipTwoSpeakersAndNoSpeedShowEverythingAtOnce) {
  const struct {
    const char* name;
    std::vector<AdvMessageSegment> segments;
    int32_t playback;
    int32_t speed;
  } rows[] = {
      {"skip, stops included", {segment("あいう\\kえお")}, kAdvPlaybackSkip, 20},
      {"read skip", {segment("あいう\\kえお")}, kAdvPlaybackReadSkip, 20},
      {"two speakers", {segment("あいう", "A", false), segment("えお", "B")}, kAdvPlaybackNormal, 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    player->playbackState = row.playback;
    player->messageReady = false;
    page(row.segments, row.speed);
    frame(0.016f);
    EXPECT_EQ(presenter->revealed, AdvMessagePresenter::kAll);
    EXPECT_FALSE(presenter->isAtKeyWait());
    EXPECT_TRUE(player->messageReady);
    EXPECT_TRUE(presenter->isPageDone(player.get()));
  }
  player->playbackState = kAdvPlaybackNormal;
  // Speed 0 (a total time of 0) shows the text at once too.
  page({segment("あいう")});
  player->messageTotalTime = 0;
  frame(0.016f);
  EXPECT_EQ(presenter->revealed, AdvMessagePresenter::kAll);
}

TEST_F(AdvMessageReveal, WithoutItsWindowThePresenterCountsEveryPageDone) {
  page({segment("あい\\kう")});
  for (int i = 0; i < 3; ++i) frame(0.1f);
  ASSERT_TRUE(presenter->isAtKeyWait());
  EXPECT_FALSE(presenter->isPageDone(player.get()));
  std::shared_ptr<AdvMessagePresenter> kept = window->presenter;  // the player's reference
  window.reset();
  EXPECT_EQ(kept->window(), nullptr);
  EXPECT_TRUE(kept->isPageDone(player.get()));
  kept->showAll(player.get());  // nothing to reveal into: no effect, no crash
  kept->begin(player.get());
  EXPECT_FALSE(kept->isAtKeyWait());
}

TEST_F(AdvMessageReveal, TheSlideEasesToANewTargetAndSnapsOnARotation) {
  // A page placed in landscape: its first target is taken at once.
  page({segment("あいう", "", false)});
  presenter->setWait(false);
  window->pageWaited = false;
  window->settled = true;
  window->fadeDirection = 1;
  window->placeText(player.get());
  AdvSlideTween& tween = presenter->tweens[1];
  const float first = tween.value;
  EXPECT_EQ(tween.target, first);

  // Text added to the same page on a new line: the box slides up over 0.5 s.
  player->pageStart = false;
  player->messageLines.push_back(segment("\\nえお", "", false));
  window->placeText(player.get());
  EXPECT_LT(tween.target, first);
  EXPECT_EQ(tween.value, first);
  window->stepTweens(0.25f);
  EXPECT_NEAR(tween.value, first + (tween.target - first) * 0.75f, 1e-3f);

  // A second addition mid-slide starts from the old target, then a rotation snaps both tweens.
  player->messageLines.push_back(segment("\\nかき", "", false));
  window->placeText(player.get());
  const float target = tween.target;
  EXPECT_NE(tween.value, target);
  manager->setScreenRect(720, 1280, 0, 0);
  window->placeText(player.get());
  EXPECT_EQ(window->document->orientation, 0);
  EXPECT_EQ(presenter->tweens[0].value, presenter->tweens[0].target);
  manager->setScreenRect(1280, 720, 0, 0);
  window->placeText(player.get());
  EXPECT_EQ(tween.value, tween.target);
  EXPECT_EQ(tween.target, target);
}

TEST_F(AdvMessageReveal, BeginSwitchesTheLandscapeBoxPlacementOnlyWithTwoSets) {
  const auto shown = [](GuiNode* root, int index) {
    GuiNode* c = root->firstChild();
    for (int i = 1; i < index; ++i) c = c->nextSibling();
    return c->isVisible();
  };
  player->messageLayout = 785;
  presenter->begin(player.get());
  EXPECT_FALSE(shown(roots[1], 1));
  EXPECT_TRUE(shown(roots[1], 2));
  EXPECT_EQ(window->layoutSets[1].fullWindowPosition[1], testing::MessageLayout::kFullY);
  player->messageLayout = 0;
  presenter->begin(player.get());
  EXPECT_TRUE(shown(roots[1], 1));
  EXPECT_FALSE(shown(roots[1], 2));
  EXPECT_EQ(window->layoutSets[1].fullWindowPosition[1], testing::MessageLayout::kFullTopY);
  EXPECT_EQ(presenter->layoutMode, 0);
  EXPECT_TRUE(std::isnan(presenter->tweens[0].target));

  // One set: the portrait one is never switched, and nothing reaches past the sets.
  window->bindLayout({roots[0]});
  window->presenter->begin(player.get());
  EXPECT_TRUE(shown(roots[0], 1));
  EXPECT_TRUE(shown(roots[0], 2));
}

// A real player steps a short script with the presenter as its message listener.
TEST_F(AdvMessageReveal, ThePresenterListensToARealPlayer) {
  std::shared_ptr<ScenarioCommand> root =
      playScript("<node><message text=\"あいうえお\\kかきく\"/><message text=\"次のページ\"/></node>");
  ASSERT_NE(root, nullptr);
  const auto step = [&](bool input) { playStep(input); };
  for (int i = 0; i < 20 && !window->presenter->isAtKeyWait(); ++i) step(false);
  ASSERT_EQ(player->getMessageLines().size(), 1u);
  ASSERT_TRUE(window->presenter->isAtKeyWait());
  EXPECT_EQ(window->presenter->revealed, 5);
  EXPECT_FALSE(player->messageReady);
  EXPECT_TRUE(player->isWaitingForReader());
  // While the reader waits at the stop, its message is the position of play that a save records.
  ScenarioCommand* first = root->getFirstChild();
  EXPECT_EQ(player->scriptEngine->positionAnchor, first);
  AdvScriptEngine& engine = *player->scriptEngine;
  ScenarioCommand* was = engine.getCurrent();
  engine.setCurrent(first->next());
  EXPECT_EQ(player->getScriptValues().systemValues["__script_pos__"], std::to_string(first->line));
  engine.setCurrent(was);
  step(true);  // the click leaves the stop
  EXPECT_FALSE(window->presenter->isAtKeyWait());
  EXPECT_EQ(player->scriptEngine->positionAnchor, nullptr);
  for (int i = 0; i < 20 && !player->messageReady; ++i) step(false);
  EXPECT_EQ(window->presenter->revealed, 8);
  EXPECT_TRUE(player->messageReady);
  step(true);  // the next page begins the presenter again
  for (int i = 0; i < 2; ++i) step(false);
  ASSERT_EQ(player->getMessageLines().size(), 1u);
  EXPECT_EQ(player->getMessageLines()[0].text, "次のページ");
  EXPECT_EQ(window->document->totalChars, 5);
  EXPECT_GT(window->presenter->revealed, 0);
}

// Auto play keeps the rule of the key-wait stop: the reveal stands at a "\k" until a click, however
// long it waits (only skip passes it); after the click the page ends by itself, and a page without a
// stop is advanced once the advance is due: after the base wait and the per-character wait of its
// first line, or the base wait alone when a voice started with it.
TEST_F(AdvMessageReveal, AutoPlayWaitsAtAKeyWaitStopUntilAClick) {
  player->autoWaitBase = 0.5f;
  player->autoWaitPerChar = 0.1f;
  player->setAutoMode(true);
  std::shared_ptr<ScenarioCommand> root =
      playScript("<node><message text=\"あいうえお\\kかきく\"/><message text=\"次のページ\"/>"
                 "<message text=\"声のある二十文字のページです、ここまでで二十\"/><message text=\"終\"/></node>");
  ASSERT_NE(root, nullptr);
  const auto step = [&](bool input) { playStep(input); };
  const auto pageText = [&] { return player->getMessageLines().empty() ? std::string() : player->getMessageLines()[0].text; };
  // Seconds from the step that finds the page's text whole until its lines go (the advance).
  const auto secondsToAdvance = [&](const std::string& text) {
    for (int i = 0; i < 100 && !(pageText() == text && player->messageReady); ++i) step(false);
    EXPECT_EQ(pageText(), text);
    int steps = 0;
    while (steps < 100 && pageText() == text) {
      step(false);
      ++steps;
    }
    return steps / 10.0;
  };
  for (int i = 0; i < 20 && !window->presenter->isAtKeyWait(); ++i) step(false);
  ASSERT_EQ(player->playbackState, kAdvPlaybackAuto);
  ASSERT_TRUE(window->presenter->isAtKeyWait());
  for (int i = 0; i < 200; ++i) step(false);  // 20 s
  EXPECT_TRUE(window->presenter->isAtKeyWait()) << "auto play passed the stop";
  EXPECT_EQ(window->presenter->revealed, 5);
  EXPECT_EQ(player->currentMessage, root->getFirstChild());
  EXPECT_EQ(pageText(), "あいうえお\\kかきく");

  step(true);  // the click at the stop
  EXPECT_FALSE(window->presenter->isAtKeyWait());
  // The rest shows and the page goes by itself.
  EXPECT_GT(secondsToAdvance("あいうえお\\kかきく"), 0.0);
  // Five characters: due after 0.5 + 5 x 0.1 s, in the first step past it.
  EXPECT_NEAR(secondsToAdvance("次のページ"), 1.1, 0.15);
  // Twenty characters with a voice: due after the base wait alone.
  for (int i = 0; i < 20 && pageText() != "声のある二十文字のページです、ここまでで二十"; ++i) step(false);
  player->voiceStartedWithMessage = true;
  EXPECT_NEAR(secondsToAdvance("声のある二十文字のページです、ここまでで二十"), 0.6, 0.15);
  for (int i = 0; i < 20 && pageText().empty(); ++i) step(false);
  EXPECT_EQ(pageText(), "終");
}

}  // namespace
}  // namespace brisk::game
