// The magnetic slider: its track and stops found at set-up, clicks on a stop and on the track, the
// knob dragged and let go (the sine snap to the nearest stop at a fixed frame time), two stops
// toggling, one stop that cannot move, and the pages playing their labels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/magneticslidercomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// The four Play labels sit ten frames apart: "select" at 0, "select_start" at 10, "off" at 20 and
// "off_start" at 30. The timeline has no Stop key.
std::string page(int i) {
  std::string keys;
  int frame = 0;
  for (const char* name : {"select", "select_start", "off", "off_start"}) {
    keys += "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>Play</LabelType><Label>" + name +
            "</Label></AnimationKey>";
    frame += 10;
  }
  return "<ComponentNode><Name>p" + std::to_string(i) +
         "</Name><Children/><TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
         "xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         keys + "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine></ComponentNode>";
}

// Notes each hook as a word, with the index for a selection, so a test can compare the order and
// the number of calls in one expectation.
class RecordingMagnetBehavior : public IGuiMagneticSliderBehavior {
public:
  void onSliderMoveStart(MagneticSliderComponentNode*) override { calls.push_back("start"); }
  void onSliderKnobPressed(MagneticSliderComponentNode*) override { calls.push_back("pressed"); }
  void onSliderKnobReleased(MagneticSliderComponentNode*) override { calls.push_back("released"); }
  void onSliderSelected(MagneticSliderComponentNode*, int32_t index) override {
    calls.push_back("selected " + std::to_string(index));
  }
  // Swapping leaves `calls` empty, so each expectation sees just what came since the previous
  // take.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
  std::vector<std::string> calls;
};

class MagneticSliderTest : public ::testing::Test, public testing::PictureFixture {
protected:
  // A slider of 400 x 40 with `stops` stops 100 wide, 150 apart, a page per stop and a knob.
  MagneticSliderComponentNode& make(int stops) {
    std::string children;
    for (int i = 0; i < stops; ++i)
      children += "<CollisionNode><Name>s" + std::to_string(i) + "</Name><Position><X>" + std::to_string(150 * i) +
                  "</X><Y>0</Y></Position><Size><Width>100</Width><Height>40</Height></Size></CollisionNode>";
    for (int i = 0; i < stops; ++i) children += page(i);
    children +=
        "<ButtonComponentNode><Name>knob</Name><Size><Width>40</Width><Height>40</Height></Size><Children>"
        "<CollisionNode><Name>hit</Name><Size><Width>40</Width><Height>40</Height></Size></CollisionNode>"
        "</Children><TextName>none</TextName><CollisionName>hit</CollisionName></ButtonComponentNode>";
    // A second call destroys the slider made before, so a reference returned by an earlier call
    // must not be used after this.
    slider = std::make_unique<MagneticSliderComponentNode>(layer.get(), nullptr);
    // The root element declares the xsi prefix that the pages' timelines use; findChild(nullptr)
    // then hands load the slider element inside it.
    slider->load(element("<root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                         "<MagneticSliderComponentNode><Name>magnet</Name><Size><Width>400</Width><Height>40</Height>"
                         "</Size><Children>" +
                         children + "</Children><ButtonName>knob</ButtonName></MagneticSliderComponentNode></root>")
                     ->findChild(nullptr));
    slider->setup();
    slider->refresh(0.0f, true);
    // Added after set-up and the first refresh, so `heard` holds nothing from those two steps.
    slider->addBehavior(&heard);
    return *slider;
  }
  float knobX() const {
    float x = 0, y = 0;
    slider->knob()->getPosition(x, y);
    return x;
  }
  // Names the label the page's timeline is at; `i` must be below the number of pages.
  std::string label(int i) const { return slider->pages()[size_t(i)]->getTimeline()->getLabel().text; }
  // Frames of the refresh pass until the slider rests (at most a second).
  void rest(float dt = 0.05f) {
    // The count bounds the loop, not the time: 20 steps of 0.05 make a second, 20 of 0.01 only 0.2
    // s. A slider still moving after that is left as it is, and the caller's expectations catch
    // it.
    for (int i = 0; i < 20 && slider->state() != MagneticSliderComponentNode::kIdle; ++i) slider->refresh(dt, false);
  }
  // Presses at x = 10 and lets go at 10 + by, so the knob travels by the difference; drag(0) is a
  // press and release on the spot. Nothing is refreshed here, so a caller that wants the knob at
  // rest on a stop must call rest() afterwards.
  void drag(float by) {
    ButtonComponentNode* knob = slider->knob();
    slider->onButtonDown(knob, nullptr, 10, 10);
    slider->onButtonMove(knob, int32_t(10 + by), 10);
    slider->onButtonTouchEnd(knob);
  }

  std::unique_ptr<MagneticSliderComponentNode> slider;
  RecordingMagnetBehavior heard;
};

TEST_F(MagneticSliderTest, SetUpFindsTheTrackStopsAndPages) {
  MagneticSliderComponentNode& s = make(3);
  EXPECT_EQ(s.getType(), 18);
  ASSERT_NE(s.track(), nullptr);
  EXPECT_EQ(s.firstChild(), s.track()) << "under every other child";
  // The layout declares no track: the slider adds this node itself, without a name and as wide as
  // the slider.
  EXPECT_TRUE(s.track()->getName()->isEmpty());
  float w = 0, h = 0;
  s.track()->getSize(w, h);
  EXPECT_EQ(w, 400.0f);
  EXPECT_EQ(s.stops().size(), 3u);
  EXPECT_EQ(s.pages().size(), 3u);
  EXPECT_EQ(s.selectedIndex(), 0);
  EXPECT_EQ(s.minX(), 0.0f);
  // The knob's range ends at the left edge of the last stop, 2 x 150 = 300, not at the track's end
  // at 400.
  EXPECT_EQ(s.maxX(), 300.0f);
  EXPECT_EQ(label(0), "select");
  // A copy must refer to its own knob; a pointer carried over from the original would have the
  // original as its parent.
  std::unique_ptr<GuiNode> copy(s.clone(nullptr));
  EXPECT_EQ(copy->asMagneticSliderComponentNode()->knob()->getParent(), copy.get());
}

TEST_F(MagneticSliderTest, ClicksOnAStopOrTheTrackSlideToTheStopAndPlayThePages) {
  MagneticSliderComponentNode& s = make(3);
  s.onClick(s.stops()[2], 0, 0);
  EXPECT_EQ(s.state(), MagneticSliderComponentNode::kAnimating);
  // The click reports only the start; the selection is reported once the knob has arrived.
  EXPECT_EQ(heard.take(), std::vector<std::string>{"start"});
  rest();
  EXPECT_EQ(knobX(), 300.0f);
  EXPECT_EQ(s.selectedIndex(), 2);
  // Set-up left page 0 at "select"; a move plays "select_start" on the page arrived at and
  // "off_start" on the page left.
  EXPECT_EQ(label(2), "select_start");
  EXPECT_EQ(label(0), "off_start");
  EXPECT_EQ(heard.take(), std::vector<std::string>{"selected 2"});
  // The track: the stop whose centre (50, 200, 350) is nearest the click.
  struct Row {
    int32_t x;
    int32_t selected;
  } rows[] = {{190, 1}, {20, 0}, {290, 2}, {275, 1}};
  // 190 is 10 away from 200. 290 is 60 from 350 but 90 from 200. 275 is 75 from both and goes to
  // stop 1, which also leaves stop 1 selected for the click after the loop.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    s.onClick(s.track(), row.x, 10);
    rest();
    EXPECT_EQ(s.selectedIndex(), row.selected);
  }
  // A click on the selected stop does nothing.
  heard.take();
  s.onClick(s.stops()[1], 0, 0);
  EXPECT_EQ(s.state(), MagneticSliderComponentNode::kIdle);
  EXPECT_TRUE(heard.take().empty());
}

TEST_F(MagneticSliderTest, AReleaseSnapsToTheNearestStopAlongASine) {
  MagneticSliderComponentNode& s = make(3);
  drag(120.0f);
  EXPECT_EQ(knobX(), 120.0f);
  EXPECT_EQ(heard.take(), (std::vector<std::string>{"pressed", "released"}));
  s.refresh(0.01f, false);
  EXPECT_EQ(s.targetIndex(), 1);
  // From 120 there are 30 units to go to stop 1 at 150. One step of 0.01 s covers 0.2 of the
  // quarter sine: sin(18 degrees) is about 0.309, so the knob stands near 129.27.
  EXPECT_NEAR(knobX(), 120.0f + 30.0f * std::sin(0.2f * 1.5707963f), 1e-3);
  rest(0.01f);
  EXPECT_EQ(s.selectedIndex(), 1);
  EXPECT_EQ(knobX(), 150.0f);
  // Dragged far past the last stop, the knob stops there.
  drag(900.0f);
  // 150 + 900 would be 1050; the knob is held at maxX while still being dragged, before any
  // refresh.
  EXPECT_EQ(knobX(), 300.0f);
  rest();
  EXPECT_EQ(s.selectedIndex(), 2);
}

TEST_F(MagneticSliderTest, TwoStopsToggleOnEveryClickAndReleaseAndOneStopStays) {
  // With two stops, where the click or release lands does not matter: the other stop is chosen.
  // The first four rows each act at the stop already selected, where a nearest-stop rule would
  // change nothing. Each row starts from the selection the row before left, so their order
  // matters.
  MagneticSliderComponentNode& s = make(2);
  struct Row {
    const char* what;
    int32_t selected;
  } rows[] = {{"click the first stop", 1}, {"click the track", 0}, {"release by the first", 1},
              {"release by the second", 0}, {"click the second stop", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string what = row.what;
    if (what == "click the first stop") s.onClick(s.stops()[0], 0, 0);
    if (what == "click the track") s.onClick(s.track(), 390, 10);
    if (what == "release by the first") drag(0.0f);
    if (what == "release by the second") drag(10.0f);
    if (what == "click the second stop") s.onClick(s.stops()[1], 0, 0);
    rest();
    EXPECT_EQ(s.selectedIndex(), row.selected);
  }

  // This destroys the two-stop slider, so `s` is dead from here on.
  MagneticSliderComponentNode& one = make(1);
  EXPECT_EQ(one.minX(), one.maxX());
  // With minX equal to maxX the range is empty, so a drag of 80 leaves the knob at 0.
  drag(80.0f);
  EXPECT_EQ(knobX(), 0.0f);
  rest();
  EXPECT_EQ(one.selectedIndex(), 0);
  one.onClick(one.track(), 300, 10);
  EXPECT_EQ(one.state(), MagneticSliderComponentNode::kIdle);
}

}  // namespace
}  // namespace mk::gui
