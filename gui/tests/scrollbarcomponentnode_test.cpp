/*
 * Builds a small bar from XML and calls its handlers directly, with null in place of the scroll
 * view, then checks knob position, visibility, alpha and fade state. Many expected numbers follow
 * from one setup: a bar 200 high showing 300 of 1200, whose knob is then 50 high with 150 of
 * travel. Notifications land as strings in a listener that the fixture shares between the bars of
 * a test, and taking them empties it. Time passes in explicit steps, so each fade can be checked
 * at a chosen moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/nodes/elementgenerator.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/scrollbarcomponentnode.h"

namespace mk::gui {
namespace {

using Bar = ScrollbarComponentNode;

// Turns notifications into strings in call order, so one vector comparison checks what was told,
// how often and in which order.
class RecordingBarListener : public IScrollbarListener {
public:
  void onKnobMoved(ScrollbarComponentNode*, float ratio) override { calls.push_back("knob " + num(ratio)); }
  void onTrackClicked(ScrollbarComponentNode*, bool towardStart) override {
    calls.push_back(towardStart ? "track start" : "track end");
  }
  // The %g format drops trailing zeros: a ratio of 1.0f reads "1" and 0.5f reads "0.5", and
  // expected strings must be written that way.
  static std::string num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
  }
  // Swapping empties the record, so the next take returns just what arrived after this one.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
  std::vector<std::string> calls;
};

class ScrollBarTest : public ::testing::Test, public testing::PictureFixture {
protected:
  // A vertical bar 200 high with a track collision and a knob 10 x 20 at the top.
  Bar& makeBar(const std::string& extra = "", bool withKnob = true) {
    // The assignment destroys the bar of an earlier call, so references returned by that call
    // dangle from here on.
    bar = std::make_unique<Bar>(layer.get(), nullptr);
    bar->load(element("<ScrollbarComponentNode><Name>bar</Name><Size><W>10</W><H>200</H></Size><Children>"
                      "<CollisionNode><Name>track</Name><Size><W>10</W><H>200</H></Size></CollisionNode>"
                      "<ButtonComponentNode><Name>knob</Name><Size><W>10</W><H>20</H></Size></ButtonComponentNode>"
                      "</Children><CollisionName>track</CollisionName>" +
                      std::string(withKnob ? "<ButtonName>knob</ButtonName>" : "") + extra +
                      "</ScrollbarComponentNode>"));
    bar->setup();
    bar->refresh(0.0f, true);
    bar->addListener(&heard);
    return *bar;
  }
  // Reads the position first because setPosition takes both coordinates and x has to stay as it
  // was.
  void knobAt(float y) {
    float x = 0.0f, old = 0.0f;
    bar->knob()->getPosition(x, old);
    bar->knob()->setPosition(x, y);
    bar->refresh(0.0f, true);
  }
  float knobY() const {
    float x = 0.0f, y = 0.0f;
    bar->knob()->getPosition(x, y);
    return y;
  }
  float knobH() const {
    float w = 0.0f, h = 0.0f;
    bar->knob()->getSize(w, h);
    return h;
  }
  void step(float dt) { bar->update(dt, true); }

  std::unique_ptr<Bar> bar;
  RecordingBarListener heard;
};

TEST_F(ScrollBarTest, TheKnobIsSizedAndPlacedByTheViewOrTheBarHidesWhenEverythingFits) {
  Bar& b = makeBar();
  EXPECT_EQ(b.getType(), 15);
  ASSERT_NE(b.knob(), nullptr);
  ASSERT_NE(b.collision(), nullptr);
  // The knob takes the visible share of the bar: 200 * 300 / 1200 = 50. That leaves 200 - 50 = 150
  // of travel, so ratio 1 puts it at 150 and ratio 0.5 at 75.
  b.onContentsSizeChanged(nullptr, 300, 300, 300, 1200);
  EXPECT_EQ(knobH(), 50.0f);
  EXPECT_TRUE(b.isVisible());
  b.onScrollPositionChanged(nullptr, 0.0f, 1.0f);
  EXPECT_EQ(knobY(), 150.0f);
  b.onScrollPositionChanged(nullptr, 0.0f, 0.5f);
  EXPECT_EQ(knobY(), 75.0f);
  struct Row {
    float view, content;
    bool shown;
  };
  const Row rows[] = {{300, 250, false}, {300, 300, false}, {0, 0, false}, {300, 0, false}, {300, 600, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.view) + " over " + std::to_string(row.content));
    // Rows that hide the bar would otherwise carry over; showing it first means a hidden result
    // comes from this row's sizes.
    b.show();
    b.onContentsSizeChanged(nullptr, 100, row.view, 100, row.content);
    EXPECT_EQ(b.isVisible(), row.shown);
  }
  // Without a knob the bar neither sizes anything nor hides.
  Bar& bare = makeBar("", false);
  bare.onContentsSizeChanged(nullptr, 300, 300, 300, 250);
  EXPECT_TRUE(bare.isVisible());
  GuiNode* made = manager->getElementGenerator()->GenerateElement(
      "ScrollbarComponentNode", element("<ScrollbarComponentNode><Name>n</Name></ScrollbarComponentNode>"),
      layer.get(), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->asScrollbarComponentNode(), nullptr);
  delete made;
}

TEST_F(ScrollBarTest, KnobDragsStayOnTheBarAndTellTheRatio) {
  Bar& b = makeBar();
  b.onContentsSizeChanged(nullptr, 300, 300, 300, 1200);
  // With travel of 0 to 150, both moves below overshoot: 140 + 30 = 170 is held at 150, and 200
  // back up is held at 0.
  knobAt(140);
  b.onButtonDown(b.knob(), nullptr, 5, 150);
  b.onButtonMove(b.knob(), 5, 180);  // 30 down
  EXPECT_EQ(knobY(), 150.0f);
  b.onButtonMove(b.knob(), 5, -20);  // 200 up
  EXPECT_EQ(knobY(), 0.0f);
  EXPECT_EQ(heard.take(), (std::vector<std::string>{"knob 1", "knob 0"}));
  b.onButtonMove(b.knob(), 5, -30);  // already at the start: told again
  EXPECT_EQ(heard.take(), (std::vector<std::string>{"knob 0"}));
  b.onButtonTouchEnd(b.knob());
  EXPECT_EQ(b.fadeState(), Bar::kFadeOutRequested);
}

TEST_F(ScrollBarTest, AScaledKnobMovesHalfAsFarAsTheFinger) {
  Bar& b = makeBar();
  b.onContentsSizeChanged(nullptr, 300, 300, 300, 1200);
  // The finger's distance is divided by the knob's scale: 20 down at scale 2 is 10, so the knob
  // goes from 20 to 30.
  b.knob()->setScale(2.0f, 2.0f);
  knobAt(20);
  b.onButtonDown(b.knob(), nullptr, 5, 100);
  b.onButtonMove(b.knob(), 5, 120);
  EXPECT_FLOAT_EQ(knobY(), 30.0f);
}

TEST_F(ScrollBarTest, TrackClicksOfAnAlwaysVisibleBarTellTheSideOfTheKnob) {
  Bar& b = makeBar("<IsAlwaysVisible>true</IsAlwaysVisible>");
  EXPECT_TRUE(b.isAlwaysVisible());
  EXPECT_EQ(b.getAlpha(), 1.0f);
  b.onContentsSizeChanged(nullptr, 300, 300, 300, 1200);
  knobAt(50);  // 50 to 100
  // The click at 10 lies before the knob and the one at 150 after it; 75 falls within 50 to 100
  // and tells nothing, hence two entries for three clicks.
  for (int32_t y : {10, 75, 150}) b.onClick(b.collision(), 5, y);
  EXPECT_EQ(heard.take(), (std::vector<std::string>{"track start", "track end"}));
  Bar& fading = makeBar();
  fading.onContentsSizeChanged(nullptr, 300, 300, 300, 1200);
  knobAt(50);
  fading.onClick(fading.collision(), 5, 10);
  EXPECT_EQ(heard.take(), std::vector<std::string>{});
}

TEST_F(ScrollBarTest, TheBarFadesInWhileScrollingAndOutWithinPointThreeSeconds) {
  Bar& b = makeBar();
  EXPECT_EQ(b.getAlpha(), 0.0f);
  b.onScrollBegin(nullptr);
  step(0.1f);
  // The fade in follows a quarter sine over 0.3 s. At 0.1 s it gives 1 + sin(-pi / 3), about
  // 0.134, well below a linear third.
  EXPECT_NEAR(b.getAlpha(), 1.0f + std::sin((0.1f / 0.3f - 1.0f) * 1.5707964f), 1e-6f);
  step(0.3f);
  EXPECT_EQ(b.getAlpha(), 1.0f);
  // A finished fade in keeps this state; the bar stays opaque until the scroll end asks for the
  // fade out.
  EXPECT_EQ(b.fadeState(), Bar::kFadingIn);
  b.onScrollEnd(nullptr);
  step(0.15f);  // the request is taken: the alpha stays
  EXPECT_EQ(b.getAlpha(), 1.0f);
  step(0.15f);
  // Halfway through the 0.3 s the value is 1 - sin(pi / 4), about 0.293.
  EXPECT_NEAR(b.getAlpha(), 0.293f, 0.001f);  // not 0.5
  step(0.15f);
  EXPECT_EQ(b.getAlpha(), 0.0f);
  EXPECT_EQ(b.fadeState(), Bar::kFadeIdle);
  // A fade in during a fade out starts again from nothing.
  b.onScrollBegin(nullptr);
  step(0.3f);
  b.onScrollEnd(nullptr);
  step(0.1f);
  step(0.1f);
  b.onScrollBegin(nullptr);
  // A step of no time shows the starting value of the new fade, 1 + sin(-pi / 2) = 0, rather than
  // the alpha the interrupted fade had reached.
  step(0.0f);
  EXPECT_EQ(b.getAlpha(), 0.0f);
}

TEST_F(ScrollBarTest, UnderTheScrollOptionABarStaysForTwoPointFourSecondsThenFades) {
  manager->setScrollOption(1);
  Bar& b = makeBar("<IsAlwaysVisible>true</IsAlwaysVisible>");
  EXPECT_FALSE(b.isAlwaysVisible());
  EXPECT_EQ(b.fadeState(), Bar::kHeld);
  float t = 0.0f;
  // The bound lies between two multiples of 0.1, so rounding in t cannot change the number of
  // steps: 24 steps at full alpha, and the next one begins the fade.
  while (t < 2.35f) {
    step(0.1f);
    t += 0.1f;
    ASSERT_EQ(b.getAlpha(), 1.0f) << t;
  }
  step(0.1f);  // 2.45 s
  EXPECT_EQ(b.fadeState(), Bar::kFadingOut);
  for (int32_t i = 0; i < 4; ++i) step(0.1f);
  EXPECT_EQ(b.getAlpha(), 0.0f);
  EXPECT_EQ(b.fadeState(), Bar::kFadeIdle);
}

}  // namespace
}  // namespace mk::gui
