// A list of 100 rows drawn for real into a 1280 x 720 back buffer on the software GPU, mid-glide, and
// compared with the reference picture in tests/data/frames (each channel within 8, at most 0.5 % of
// the pixels off; QEL_UPDATE_GOLDEN=1 writes it and fails). Each row is a bar whose colour runs from
// blue (row 0) to orange (row 99); the list's view clips its rows, and its scroll bar, faded in by the
// press, shows a knob a tenth of the track long where the content stands.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/tests/layer_frame_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "qel_build_paths.h"
#include "gui/tests/scroll_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/scrollbarcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

constexpr uint16_t kWidth = 1280, kHeight = 720;

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string plain(const char* name, int x, int y, int w, int h, float r, float g, float b) {
  return std::string("<ImageNode><Name>") + name + "</Name>" + place(x, y, w, h) + "<MulColor><R>" +
         std::to_string(r) + "</R><G>" + std::to_string(g) + "</G><B>" + std::to_string(b) +
         "</B></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}
std::string hit(const char* name, int w, int h) {
  return std::string("<CollisionNode><Name>") + name + "</Name>" + place(0, 0, w, h) + "<Children/></CollisionNode>";
}

// A list 400 x 600 at (440, 60): rows 400 x 60, a view clipping them, a bar 12 wide at its right.
std::string layerXml() {
  const std::string item = "<ListItemComponentNode><Name>item</Name>" + place(0, 0, 380, 60) + "<Children>" +
                           plain("face", 4, 2, 372, 56, 1, 1, 1) + hit("hit", 380, 60) +
                           "</Children><CollisionName>hit</CollisionName></ListItemComponentNode>";
  const std::string bar = "<ScrollbarComponentNode><Name>bar</Name>" + place(386, 0, 12, 600) + "<Children>" +
                          plain("track", 0, 0, 12, 600, 0.25f, 0.25f, 0.3f) + "<ButtonComponentNode><Name>knob</Name>" +
                          place(0, 0, 12, 60) + "<Children>" + plain("grip", 0, 0, 12, 60, 0.9f, 0.9f, 0.9f) +
                          hit("knobhit", 12, 60) +
                          "</Children><Label/><TextName/><CollisionName>knobhit</CollisionName></ButtonComponentNode>"
                          "</Children><CollisionName/><ButtonName>knob</ButtonName></ScrollbarComponentNode>";
  const std::string view = "<ScrollviewComponentNode><Name>view</Name>" + place(0, 0, 400, 600) +
                           "<ChildMask>true</ChildMask><Children><ComponentNode><Name>content</Name>" +
                           place(0, 0, 380, 600) + "<Children/></ComponentNode>" + hit("drag", 400, 600) + bar +
                           "</Children><ViewName>content</ViewName><VirticalBarName>bar</VirticalBarName>"
                           "<CollisionName>drag</CollisionName></ScrollviewComponentNode>";
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>w</Name>" +
         place(0, 0, 1280, 720) + "<Children><ListComponentNode><Name>list</Name>" + place(440, 60, 400, 600) +
         "<Children>" + item + view +
         "</Children><Label/><ItemName>item</ItemName><ViewName>view</ViewName><DefaultXNum>1</DefaultXNum>"
         "</ListComponentNode></Children></WidgetNode></Widgets></Layer>";
}

class ListFramesTest : public ::testing::Test, public testing::LayerFrameFixture {
protected:
  ListFramesTest() {
    manager->setScreenRect(kWidth, kHeight, 0, 0);
    system->setMouseMode(0);
    system->setCollisionMode(1);
  }
  static std::array<int, 3> at(const std::vector<uint8_t>& rgba, int x, int y) {
    return nutmeg::testing::pixelAt(rgba, kWidth, x, y);
  }
};

TEST_F(ListFramesTest, AHundredRowsMidGlideWithTheirBar) {
  GuiLayer* layer = loadLayerFile("list", layerXml(), false);
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  layer->notifyOpened();
  auto* list = layer->widgets()[0]->findByName(NmQID("list"))->asListComponentNode();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->createItems(100), 1);
  for (int32_t i = 0; i < 100; ++i) {
    const float t = float(i) / 99.0f;
    list->scrollView()->item(i)->findByName(NmQID("face"))->setMulColor(0.2f + 0.8f * t, 0.3f + 0.3f * t, 1.0f - 0.8f * t);
  }
  ScrollviewComponentNode* view = list->scrollView();
  ASSERT_NE(view->verticalBar(), nullptr);
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  const float dt = 1.0f / 60.0f;
  manager->update(dt);
  layer->update(dt, false);
  // A finger pushes the rows up and lets go at the glide's limit; 0.4 s later the rows still glide.
  testing::ScriptedCollision finger;
  view->onPress(&finger, 640, 400);
  finger.step(0, -30);
  view->onMoveInside(&finger, 640, 370);
  finger.step(0, 0);
  finger.windowY = -1.0f;
  finger.speed = 5000.0f;
  manager->update(dt);
  layer->update(dt, false);
  view->onTouchEnd(&finger);
  for (int32_t frame = 0; frame < 24; ++frame) {
    manager->update(dt);
    layer->update(dt, false);
  }
  EXPECT_EQ(view->scrollPhase(), ScrollviewComponentNode::kGlidePhase);
  float x = 0.0f, y = 0.0f;
  view->getContentPosition(&x, &y);
  EXPECT_NEAR(y, -30.0f - 1500.0f * 0.4f + 0.5f * 1260.0f * 0.16f, 15.0f);
  EXPECT_EQ(view->verticalBar()->getAlpha(), 1.0f);
  const std::vector<uint8_t> frame = drawFrame(target, layer, 0xFF201818u);
  // Above and below the list nothing of the rows shows.
  EXPECT_EQ(at(frame, 640, 50), (std::array<int, 3>{0x18, 0x18, 0x20}));
  EXPECT_EQ(at(frame, 640, 670), (std::array<int, 3>{0x18, 0x18, 0x20}));
  nutmeg::testing::expectMatchesReference(frame, kWidth, kHeight,
                                          std::string(GUI_PICTURE_FRAME_DIR) + "/list_mid_glide.png");
}

}  // namespace
}  // namespace mk::gui
