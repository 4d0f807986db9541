// Buttons drawn for real into a 1280 x 540 back buffer on the software GPU and compared with the
// reference pictures in tests/data/frames (each channel within 8, at most 0.5 % of the pixels off;
// QEL_UPDATE_GOLDEN=1 writes them and fails). Each button is a white face under a timeline whose state
// labels drive its face's colour: "off" grey, "down_start" dark orange, "on_start" green. A plain button pressed
// through its collision shows its pressed colour; a toggle button clicked shows its down colour.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/tests/layer_frame_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "qel_build_paths.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

constexpr uint16_t kWidth = 1280, kHeight = 540;

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string key(int frame, const std::string& fields) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame>" + fields + "</AnimationKey>";
}
std::string label(int frame, const char* type, const char* name) {
  return key(frame, std::string("<LabelType>") + type + "</LabelType><Label>" + name + "</Label>");
}
std::string colour(int frame, float r, float g, float b) {
  return key(frame, "<MulColor><R>" + std::to_string(r) + "</R><G>" + std::to_string(g) + "</G><B>" +
                        std::to_string(b) + "</B></MulColor>");
}
// The button's state labels, each a still frame.
std::string stateLabels() {
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer>"
         "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         label(0, "Play", "off") + label(1, "Stop", "off_end") + label(10, "Play", "down_start") +
         label(11, "Stop", "down_end") + label(20, "Play", "on_start") + label(21, "Stop", "on_end") +
         "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}
// The face's colour at the times of those labels.
std::string faceColours() {
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer>"
         "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfColorKey\"><Keys>" +
         colour(0, 0.5f, 0.5f, 0.5f) + colour(1, 0.5f, 0.5f, 0.5f) + colour(10, 0.8f, 0.4f, 0.1f) +
         colour(11, 0.8f, 0.4f, 0.1f) + colour(20, 0.2f, 0.8f, 0.3f) + colour(21, 0.2f, 0.8f, 0.3f) +
         "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}
std::string button(const char* name, int x, int y, bool toggle) {
  return std::string("<ButtonComponentNode><Name>") + name + "</Name>" + place(x, y, 320, 200) +
         "<Children><ImageNode><Name>face</Name>" + place(0, 0, 320, 200) + "<Children/>" + faceColours() +
         "<ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode><CollisionNode><Name>hit</Name>" +
         place(0, 0, 320, 200) + "<Children/></CollisionNode></Children>" + stateLabels() +
         "<Label/><TextName/><CollisionName>hit</CollisionName><ActionParam>" + name + "</ActionParam>" +
         (toggle ? "<IsUseToggle>true</IsUseToggle>" : "") + "</ButtonComponentNode>";
}

class ButtonFramesTest : public ::testing::Test, public testing::LayerFrameFixture {
protected:
  ButtonFramesTest() {
    manager->setScreenRect(kWidth, kHeight, 0, 0);
    manager->setAspectLimits(720, 960, 0, 0);
    system->setMouseMode(0);
    system->setCollisionMode(1);
  }
  static std::array<int, 3> at(const std::vector<uint8_t>& rgba, int x, int y) {
    return nutmeg::testing::pixelAt(rgba, kWidth, x, y);
  }
  // One GUI update: the batch, the manager's update, the layer's.
  void step(GuiLayer* layer, std::vector<GuiInputEvent> events, float dt = 0.1f) {
    if (!events.empty()) manager->getTouchManager()->setTouch(events.data(), int32_t(events.size()));
    manager->update(dt);
    layer->update(dt, false);
  }
};

TEST_F(ButtonFramesTest, APressedAndAToggledButton) {
  const std::string xml = "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280"
                          "</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>w"
                          "</Name>" +
                          place(0, 0, 1280, 720) + "<Children>" + button("plain", 160, 200, false) +
                          button("toggle", 800, 200, true) + "</Children></WidgetNode></Widgets></Layer>";
  GuiLayer* layer = loadLayerFile("buttons", xml, false);
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  layer->notifyOpened();
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  step(layer, {});
  // The design is letterboxed into 960 x 540 at 0.75 from x 160: the plain button covers 280-520 by
  // 150-300 on the screen, the toggle 760-1000.
  const std::vector<uint8_t> idle = drawFrame(target, layer, 0xFF302820u);
  EXPECT_EQ(at(idle, 400, 225), (std::array<int, 3>{128, 128, 128}));
  EXPECT_EQ(at(idle, 880, 225), (std::array<int, 3>{128, 128, 128}));

  step(layer, {{400, 225, 0, 1}});  // the plain one pressed and held
  step(layer, {});
  step(layer, {{880, 225, 0, 1}}, 0.1f);  // a second press elsewhere drops the first (no multi-touch)
  step(layer, {{880, 225, 0, 2}}, 1.0f);  // and its slow release clicks the toggle down
  step(layer, {});
  step(layer, {{400, 225, 0, 1}});  // the plain one pressed again, and held for the picture
  step(layer, {});
  auto* toggle = layer->widgets()[0]->findByName(NmQID("toggle"))->asButtonComponentNode();
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isToggleDown());
  const std::vector<uint8_t> pressed = drawFrame(target, layer, 0xFF302820u);
  EXPECT_EQ(at(pressed, 400, 225), (std::array<int, 3>{204, 102, 26}));
  EXPECT_EQ(at(pressed, 880, 225), (std::array<int, 3>{51, 204, 76}));
  nutmeg::testing::expectMatchesReference(pressed, kWidth, kHeight,
                                          std::string(GUI_PICTURE_FRAME_DIR) + "/buttons_pressed_toggled.png");
}

}  // namespace
}  // namespace mk::gui
