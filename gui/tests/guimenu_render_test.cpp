// A menu opening for real on a 1280 x 540 back buffer (a 2560 x 1080 screen's aspect) on the software
// GPU: its 1280 x 720 layer holds an image, an atlas cell, a nine-grid frame and a digit string, is
// letterboxed into 960 x 540 and opened with a fade and a slide from the left. Frames at progress 0,
// 0.5 and 1, with the letterbox bars in the present colour, are compared with the reference pictures in
// tests/data/frames (each channel within 8, at most 0.5 % of the pixels off; QEL_UPDATE_GOLDEN=1 writes
// them and fails), and so is the opened menu under the colour filters, with a grey picture and in
// texture low mode.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/menu/guitransition.h"
#include "gui/nodes/imagenode.h"
#include "gui/tests/menu_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/tests/picture_fixture.h"
#include "qel_build_paths.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmQID;

constexpr uint16_t kWidth = 1280, kHeight = 540;
constexpr uint32_t kClear = 0xFF302820u;  // 0xAABBGGRR
constexpr int32_t kBarR = 200, kBarG = 40, kBarB = 160;

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string asset(const char* label, const char* path) {
  return std::string("<ImageAsset><ChipList></ChipList><Label>") + label + "</Label><Path>" + path +
         "</Path></ImageAsset>";
}

// Ten glyph cells of 8 x 12: cell n has n + 1 white rows from the bottom, so each digit has its height.
uint32_t barDigits(int32_t x, int32_t y) {
  const int32_t digit = x / 8, cx = x % 8;
  return cx >= 1 && cx <= 6 && 11 - y <= digit ? 0xFFFFFFFFu : 0x00000000u;
}

class MenuFramesTest : public testing::MenuFixture {
protected:
  MenuFramesTest() {
    manager->setScreenRect(kWidth, kHeight, 0, 0);
    manager->setAspectLimits(720, 960, 0, 0);
    manager->update(0.0);
    access.files["/gui/textures/pic.png"] = testing::pngPicture(32, 32, [](int32_t x, int32_t y) {
      static const uint32_t quadrant[4] = {0xFF2020E0u, 0xFF20C020u, 0xFFE04020u, 0xFF20D0E0u};
      return x % 16 == y % 16 ? 0xFFFFFFFFu : quadrant[(y / 16) * 2 + x / 16];
    });
    access.files["/gui/textures/atlas/ui.png"] = testing::pngPicture(64, 64, [](int32_t x, int32_t y) {
      const int32_t dx = x - 28, dy = y - 28, d = dx * dx + dy * dy;
      return d <= 121 && d >= 49 ? 0xFF30A0FFu : 0x00000000u;
    });
    access.files["/gui/textures/atlas/ui.xml"] =
        "<TextureAtlas><SubTexture name=\"ring.png\" x=\"16\" y=\"16\" width=\"24\" height=\"24\"/></TextureAtlas>";
    access.files["/gui/textures/frame.png"] = testing::pngPicture(24, 24, [](int32_t x, int32_t y) {
      const bool edgeX = x < 6 || x >= 18, edgeY = y < 6 || y >= 18;
      if (edgeX && edgeY) return 0xFFFF00FFu;
      return edgeX || edgeY ? 0xFFFFFF00u : 0xFF602010u;
    });
    access.files["/gui/textures/digits.png"] = testing::pngPicture(80, 12, barDigits);
    access.files["/gui/layers/show.gut"] =
        "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
        "<ResolutionHeight>720</ResolutionHeight><ImageAssets>" +
        asset("pic", "pic.png") + asset("ring", "ring.png") + asset("frame", "frame.png") +
        asset("digits", "digits.png") + "</ImageAssets><Widgets><WidgetNode><Name>w</Name>" + place(0, 0, 1280, 720) +
        "<Children>"
        "<ImageNode><Name>back</Name>" + place(0, 0, 1280, 720) +
        "<MulColor><X>0.25</X><Y>0.3</Y><Z>0.4</Z></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture>"
        "</ImageNode>"
        "<ImageNode><Name>pic</Name>" + place(80, 80, 256, 256) + "<Children/><ImageAssetLabel>pic</ImageAssetLabel>"
        "</ImageNode>"
        "<ImageNode><Name>ring</Name>" + place(420, 80, 192, 192) +
        "<Children/><ImageAssetLabel>ring</ImageAssetLabel></ImageNode>"
        "<NineGridNode><Name>frame</Name>" + place(700, 80, 480, 320) +
        "<Children/><ImageAssetLabel>frame</ImageAssetLabel><RectOffset><L>6</L><T>6</T><R>6</R><B>6</B></RectOffset>"
        "</NineGridNode>"
        "<NumericalNode><Name>digits</Name>" + place(80, 480, 480, 96) +
        "<Scale><X>4</X><Y>4</Y></Scale><Children/><ImageAssetLabel>digits</ImageAssetLabel><NumWidth>8</NumWidth>"
        "<SendWidth>10</SendWidth><NumFigure>10</NumFigure><DummyValue>9876543210</DummyValue></NumericalNode>"
        "</Children></WidgetNode></Widgets></Layer>";
    addMenuFile("show",
                "<atlas><file layout=\"ui.xml\" image=\"ui.png\"/></atlas><hLayer><layer>show</layer></hLayer>");
  }

  // One frame as the program draws it: the manager's pass 0 over a cleared back buffer, then its
  // present with the letterbox bars.
  std::vector<uint8_t> drawFrame(nutmeg::testing::RealDrawLayer& target) {
    NmDwApi::setAttachment(nullptr);
    NmDwApi::clear(kClear);
    manager->draw(0, nullptr);
    manager->present(1, kBarR, kBarG, kBarB, 255);
    NmDwApi::setScissor(false, 0, 0, 0, 0);
    return target.frame();
  }
  static void expectReference(const std::vector<uint8_t>& frame, const char* name) {
    nutmeg::testing::expectMatchesReference(frame, kWidth, kHeight,
                                            std::string(GUI_PICTURE_FRAME_DIR) + "/" + name + ".png");
  }
  // The menu opened at once, updated and ready to draw.
  GuiMenu* openNow() {
    GuiMenu* menu = load("show");
    EXPECT_TRUE(transitions()->pushMenu(NmQID("show"), kTransitionAlpha | kTransitionSlideRight, 0.0f));
    manager->update(0.0);
    manager->update(0.0);
    return menu;
  }
  static std::array<int, 3> at(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

TEST_F(MenuFramesTest, OpeningWithAFadeAndASlide) {
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  GuiMenu* menu = load("show");
  ASSERT_NE(menu, nullptr);
  GuiLayer* layer = landscapeLayer(menu);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->letterboxed);
  ASSERT_TRUE(transitions()->openMenu(NmQID("show"), kTransitionAlpha | kTransitionSlideRight, 1.0f));
  manager->update(0.0);  // the opening starts; the menu joins the active list
  manager->update(0.0);  // progress 0: transparent, one design width to the left
  EXPECT_FLOAT_EQ(layer->alpha, 0.0f);
  EXPECT_FLOAT_EQ(layer->slideOffset[0], -1280.0f);
  const std::vector<uint8_t> start = drawFrame(target);
  EXPECT_EQ(at(start, 80, 270), (std::array<int, 3>{kBarR, kBarG, kBarB}));  // a bar
  EXPECT_EQ(at(start, 640, 270), (std::array<int, 3>{0x20, 0x28, 0x30}));   // nothing drawn yet
  expectReference(start, "menu_open_0");

  manager->update(0.5);
  EXPECT_FLOAT_EQ(layer->alpha, 0.5f);
  EXPECT_NEAR(layer->slideOffset[0], -1280.0f + std::sin(0.7853982f) * 1280.0f, 1e-3f);
  expectReference(drawFrame(target), "menu_open_half");

  manager->update(0.5);
  EXPECT_FLOAT_EQ(layer->alpha, 1.0f);
  EXPECT_FLOAT_EQ(layer->slideOffset[0], 0.0f);
  const std::vector<uint8_t> end = drawFrame(target);
  EXPECT_EQ(at(end, 80, 270), (std::array<int, 3>{kBarR, kBarG, kBarB}));
  expectReference(end, "menu_open_1");
  manager->update(0.1);  // past the end
  manager->update(0.0);  // opened
  EXPECT_TRUE(menu->isOpened());
}

// The opened menu under the three colour filters, and with its picture turned grey.
TEST_F(MenuFramesTest, ColourFiltersAndAGreyImage) {
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  GuiMenu* menu = openNow();
  ASSERT_NE(menu, nullptr);
  for (int32_t mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    manager->setColorFilterMode(mode);
    expectReference(drawFrame(target), ("menu_filter" + std::to_string(mode)).c_str());
  }
  manager->setColorFilterMode(0);
  std::vector<ImageNode*> images;
  menu->collect(images, NmQID(), &GuiObject::asImageNode);
  ASSERT_EQ(images.size(), 3u);
  images[1]->setGrayscale(true);  // the picture
  manager->update(0.0);
  const std::vector<uint8_t> grey = drawFrame(target);
  const std::array<int, 3> red = at(grey, 240, 80);  // its red quadrant, grey now
  EXPECT_EQ(red[0], red[1]);
  EXPECT_EQ(red[1], red[2]);
  expectReference(grey, "menu_grey");
}

// The same menu read in texture low mode: every texture at half size, drawn at the same places.
TEST_F(MenuFramesTest, TextureLowMode) {
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  manager->setTextureLowMode(1);
  ASSERT_NE(openNow(), nullptr);
  expectReference(drawFrame(target), "menu_low");
}

}  // namespace
}  // namespace mk::gui
