#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/menu/guitransition.h"
#include "gui/tests/menu_fixture.h"
#include "gui/tests/nmlog_capture.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::MenuFixture;

// One frame of a scenario: the hooks heard during the frame and the values of watched layers after it.
struct Frame {
  std::vector<std::string> calls;
  std::vector<float> values;
};

class GuiTransitionTest : public MenuFixture {
protected:
  // What a value of the watched menu's current layer reads.
  enum class Watch { Alpha, X, Y };
  struct Watched {
    GuiMenu* menu;
    Watch what;
  };

  float read(const Watched& watched) const {
    const GuiLayer* layer = watched.menu->currentLayer();
    switch (watched.what) {
      case Watch::Alpha: return layer->alpha;
      case Watch::X: return layer->slideOffset[0];
      case Watch::Y: return layer->slideOffset[1];
    }
    return 0.0f;
  }
  // Runs one manager update per expected frame, each of `seconds`, and compares hooks and values.
  void expectFrames(float seconds, const std::vector<Watched>& watched, const std::vector<Frame>& frames) {
    behavior.take();
    for (size_t i = 0; i < frames.size(); ++i) {
      manager->update(seconds);
      EXPECT_EQ(behavior.take(), frames[i].calls) << "frame " << i + 1;
      for (size_t v = 0; v < watched.size() && v < frames[i].values.size(); ++v)
        EXPECT_NEAR(read(watched[v]), frames[i].values[v], 1e-4f) << "frame " << i + 1 << ", value " << v;
    }
  }
  // A menu opened at once, and in the active list.
  GuiMenu* openNow(const std::string& name) {
    addMenu(name);
    GuiMenu* menu = load(name);
    EXPECT_TRUE(transitions()->pushMenu(menu->getId(), 0, 0.0f));
    manager->update(0.0);
    behavior.take();
    return menu;
  }
};

// Time 0 carries the request out inside the call: nothing is queued.
TEST_F(GuiTransitionTest, TimeZeroOpensAndReplacesWithinTheCall) {
  addMenu("a");
  addMenu("b");
  GuiMenu* a = load("a");
  GuiMenu* b = load("b");
  EXPECT_TRUE(transitions()->pushMenu(NmQID("a"), kTransitionAlpha, 0.0f));
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"openStart a", "opened a"}));
  EXPECT_FALSE(transitions()->isBusy());
  EXPECT_TRUE(a->isOpened());
  EXPECT_TRUE(a->isShown());
  EXPECT_FLOAT_EQ(landscapeLayer(a)->alpha, 1.0f);
  EXPECT_EQ(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);
  manager->update(0.0);
  ASSERT_TRUE(manager->activeMenus().contains(a));
  EXPECT_FALSE(transitions()->pushMenu(NmQID("a"), 0, 0.0f));  // active already
  EXPECT_TRUE(behavior.take().empty());

  EXPECT_TRUE(transitions()->replaceWithTimeTrasition(NmQID("a"), NmQID("b"), kTransitionAlpha, 0.0f));
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"closeStart a", "closed a", "openStart b", "opened b"}));
  EXPECT_FALSE(transitions()->isBusy());
  EXPECT_TRUE(a->isClosed());
  EXPECT_FALSE(a->isShown());
  EXPECT_FLOAT_EQ(landscapeLayer(a)->alpha, 0.0f);
  EXPECT_NE(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);  // a close leaves it blocked
  EXPECT_TRUE(b->isOpened());
  manager->update(0.0);
  EXPECT_FALSE(manager->activeMenus().contains(a));
  EXPECT_TRUE(manager->activeMenus().contains(b));
}

// A push of a menu not loaded yet reads "<id>.xml"; one that cannot be read is refused.
TEST_F(GuiTransitionTest, PushLoadsAMenuByItsIdOrRefuses) {
  addMenu("late");
  EXPECT_TRUE(transitions()->pushMenu(NmQID("late"), 0, 0.2f));
  ASSERT_NE(manager->findMenu(NmQID("late")), nullptr);
  EXPECT_EQ(transitions()->queueCount(), 1);
  nutmeg::testing::captureLog();
  EXPECT_FALSE(transitions()->pushMenu(NmQID("absent"), 0, 0.2f));
  EXPECT_FALSE(transitions()->openMenu(NmQID("absent"), 0, 0.2f));
  EXPECT_FALSE(transitions()->popMenu(NmQID("absent"), 0, 0.2f));
  EXPECT_FALSE(transitions()->closeMenu(NmQID("absent"), 0, 0.2f));
  EXPECT_FALSE(transitions()->animateMenuIn(NmQID("absent"), 0, 0.2f));
  EXPECT_FALSE(transitions()->animateMenuOut(NmQID("absent"), 0, 0.2f));
  EXPECT_FALSE(transitions()->replaceWithTimeTrasition(NmQID("absent"), NmQID("none"), 0, 0.2f));
  EXPECT_EQ(transitions()->queueCount(), 1);
  EXPECT_EQ(transitions()->listCount(), 0);
}

// An opening of 0.5 s in frames of 0.2 s: the first frame starts at 0, then 0.4, 0.8 and 1.0 (clamped);
// the frame after announces opened and ends the transition. The layers are blocked meanwhile. (At the
// end of the first frame the manager activates the menu, which starts it at alpha 1; it is drawn only
// after its first update, by when the next frame has set 0.4.)
TEST_F(GuiTransitionTest, OpeningProgressPerFrame) {
  addMenu("a");
  GuiMenu* a = load("a");
  ASSERT_TRUE(transitions()->openMenu(NmQID("a"), kTransitionAlpha, 0.5f));
  EXPECT_EQ(transitions()->listCount(), 1);
  expectFrames(0.2f, {{a, Watch::Alpha}},
               {{{"openStart a"}, {1.0f}}, {{}, {0.4f}}, {{}, {0.8f}}, {{}, {1.0f}}, {{"opened a"}, {1.0f}}});
  EXPECT_FALSE(transitions()->isBusy());
  EXPECT_EQ(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);

  // Closing runs the progress back down.
  ASSERT_TRUE(transitions()->closeMenu(NmQID("a"), kTransitionAlpha, 0.5f));
  manager->update(0.2);
  EXPECT_NE(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);
  expectFrames(0.2f, {{a, Watch::Alpha}}, {{{}, {0.6f}}, {{}, {0.2f}}, {{}, {0.0f}}, {{"closed a"}, {0.0f}}});
  EXPECT_TRUE(a->isClosed());
}

// The slide effects at progress 0.5 put the layer sin(pi/4) of the way home: right about -0.293 w.
TEST_F(GuiTransitionTest, SlidesAtHalfProgress) {
  const float s = std::sin(0.7853982f);
  const struct {
    uint32_t flags;
    Watch axis;
    float expected;
  } rows[] = {{kTransitionSlideRight, Watch::X, -1280.0f + s * 1280.0f},
              {kTransitionSlideLeft, Watch::X, 1280.0f - s * 1280.0f},
              {kTransitionSlideUp, Watch::Y, -720.0f + s * 720.0f},
              {kTransitionSlideDown, Watch::Y, 720.0f - s * 720.0f}};
  addMenu("a");
  GuiMenu* a = load("a");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    ASSERT_TRUE(transitions()->animateMenuIn(NmQID("a"), row.flags, 1.0f));
    manager->update(0.0);
    EXPECT_NEAR(read({a, row.axis}), row.flags <= kTransitionSlideLeft ? (row.expected < 0 ? -1280.0f : 1280.0f)
                                                                       : (row.expected < 0 ? -720.0f : 720.0f),
                1e-3f);
    manager->update(0.5);
    EXPECT_NEAR(read({a, row.axis}), row.expected, 1e-3f);
    manager->update(0.6);
    manager->update(0.0);
    EXPECT_EQ(landscapeLayer(a)->slideOffset, (std::array<float, 2>{0.0f, 0.0f}));
  }
  EXPECT_NEAR(rows[0].expected / 1280.0f, -0.2929f, 1e-4f);
}

// "slide" alone makes no effect: the push still takes its time and calls its hooks, nothing moves.
TEST_F(GuiTransitionTest, SlideBitAloneMovesNothing) {
  addMenu("a");
  GuiMenu* a = load("a");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("a"), kTransitionSlide, 0.3f));
  expectFrames(0.2f, {{a, Watch::Alpha}, {a, Watch::X}},
               {{{"openStart a"}, {1.0f, 0.0f}}, {{}, {1.0f, 0.0f}}, {{}, {1.0f, 0.0f}}, {{"opened a"}, {1.0f, 0.0f}}});
  EXPECT_TRUE(transitions()->queue().empty());
}

// Effects are built in bit order: 0x05 gives the fade first, then the slide from the left.
TEST_F(GuiTransitionTest, EffectsFollowTheBitOrder) {
  addMenu("a");
  load("a");
  ASSERT_TRUE(transitions()->openMenu(NmQID("a"), kTransitionAlpha | kTransitionSlideRight | kTransitionSlideDown,
                                       0.2f));
  manager->update(0.0);
  const auto& effects = transitions()->parallel().front()->steps().front()->effects();
  ASSERT_EQ(effects.size(), 3u);
  EXPECT_NE(dynamic_cast<AlphaTransitionEffect*>(effects[0].get()), nullptr);
  ASSERT_NE(dynamic_cast<SlideTransitionEffect*>(effects[1].get()), nullptr);
  EXPECT_EQ(dynamic_cast<SlideTransitionEffect*>(effects[1].get())->direction(), 0);
  EXPECT_EQ(dynamic_cast<SlideTransitionEffect*>(effects[2].get())->direction(), 3);
}

// Two pushes run one after the other: the second starts on the frame after the first has finished.
// Two opens run together, and the one that finishes first goes first.
TEST_F(GuiTransitionTest, PushesQueueAndOpensRunTogether) {
  addMenu("a");
  addMenu("b");
  GuiMenu* a = load("a");
  GuiMenu* b = load("b");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("a"), kTransitionAlpha, 0.2f));
  ASSERT_TRUE(transitions()->pushMenu(NmQID("b"), kTransitionAlpha, 0.2f));
  EXPECT_EQ(transitions()->queueCount(), 2);
  expectFrames(0.25f, {{a, Watch::Alpha}},
               {{{"openStart a"}, {1.0f}}, {{}, {1.0f}}, {{"opened a"}, {1.0f}}, {{"openStart b"}, {1.0f}},
                {{}, {1.0f}}, {{"opened b"}, {1.0f}}});
  EXPECT_FALSE(transitions()->isBusy());

  ASSERT_TRUE(transitions()->closeMenu(NmQID("a"), kTransitionAlpha, 0.4f));
  ASSERT_TRUE(transitions()->closeMenu(NmQID("b"), kTransitionAlpha, 0.2f));
  expectFrames(0.25f, {{a, Watch::Alpha}, {b, Watch::Alpha}},
               {{{"closeStart a", "closeStart b"}, {1.0f, 1.0f}},
                {{}, {0.375f, 0.0f}},
                {{"closed b"}, {0.0f, 0.0f}}});
  EXPECT_EQ(transitions()->listCount(), 1);
  expectFrames(0.25f, {}, {{{"closed a"}, {}}});
  EXPECT_EQ(transitions()->listCount(), 0);
}

// A cross replace fades the old menu out while the new one comes in; a sequential one closes first.
TEST_F(GuiTransitionTest, CrossAndSequentialReplaces) {
  GuiMenu* a = openNow("a");
  addMenu("b");
  GuiMenu* b = load("b");
  ASSERT_TRUE(transitions()->replaceOwnMenu(NmQID("a"), NmQID("b"), kTransitionAlpha, 0.2f));
  expectFrames(0.25f, {{a, Watch::Alpha}, {b, Watch::Alpha}},
               {{{"closeStart a", "openStart b"}, {1.0f, 1.0f}},
                {{}, {0.0f, 1.0f}},
                {{"closed a", "opened b"}, {0.0f, 1.0f}},
                {{}, {0.0f, 1.0f}}});
  EXPECT_FALSE(transitions()->isBusy());

  ASSERT_TRUE(transitions()->replaceWithTimeTrasition(NmQID("b"), NmQID("a"), kTransitionAlpha, 0.2f));
  expectFrames(0.25f, {{b, Watch::Alpha}, {a, Watch::Alpha}},
               {{{"closeStart b"}, {1.0f, 0.0f}},
                {{}, {0.0f, 0.0f}},
                {{"closed b"}, {0.0f, 0.0f}},
                {{"openStart a"}, {0.0f, 1.0f}},
                {{}, {0.0f, 1.0f}},
                {{"opened a"}, {0.0f, 1.0f}}});

  // Only one of the two menus available: the other is logged and the replace goes on.
  nutmeg::testing::captureLog();
  ASSERT_TRUE(transitions()->replaceWithTimeTrasition(NmQID("none"), NmQID("b"), 0, 0.0f));
  EXPECT_EQ(nutmeg::testing::countLines(300, "GuiTransitionManager::replaceWithTimeTrasition"), 1);
  EXPECT_TRUE(b->isOpened());
}

// Unloading a menu takes its steps out of transitions that have not run yet; a transition left without
// steps goes, one with another step keeps it.
TEST_F(GuiTransitionTest, UnloadingAMenuRemovesItsQueuedSteps) {
  GuiMenu* a = openNow("a");
  addMenu("b");
  addMenu("c");
  load("b");
  load("c");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("c"), 0, 0.2f));  // the head
  ASSERT_TRUE(transitions()->replaceWithTimeTrasition(NmQID("a"), NmQID("b"), 0, 0.2f));
  ASSERT_TRUE(transitions()->openMenu(NmQID("b"), 0, 0.2f));
  manager->update(0.1);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"openStart c", "openStart b"}));
  manager->unloadMenu(NmQID("b"));
  EXPECT_EQ(transitions()->queueCount(), 2);
  EXPECT_EQ(transitions()->listCount(), 0);
  EXPECT_EQ(transitions()->queue()[1]->steps().size(), 1u);
  expectFrames(0.25f, {},
               {{{}, {}}, {{"opened c"}, {}}, {{"closeStart a"}, {}}, {{}, {}}, {{"closed a"}, {}}, {{}, {}}});
  EXPECT_FALSE(transitions()->isBusy());
  EXPECT_TRUE(a->isClosed());

  ASSERT_TRUE(transitions()->pushMenu(NmQID("a"), 0, 0.2f));
  manager->unloadMenu(NmQID("a"));
  EXPECT_FALSE(transitions()->isBusy());
}

// Unloading a menu from inside one of its own hooks stops its step there; the menu lives until the
// hook is over.
TEST_F(GuiTransitionTest, UnloadFromAHookEndsTheStep) {
  class Unloader final : public testing::RecordingMenuBehavior {
  public:
    void onMenuOpenStart(GuiMenu* menu, GuiManager* manager) override {
      RecordingMenuBehavior::onMenuOpenStart(menu, manager);
      if (menu->getId() != nutmeg::NmQID("c")) manager->unloadMenu(menu->getId());
    }
    void onMenuClosed(GuiMenu* menu, GuiManager* manager) override {
      RecordingMenuBehavior::onMenuClosed(menu, manager);
      manager->unloadMenu(menu->getId());
    }
  } unloader;
  addMenu("a");
  load("a");
  addMenu("b");
  load("b");
  addMenu("c");
  load("c");
  manager->setBehavior(&unloader);
  ASSERT_TRUE(transitions()->pushMenu(NmQID("a"), kTransitionAlpha, 0.0f));
  EXPECT_EQ(unloader.take(), (std::vector<std::string>{"openStart a", "unloaded a"}));
  ASSERT_TRUE(transitions()->openMenu(NmQID("b"), kTransitionAlpha, 0.2f));
  manager->update(0.1);
  manager->update(0.1);
  EXPECT_EQ(unloader.take(), (std::vector<std::string>{"openStart b", "unloaded b"}));
  EXPECT_FALSE(transitions()->isBusy());
  ASSERT_TRUE(transitions()->pushMenu(NmQID("c"), 0, 0.0f));
  ASSERT_TRUE(transitions()->popMenu(NmQID("c"), kTransitionAlpha, 0.0f));
  EXPECT_EQ(unloader.take(), (std::vector<std::string>{"openStart c", "opened c", "closeStart c", "closed c",
                                                        "unloaded c"}));
  EXPECT_EQ(manager->findMenu(NmQID("c")), nullptr);
  manager->setBehavior(&behavior);
}

// Only transitions of resident menus survive; the orientation transition does not count as one.
TEST_F(GuiTransitionTest, KeepResidentMenusOnly) {
  addMenu("plain");
  addMenu("kept");
  load("plain");
  GuiMenu* kept = load("kept");
  kept->resident = 1;
  ASSERT_TRUE(transitions()->pushMenu(NmQID("plain"), 0, 0.2f));
  ASSERT_TRUE(transitions()->replaceWithTimeTrasition(NmQID("plain"), NmQID("kept"), 0, 0.2f));
  transitions()->addOrientationTransition(0.2f);
  ASSERT_TRUE(transitions()->openMenu(NmQID("plain"), 0, 0.2f));
  transitions()->keepResidentMenusOnly();
  ASSERT_EQ(transitions()->queueCount(), 1);
  EXPECT_EQ(transitions()->listCount(), 0);
  ASSERT_EQ(transitions()->queue()[0]->steps().size(), 1u);
  EXPECT_EQ(transitions()->queue()[0]->steps()[0]->getMenu(), kept);
}

// A dialog asks the behaviour for the asking menu: a refusal opens nothing, and the answer is always
// true.
TEST_F(GuiTransitionTest, VetoableOpen) {
  addMenu("asker");
  addMenu("dialog");
  load("asker");
  load("dialog");
  EXPECT_TRUE(transitions()->openMenuUnlessVetoed(NmQID("nobody"), NmQID("dialog"), 1, 2, 0, 0.2f));
  EXPECT_TRUE(behavior.take().empty());
  behavior.veto = 1;
  EXPECT_TRUE(transitions()->openMenuUnlessVetoed(NmQID("asker"), NmQID("dialog"), 3, 7, 0, 0.2f));
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"request asker 3 7"}));
  EXPECT_FALSE(transitions()->isBusy());
  behavior.veto = 0;
  EXPECT_TRUE(transitions()->openMenuUnlessVetoed(NmQID("asker"), NmQID("dialog"), 3, 7, 0, 0.2f));
  EXPECT_EQ(transitions()->listCount(), 1);
}

// Animations without hooks: the shown byte and the layer blocking still change, the open state does
// not.
TEST_F(GuiTransitionTest, SilentStepsOnlyAnimate) {
  addMenu("a");
  GuiMenu* a = load("a");
  ASSERT_TRUE(transitions()->animateMenuIn(NmQID("a"), kTransitionAlpha, 0.2f));
  manager->update(0.0);
  EXPECT_NE(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);
  expectFrames(0.25f, {{a, Watch::Alpha}}, {{{}, {1.0f}}, {{}, {1.0f}}});
  EXPECT_TRUE(a->isShown());
  EXPECT_TRUE(a->isClosed());
  EXPECT_EQ(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);
  ASSERT_TRUE(transitions()->animateMenuOut(NmQID("a"), kTransitionAlpha, 0.0f));
  EXPECT_TRUE(behavior.take().empty());
  EXPECT_FALSE(a->isShown());
  EXPECT_NE(landscapeLayer(a)->disableWord & GuiLayer::kDisableTransition, 0u);
}

// The orientation transition fades every active menu out, lets it choose its layer for the new
// orientation and fades it in again; a menu without a layer for it is closed and opened all the same.
TEST_F(GuiTransitionTest, OrientationTransitionSwitchesLayers) {
  addMenu("both", true);
  GuiMenu* both = load("both");
  addMenuFile("bare", "<section>1</section>");
  GuiMenu* bare = load("bare");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("both"), 0, 0.0f));
  ASSERT_TRUE(transitions()->pushMenu(NmQID("bare"), 0, 0.0f));
  manager->update(0.0);
  ASSERT_EQ(manager->activeMenus().count, 2);
  EXPECT_EQ(both->currentLayer(), landscapeLayer(both));

  manager->setInstantOrientationSwitch(0);
  manager->setScreenRect(720, 1280, 0, 0);
  behavior.take();
  manager->update(0.0);  // the screen change adds the transition, which starts at once
  ASSERT_EQ(transitions()->queueCount(), 1);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"closeStart both", "closeStart bare"}));
  EXPECT_EQ(both->currentLayer(), landscapeLayer(both));  // not before the reopening
  const Watched watched{both, Watch::Alpha};
  EXPECT_FLOAT_EQ(read(watched), 1.0f);
  manager->update(0.1);
  EXPECT_FLOAT_EQ(read(watched), 0.5f);
  manager->update(0.15);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"closed both", "closed bare"}));
  manager->update(0.1);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"openStart both", "openStart bare"}));
  EXPECT_EQ(both->currentLayer(), portraitLayer(both));
  EXPECT_FLOAT_EQ(portraitLayer(both)->alpha, 1.0f);  // back in the active list: activated
  EXPECT_FLOAT_EQ(landscapeLayer(both)->alpha, 1.0f);
  EXPECT_NE(landscapeLayer(both)->disableWord & GuiLayer::kDisableTransition, 0u);
  manager->update(0.25);
  EXPECT_FLOAT_EQ(read(watched), 1.0f);
  manager->update(0.1);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"opened both", "opened bare"}));
  EXPECT_EQ(landscapeLayer(both)->disableWord & GuiLayer::kDisableTransition, 0u);
  EXPECT_EQ(portraitLayer(both)->disableWord & GuiLayer::kDisableTransition, 0u);
  EXPECT_FALSE(transitions()->isBusy());
  EXPECT_TRUE(bare->isOpened());
}

}  // namespace
}  // namespace mk::gui
