// A gauge read from a layer file and drawn for real into a 1280 x 720 back buffer on the software GPU,
// at half its range, compared with the reference picture in tests/data/frames (each channel within 8, at
// most 0.5 % of the pixels off; QEL_UPDATE_GOLDEN=1 writes it and fails). Its back is a dark slate bar;
// its front a nine-grid with magenta corners, yellow edges and a green centre, which keeps its two
// 8-pixel borders and stretches its middle over half the rest of the width.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/tests/layer_frame_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/widgetnode.h"
#include "gui/tests/picture_fixture.h"
#include "qel_build_paths.h"
#include "gui/widgets/gaugecomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

constexpr uint16_t kWidth = 1280, kHeight = 720;
constexpr std::array<int, 3> kGround{0x18, 0x18, 0x20}, kBack{0x40, 0x48, 0x58};
constexpr std::array<int, 3> kCorner{0xFF, 0x00, 0xFF}, kEdge{0xFF, 0xFF, 0x00}, kCentre{0x20, 0xC0, 0x40};

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}

// A gauge 800 x 80 at (240, 320), its range 0 to 100 and its default value 50.
std::string layerXml() {
  const std::string back = "<ImageNode><Name>back</Name>" + place(0, 0, 800, 80) +
                           "<MulColor><R>0.250980</R><G>0.282353</G><B>0.345098</B></MulColor><Children/>"
                           "<ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
  const std::string front = "<NineGridNode><Name>front</Name>" + place(0, 0, 800, 80) +
                            "<Children/><ImageAssetLabel>frame</ImageAssetLabel>"
                            "<RectOffset><L>8</L><T>8</T><R>8</R><B>8</B></RectOffset></NineGridNode>";
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><ImageAssets><ImageAsset><ChipList></ChipList><Label>frame</Label>"
         "<Path>frame.png</Path></ImageAsset></ImageAssets><Widgets><WidgetNode><Name>w</Name>" +
         place(0, 0, 1280, 720) + "<Children><GaugeComponentNode><Name>gauge</Name>" + place(240, 320, 800, 80) +
         "<Children>" + back + front +
         "</Children><FrontName>front</FrontName><DefaultMin>0</DefaultMin><DefaultMax>100</DefaultMax>"
         "<DefaultValue>50</DefaultValue></GaugeComponentNode></Children></WidgetNode></Widgets></Layer>";
}

class GaugeFramesTest : public ::testing::Test, public testing::LayerFrameFixture {
protected:
  GaugeFramesTest() {
    manager->setScreenRect(kWidth, kHeight, 0, 0);
    // Textures are opened by their full path: the data root is made absolute for them.
    manager->setRootPath("/data");
    access.files["/data/layers/gauge.gut"] = layerXml();
    // The front's picture: 24 x 24, its 8-pixel borders yellow with magenta corners, its centre green.
    access.files["/data/textures/frame.png"] = testing::pngPicture(24, 24, [](int32_t x, int32_t y) {
      const bool edgeX = x < 8 || x >= 16, edgeY = y < 8 || y >= 16;
      if (edgeX && edgeY) return 0xFFFF00FFu;
      return edgeX || edgeY ? 0xFF00FFFFu : 0xFF40C020u;
    });
  }
  static std::array<int, 3> at(const std::vector<uint8_t>& rgba, int x, int y) {
    return nutmeg::testing::pixelAt(rgba, kWidth, x, y);
  }
};

TEST_F(GaugeFramesTest, HalfTheFrontOverItsBack) {
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);  // before the layer, whose textures it makes
  GuiLayer* layer = manager->loadLayer("gauge", "", false);
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  auto* gauge = layer->widgets()[0]->findByName(NmQID("gauge"))->asGaugeComponentNode();
  ASSERT_NE(gauge, nullptr);
  ASSERT_NE(gauge->front(), nullptr);
  EXPECT_EQ(gauge->frontFullWidth(), 800.0f);
  gauge->applyDefaults();
  EXPECT_EQ(gauge->ratio(), 0.5f);
  float w = 0.0f, h = 0.0f;
  gauge->front()->getSize(w, h);
  EXPECT_EQ(w, 8.0f + 8.0f + (800.0f - 16.0f) * 0.5f);  // 408: from x 240 to 648
  manager->update(0.0f);
  layer->update(0.0f, false);
  const std::vector<uint8_t> frame = drawFrame(target, layer, 0xFF201818u);
  EXPECT_EQ(at(frame, 243, 323), kCorner);   // the front's left corner
  EXPECT_EQ(at(frame, 400, 323), kEdge);     // its stretched top edge
  EXPECT_EQ(at(frame, 440, 360), kCentre);   // its centre
  EXPECT_EQ(at(frame, 644, 396), kCorner);   // its right corner, where half the width ends
  EXPECT_EQ(at(frame, 652, 360), kBack);     // the back beyond it
  EXPECT_EQ(at(frame, 1036, 360), kBack);    // to the gauge's end
  EXPECT_EQ(at(frame, 1044, 360), kGround);  // and nothing past the gauge
  EXPECT_EQ(at(frame, 640, 316), kGround);
  nutmeg::testing::expectMatchesReference(frame, kWidth, kHeight,
                                          std::string(GUI_PICTURE_FRAME_DIR) + "/gauge_half.png");
}

}  // namespace
}  // namespace mk::gui
