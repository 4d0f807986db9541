/*
 * Loads gauges from small inline layouts and checks how a value becomes the width of the front, a
 * nine-grid child. The path under test runs from load and onSetup, which settle the front, through
 * setRange and setValue, which clamp the value, to a ratio that sizes the front between its two
 * borders and its full width. Other tests follow the same path out to the listeners, to a cloned
 * gauge and to the labels played when a gauge is disabled. The fixture owns one gauge at a time,
 * and its layer and manager are shared by the helpers and tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/textnode.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/gaugecomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// Keeps the reported values in call order, so a test can compare the whole sequence and notice a
// repeated or a missing call.
class RecordingListener : public IGaugeListener {
public:
  void onValueChanged(GaugeComponentNode*, float value) override { values.push_back(value); }
  std::vector<float> values;
};

class GaugeTest : public ::testing::Test, public testing::PictureFixture {
protected:
  // The layout in makeGauge refers to the asset by the label "frame", so it is registered before
  // any gauge is loaded.
  GaugeTest() {
    addTexture("frame.png", testing::plainPicture(32, 32));
    addAsset("frame", "frame.png", {});
  }
  // A gauge whose front is a nine-grid child "front" of 200 x 20 with borders of 8 and 8.
  GaugeComponentNode& makeGauge(const std::string& front = "<FrontName>front</FrontName>") {
    gauge = std::make_unique<GaugeComponentNode>(layer.get(), nullptr);
    gauge->load(element("<GaugeComponentNode><Name>gauge</Name><Children>"
                        "<NineGridNode><Name>front</Name><Size><W>200</W><H>20</H></Size>"
                        "<ImageAssetLabel>frame</ImageAssetLabel>"
                        "<RectOffset><L>8</L><T>4</T><R>8</R><B>4</B></RectOffset></NineGridNode>"
                        "<TextNode><Name>label</Name></TextNode>"
                        "</Children>" +
                        front + "<DefaultMin>0</DefaultMin><DefaultMax>100</DefaultMax><DefaultValue>25</DefaultValue>"
                        "</GaugeComponentNode>"));
    // The tests read front() only after load and onSetup have both run.
    gauge->onSetup();
    return *gauge;
  }
  // Checks the height on the way, because a change of ratio may alter the width only.
  float frontWidth() const {
    float w = 0.0f, h = 0.0f;
    gauge->front()->getSize(w, h);
    EXPECT_EQ(h, 20.0f);
    return w;
  }
  std::unique_ptr<GaugeComponentNode> gauge;
};

TEST_F(GaugeTest, TheValueSetsTheShareOfTheFrontBetweenItsBordersAndItsFullWidth) {
  GaugeComponentNode& g = makeGauge();
  ASSERT_NE(g.front(), nullptr);
  // The full width stays at the layout's 200 even though the default value of 25 already calls for
  // a narrower front.
  EXPECT_EQ(g.frontFullWidth(), 200.0f);
  EXPECT_EQ(g.getType(), 11);
  struct Row {
    float minimum, maximum, value, ratio, width;
  };
  // In the last row (12.5 - 10) / (20 - 10) gives 0.25, and 16 + 184 * 0.25 gives 62. An empty
  // range must give 0 without dividing by its zero length.
  const Row rows[] = {
      {0, 100, 150, 1.0f, 200},  // clamped to the maximum: the full width
      {0, 100, -5, 0.0f, 0},     // clamped to the minimum: nothing shown, not even the borders
      {0, 100, 50, 0.5f, 108},   // 8 + 8 + (200 - 16) / 2
      {5, 5, 5, 0.0f, 0},        // an empty range
      {5, 5, 70, 0.0f, 0},
      {10, 20, 12.5f, 0.25f, 62},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.minimum) + ".." + std::to_string(row.maximum) + " " + std::to_string(row.value));
    // The range goes first because setValue clamps to the range in force; 12.5 set under the
    // previous row's 5..5 would end up as 5.
    g.setRange(row.minimum, row.maximum);
    g.setValue(row.value);
    EXPECT_FLOAT_EQ(g.ratio(), row.ratio);
    EXPECT_FLOAT_EQ(frontWidth(), row.width);
  }
  // A ratio above 1 is cut to 1; a negative one is kept and hides the front.
  g.setRange(0, 100);
  g.setRatio(3.0f);
  EXPECT_EQ(g.ratio(), 1.0f);
  g.setRatio(-0.5f);
  EXPECT_EQ(g.ratio(), -0.5f);
  EXPECT_EQ(frontWidth(), 0.0f);
  // The layout's defaults.
  g.applyDefaults();
  EXPECT_EQ(g.minimum(), 0.0f);
  EXPECT_EQ(g.maximum(), 100.0f);
  EXPECT_FLOAT_EQ(g.ratio(), 0.25f);
  EXPECT_FLOAT_EQ(frontWidth(), 8 + 8 + 184 * 0.25f);
}

TEST_F(GaugeTest, ListenersHearAChangedValueOnceUnlessTheModeByteIsSet) {
  GaugeComponentNode& g = makeGauge();
  RecordingListener first, second;
  g.addListener(&first);
  g.addListener(&second);
  g.addListener(&first);  // not twice
  g.setRange(0, 10);
  g.setValue(4);
  g.setValue(4);
  // Values are compared after clamping: 12 becomes 10 and is reported, so the 10 that follows is
  // no change and stays silent.
  g.setValue(12);  // 10
  g.setValue(10);
  EXPECT_EQ(first.values, (std::vector<float>{4, 10}));
  EXPECT_EQ(second.values, first.values);
  g.removeListener(&second);
  // With the mode set, both calls report 10 although the value already is 10. The second listener
  // was removed before, so its list stops at two entries.
  manager->setOwnFontMode(1);
  g.setValue(10);
  g.setValue(10);
  EXPECT_EQ(first.values, (std::vector<float>{4, 10, 10, 10}));
  EXPECT_EQ(second.values, (std::vector<float>{4, 10}));
  // Setting the range alone tells nobody and leaves the front.
  manager->setOwnFontMode(0);
  // The front is at its full 200 here. Recomputing 10 in 0..1000 would shrink it to 16 + 184 *
  // 0.01 = 17.84, so an unchanged width shows that setRange does not resize it.
  const float width = frontWidth();
  g.setRange(0, 1000);
  EXPECT_EQ(first.values.size(), 4u);
  EXPECT_EQ(frontWidth(), width);
}

TEST_F(GaugeTest, TheFrontMustBeANineGridNode) {
  // A text node as front: none, logged with the gauge's name; the value still works without one.
  GaugeComponentNode& g = makeGauge("<FrontName>label</FrontName>");
  EXPECT_EQ(g.front(), nullptr);
  EXPECT_EQ(nutmeg::testing::countLines(nutmeg::NmLogLevelDebug, "GaugeComponentNode 前面設定がありません gauge"), 1);
  g.setRange(0, 10);
  g.setValue(5);
  EXPECT_EQ(g.ratio(), 0.5f);
  // setFront takes a nine-grid node only, shows it and sizes it to the ratio.
  g.setFront(NmQID("label"));
  EXPECT_EQ(g.front(), nullptr);
  g.setFront(NmQID("front"));
  ASSERT_NE(g.front(), nullptr);
  EXPECT_TRUE(g.front()->isVisible());
}

TEST_F(GaugeTest, AComponentChildGivesItsLastNineGridAndCopiesFindTheirOwnFront) {
  gauge = std::make_unique<GaugeComponentNode>(layer.get(), nullptr);
  gauge->load(element("<GaugeComponentNode><Name>gauge</Name><Children><ComponentNode><Name>bar</Name><Children>"
                      "<NineGridNode><Name>a</Name><Size><W>50</W><H>20</H></Size></NineGridNode>"
                      "<NineGridNode><Name>b</Name><Size><W>80</W><H>20</H></Size></NineGridNode>"
                      "</Children></ComponentNode></Children><FrontName>bar</FrontName></GaugeComponentNode>"));
  gauge->onSetup();
  ASSERT_NE(gauge->front(), nullptr);
  // The front name leads to a component, not a nine-grid, so the search goes on among its
  // children; the widths 50 and 80 tell which of the two was taken.
  EXPECT_EQ(gauge->front()->getName()->text, std::string("b"));
  EXPECT_EQ(gauge->frontFullWidth(), 80.0f);
  // Set before cloning, so that the copy has to carry over the current range and not values from
  // the layout.
  gauge->setRange(2, 4);
  std::unique_ptr<GuiNode> copy(gauge->clone(nullptr));
  GaugeComponentNode* other = copy->asGaugeComponentNode();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->minimum(), 2.0f);
  EXPECT_EQ(other->maximum(), 4.0f);
  ASSERT_NE(other->front(), nullptr);
  // The copy must resolve the front among its own children. Sharing the pointer would let one
  // gauge resize the other's front and would leave it dangling once the original is destroyed.
  EXPECT_NE(other->front(), gauge->front());
  EXPECT_EQ(other->front()->getName()->text, std::string("b"));
}

// A gauge that records the labels it plays.
class PlayingGauge : public GaugeComponentNode {
public:
  using GaugeComponentNode::GaugeComponentNode;
  // Records the label in place of playing it and reports success, so no animation has to exist.
  bool playLabel(const NmQID& label) override {
    played.emplace_back(label.text);
    return true;
  }
  std::vector<std::string> played;
};

TEST_F(GaugeTest, DisablingPlaysTheLabelAndSetsTheDisableBit) {
  PlayingGauge g(layer.get(), nullptr);
  g.setEnabled(false);
  EXPECT_NE(g.ownDisableMask() & GuiNode::kDisabledBit, 0);
  g.setInputEnabled(true);
  EXPECT_EQ(g.ownDisableMask() & GuiNode::kDisabledBit, 0);
  // One label for each call: setEnabled(false) plays "disable", and setInputEnabled(true) clears
  // the bit and plays "off".
  EXPECT_EQ(g.played, (std::vector<std::string>{"disable", "off"}));
}

}  // namespace
}  // namespace mk::gui
