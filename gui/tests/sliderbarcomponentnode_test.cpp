// The slider bar: its knob dragged by a touch through the manager's touch and collision managers at a
// fixed frame time, the gauge it drives, the knob step the pad focus moves it by, a value set from
// outside, and a knob as wide as its bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/tests/touch_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"

namespace mk::gui {
namespace {

using testing::moveTo;
using testing::press;
using testing::release;

// Keeps the told values in order, so a missing, repeated or extra notification shows up in a
// vector comparison.
class RecordingSliderBehavior : public IGuiSliderBarBehavior {
public:
  void onSliderValue(SliderBarComponentNode*, float value) override { values.push_back(value); }
  std::vector<float> values;
};

class SliderBarTest : public testing::TouchFixture {
protected:
  // A slider of `width` at (100, 100) with a knob of 40 x 40 and a gauge of 0..100 at 50.
  void make(int width) {
    const std::string w = std::to_string(width);
    slider = std::make_unique<SliderBarComponentNode>(layer.get(), nullptr);
    slider->load(element(
        "<SliderBarComponentNode><Name>slider</Name><Position><X>100</X><Y>100</Y></Position><Size><Width>" + w +
        "</Width><Height>40</Height></Size><Children>"
        "<GaugeComponentNode><Name>gauge</Name><Size><Width>" + w +
        "</Width><Height>40</Height></Size><Children/><FrontName>none</FrontName><DefaultMin>0</DefaultMin><DefaultMax>100</DefaultMax>"
        "<DefaultValue>50</DefaultValue></GaugeComponentNode>"
        "<ButtonComponentNode><Name>knob</Name><Size><Width>40</Width><Height>40</Height></Size><Children>"
        "<CollisionNode><Name>hit</Name><Size><Width>40</Width><Height>40</Height></Size></CollisionNode>"
        "</Children><TextName>none</TextName><CollisionName>hit</CollisionName></ButtonComponentNode>"
        "</Children><ButtonName>knob</ButtonName><GaugeName>gauge</GaugeName><DefaultMax>100</DefaultMax>"
        "<DefaultMin>0</DefaultMin></SliderBarComponentNode>"));
    slider->setup();
    // The gauge takes its defaults before the slider sets 50, so the value set last is the one the
    // tests start from.
    slider->gauge()->applyDefaults();
    slider->setValue(50.0f);
    slider->refresh(0.0f, true);
    // Added last, so the values set while building the slider are not recorded.
    slider->addBehavior(&heard);
  }
  // Runs one frame of 0.1 s. The manager works on the new touches before the slider updates and
  // refreshes, so a check right after a step sees the result of that step's input. Without events
  // no new batch is handed over.
  void step(const std::vector<GuiInputEvent>& events = {}) {
    if (!events.empty()) touches()->setTouch(events.data(), int32_t(events.size()));
    manager->update(0.1f);
    slider->update(0.1f, false);
    slider->refresh(0.1f, false);
  }
  float knobX() const {
    float x = 0, y = 0;
    slider->knob()->getPosition(x, y);
    return x;
  }

  std::unique_ptr<SliderBarComponentNode> slider;
  RecordingSliderBehavior heard;
};

TEST_F(SliderBarTest, ADragMovesTheKnobWithinTheBarAndSetsTheGauge) {
  make(240);
  EXPECT_EQ(slider->getType(), 17);
  ASSERT_NE(slider->knob(), nullptr);
  ASSERT_NE(slider->gauge(), nullptr);
  EXPECT_EQ(knobX(), 100.0f) << "half of the 200 it can travel";
  heard.values.clear();
  // The knob lies at 200..240 on the screen.
  step({press(220, 120)});
  EXPECT_EQ(touches()->isSingleTouchLocked(), 1);
  EXPECT_EQ(collisions()->capturedNode(), slider->knobCollision());
  // The knob starts at 100 and follows the finger from 220. At 270 it has moved 50, to 150, and
  // 150 / 200 = 0.75. At 400 it would reach 280 and is held at 200; at 0 it is held at 0. The
  // gauge runs from 0 to 100, so the told values are the ratios times 100.
  struct Row {
    int32_t x;
    float knob, ratio;
  } rows[] = {{270, 150, 0.75f}, {260, 140, 0.7f}, {400, 200, 1.0f}, {0, 0, 0.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    step({moveTo(row.x, 120)});
    EXPECT_FLOAT_EQ(knobX(), row.knob);
    EXPECT_FLOAT_EQ(slider->gauge()->ratio(), row.ratio);
  }
  EXPECT_EQ(heard.values, (std::vector<float>{75, 70, 100, 0}));
  step({release(0, 120)});
  EXPECT_EQ(touches()->isSingleTouchLocked(), 0);
  EXPECT_FALSE(collisions()->hasCapturedNode());

  // In own-font mode the slider leaves the other fingers alone.
  manager->setOwnFontMode(1);
  // The last drag left the knob at 0, which is 100 to 140 on the screen, so this press is at its
  // left edge.
  step({press(100, 120)});
  EXPECT_EQ(touches()->isSingleTouchLocked(), 0);
  step({release(100, 120)});
  manager->setOwnFontMode(0);
}

TEST_F(SliderBarTest, TheKnobStepAndAValueSetFromOutside) {
  make(240);
  struct Row {
    // The step is the knob's position plus delta times the travel of 200, held within 0 to 200.
    // For value 50 the knob is at 100: 0.1 gives 120, -0.6 would give -20 and becomes 0, and 0.7
    // would give 240 and becomes 200.
    float value, delta, step;
  } rows[] = {{50, 0, 100}, {50, 0.1f, 120}, {50, -0.6f, 0}, {50, 0.7f, 200}, {25, 0, 50}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " " + std::to_string(row.delta));
    slider->setValue(row.value);
    EXPECT_FLOAT_EQ(knobX(), row.value * 2.0f);
    EXPECT_FLOAT_EQ(slider->getKnobStep(row.delta), row.step);
  }
  // The last row left the knob at 50. Doubling its horizontal scale doubles the step for no delta,
  // from 50 to 100.
  slider->knob()->setScale(2.0f, 1.0f);
  EXPECT_FLOAT_EQ(slider->getKnobStep(0.0f), 100.0f);
  // The cast makes the comparison one between interface pointers, whose address may differ from
  // that of the slider object itself.
  EXPECT_EQ(slider->querySliderBar(), static_cast<IGuiSliderBar*>(slider.get()));
}

TEST_F(SliderBarTest, AKnobAsWideAsItsBarMovesNothingAndSetsNoRate) {
  // A knob of 40 leaves a travel of 0 in a bar of 40 and of -10 in a bar of 30, so both the zero
  // and the negative case are covered.
  for (int width : {40, 30}) {
    SCOPED_TRACE(width);
    make(width);
    EXPECT_EQ(slider->getKnobStep(0.1f), 0.0f);
    const float before = knobX();
    // The value still reaches the gauge, which is why its ratio is 0.8 below, although the knob
    // has no room to show it.
    slider->setValue(80.0f);
    EXPECT_EQ(knobX(), before);
    heard.values.clear();
    step({press(110, 120)});
    step({moveTo(130, 120)});
    EXPECT_EQ(knobX(), before);
    EXPECT_FLOAT_EQ(slider->gauge()->ratio(), 0.8f) << "the value set before, not a division by 0";
    EXPECT_TRUE(heard.values.empty());
    step({release(130, 120)});
    // Destroys this slider before the next width builds its own; make alone would construct the
    // new one while the old still exists.
    slider.reset();
  }
}

}  // namespace
}  // namespace mk::gui
