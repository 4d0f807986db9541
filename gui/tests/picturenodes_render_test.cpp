// Picture nodes drawn for real: image chips, an atlas cell, a nine-grid frame and digit strings through
// the drawing layer into a 256 x 144 target on the software GPU, read back and compared with the
// reference pictures in tests/data/frames (each channel within 8, at most 0.5 % of the pixels off);
// QEL_UPDATE_GOLDEN=1 writes the references instead and fails.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guifitting.h"
#include "gui/image/guiimageasset.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"
#include "gui/tests/picture_fixture.h"
#include "qel_build_paths.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmQID;
using testing::pngPicture;

// These also size the viewport and the projection and give the row length `at()` steps by, so one
// screen unit of the scene is one pixel of the target.
constexpr int32_t kWidth = 256, kHeight = 144;

// The seven segments of a digit in an 8 x 12 cell: top, top right, bottom right, bottom, bottom left,
// top left, middle.
bool segmentPixel(int32_t digit, int32_t x, int32_t y) {
  static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // No range check here: `digit` must be 0 to 9, which digitStrip ensures by calling this for
  // cells below 10 only.
  const uint8_t on = kSegments[digit];
  // Columns 0 and 7 and rows 0 and 11 stay unlit, so neighbouring digits never touch even when the
  // cells are drawn edge to edge.
  const bool left = x >= 1 && x <= 2, right = x >= 5 && x <= 6, across = x >= 1 && x <= 6;
  const bool top = y >= 1 && y <= 5, bottom = y >= 6 && y <= 10;
  // Each of the seven low bits switches one bar, in the order listed above the function. The
  // middle bar takes rows 5 and 6, the last row of the upper half and the first of the lower, so
  // it joins both.
  return ((on & 0x01) && across && y == 1) || ((on & 0x02) && right && top) || ((on & 0x04) && right && bottom) ||
         ((on & 0x08) && across && y == 10) || ((on & 0x10) && left && bottom) || ((on & 0x20) && left && top) ||
         ((on & 0x40) && across && (y == 5 || y == 6));
}

// 18 glyph cells: the digits, then '/', ':', '?', ',', '.' and three currency marks (a box, a cross, a
// bar) as plain shapes.
uint32_t digitStrip(int32_t x, int32_t y) {
  // Column 83 of the strip, for example, is column 3 of cell 10.
  const int32_t cell = x / 8, cx = x % 8;
  bool on = false;
  if (cell < 10) {
    on = segmentPixel(cell, cx, y);
  } else {
    switch (cell) {
      // Integer division walks the stroke from column 7 in row 0 to column 0 in row 11; row 5
      // gives 35 / 11 = 3 and so column 4.
      case 10: on = cx == 7 - y * 7 / 11; break;                          // '/'
      case 11: on = cx >= 3 && cx <= 4 && (y == 3 || y == 8); break;      // ':'
      case 12: on = (cx >= 2 && cx <= 5 && y == 1) || (cx == 5 && y < 6) || (cx == 4 && y == 10); break;
      case 13: on = cx == 3 && y >= 9; break;                             // ','
      case 14: on = cx >= 3 && cx <= 4 && y >= 9 && y <= 10; break;      // '.'
      case 15: on = (cx == 1 || cx == 6 || y == 1 || y == 10) && cx >= 1 && cx <= 6 && y >= 1 && y <= 10; break;
      case 16: on = (cx == y * 7 / 11 || cx == 7 - y * 7 / 11); break;
      default: on = y >= 5 && y <= 6; break;
    }
  }
  // Unlit pixels have zero alpha, so with alpha blending the background shows between the strokes.
  return on ? 0xFFFFFFFFu : 0x00000000u;
}

class PictureFramesTest : public ::testing::Test, public testing::PictureFixture {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test draws without an
    // instance or a target.
    ASSERT_NE(nutmeg::testing::sharedInstance(), nullptr);
    NmDwApi::initialize(nutmeg::testing::sharedInstance());
    target_ = nutmeg::dw::NmTexture::createForAttachment(nutmeg::dw::NmPixelRGBA8, kWidth, kHeight);
    ASSERT_NE(target_.get(), nullptr);
    ASSERT_EQ(NmDwApi::setAttachment(target_.get()), zvkSUCCESS);
    NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
    NmDwApi::setDepthState(false, false);
    NmDwApi::setCullMode(0);
    NmDwApi::setViewport(0, 0, kWidth, kHeight);
    NmDwApi::setViewProjection(projection_.data());
    NmDwApi::clear(0xFF403830u);

    // Four quadrants, each crossed by a white diagonal.
    addTexture("sheet.png", pngPicture(32, 32, [](int32_t x, int32_t y) {
                 // The diagonal runs from top left to bottom right in each quadrant, which makes a
                 // flipped chip visible in the picture. Below it, (20, 5) gives index 0 * 2 + 1 =
                 // 1, the top right colour.
                 if (x % 16 == y % 16) return 0xFFFFFFFFu;
                 static const uint32_t quadrant[4] = {0xFF2020E0u, 0xFF20C020u, 0xFFE04020u, 0xFF20D0E0u};
                 return quadrant[(y / 16) * 2 + x / 16];
               }));
    // An atlas with a ring at (16, 16, 24, 24).
    addTexture("atlas/ui.png", pngPicture(64, 64, [](int32_t x, int32_t y) {
                 // The centre (28, 28) is the middle of the atlas cell and the radii are 7 and 11,
                 // so the whole ring lies inside the cell.
                 const int32_t dx = x - 28, dy = y - 28, d = dx * dx + dy * dy;
                 return d <= 121 && d >= 49 ? 0xFF30A0FFu : 0x00000000u;
               }));
    // The asset "ring" uses this cell name as its path. There is no texture file called ring.png,
    // so its picture can come from the atlas alone.
    access.files["/data/gui/textures/atlas/ui.xml"] =
        "<TextureAtlas><SubTexture name=\"ring.png\" x=\"16\" y=\"16\" width=\"24\" height=\"24\"/></TextureAtlas>";
    // A frame: magenta corners, cyan edges and a dark blue centre, 6 pixels wide.
    addTexture("frame.png", pngPicture(24, 24, [](int32_t x, int32_t y) {
                 // Corners are where both tests hold. The 6 pixel border is the same as the
                 // offsets given to the nine-grid node, so no colour spills into a neighbouring
                 // part.
                 const bool edgeX = x < 6 || x >= 18, edgeY = y < 6 || y >= 18;
                 if (edgeX && edgeY) return 0xFFFF00FFu;
                 if (edgeX || edgeY) return 0xFFFFFF00u;
                 return 0xFF602010u;
               }));
    // 144 is 18 cells of 8 pixels.
    addTexture("digits.png", pngPicture(144, 12, digitStrip));
  }
  void TearDown() override {
    // The target is detached before it is released, and released before the drawing layer shuts
    // down.
    NmDwApi::setAttachment(nullptr);
    target_.release();
    NmDwApi::finalize();
  }

  // The assets (read after the mode is set) and the nodes of the scene.
  void buildScene() {
    // The atlas goes first, because the path of "ring" has a meaning only once its cells are
    // known.
    ASSERT_NE(manager->loadAtlasInfo(nullptr, "ui.xml", "ui.png"), nullptr);
    addAsset("sheet", "sheet.png", {{0, 0, 16, 16}, {16, 0, 16, 16}, {0, 16, 16, 16}, {16, 16, 16, 16}});
    addAsset("whole", "sheet.png", {});
    addAsset("ring", "ring.png", {});
    addAsset("frame", "frame.png", {});
    addAsset("digits", "digits.png", {});
    // The node is owned by `nodes_`; `images_` keeps a plain pointer, so `images_.back()` below is
    // the node just made.
    auto image = [&](float x, float y, float w, float h, const char* asset) {
      auto node = std::make_unique<ImageNode>(layer.get(), nullptr);
      if (asset != nullptr) node->setImageAsset(NmQID(asset));
      node->setPosition(x, y);
      node->setSize(w, h);
      images_.push_back(node.get());
      nodes_.push_back(std::move(node));
    };
    image(8, 8, 48, 48, "whole");
    image(64, 8, 32, 32, "sheet");
    images_.back()->setChipIndex(1);
    image(64, 44, 32, 16, "sheet");
    images_.back()->setChipIndex(2);
    // The mirrored chip shows its white diagonal running from top right to bottom left.
    images_.back()->setFlipH(true);
    image(104, 8, 40, 40, "ring");
    // No asset at all: with NoTexture set, this node is a plain rectangle tinted by its colour.
    image(152, 8, 40, 40, nullptr);
    images_.back()->setNoTexture(true);
    images_.back()->setMulColor(1.0f, 0.5f, 0.1f);

    auto grid = std::make_unique<NineGridNode>(layer.get(), nullptr);
    grid->setImageAsset(NmQID("frame"));
    grid->setOffsets({6, 6, 6, 6});
    grid->setPosition(8, 72);
    grid->setSize(120, 40);
    nodes_.push_back(std::move(grid));

    auto number = [&](float y, const char* keys, void (*set)(NumericalNode&)) {
      auto node = std::make_unique<NumericalNode>(layer.get(), nullptr);
      // `element()` keeps its parsed text only until the next call, so the node is loaded at once
      // and the element is not stored.
      node->load(element(std::string("<NumericalNode><Name>n</Name><Position><X>140</X><Y>") +
                         std::to_string(int(y)) +
                         "</Y></Position><Size><W>108</W><H>16</H></Size><ImageAssetLabel>digits</ImageAssetLabel>"
                         "<NumWidth>8</NumWidth><SendWidth>10</SendWidth><NumFigure>10</NumFigure>" +
                         keys + "</NumericalNode>"));
      set(*node);
      nodes_.push_back(std::move(node));
    };
    // The text is "pppppp4207", ten glyphs and 9 * 10 + 8 = 98 pixels wide, so it starts at 140 +
    // 108 - 98 = 150.
    number(72, "<ZeroPadding>true</ZeroPadding><Alignment>RightMiddle</Alignment>",
           [](NumericalNode& n) { n.setInteger(4207); });
    number(92, "<IsUsePrice>true</IsUsePrice>", [](NumericalNode& n) { n.setPrice(1, 1234.5f); });
    number(112, "", [](NumericalNode& n) { n.setFraction(3, 10); });
    number(112, "<Alignment>RightTop</Alignment>", [](NumericalNode& n) { n.setNumber("12:05?"); });
  }
  void drawScene() {
    for (const auto& node : nodes_) {
      node->refresh(0, false);
      node->draw();
    }
  }
  std::vector<uint8_t> frame() {
    // Queued draws are submitted and finished before the read back; without the wait the pixels
    // could be those of an incomplete frame.
    NmDwApi::flush();
    NmDwApi::waitAll();
    return nutmeg::testing::readRgba(target_->texture());
  }
  void expectFrame(const char* name) {
    nutmeg::testing::expectMatchesReference(frame(), kWidth, kHeight,
                                            std::string(GUI_PICTURE_FRAME_DIR) + "/" + name + ".png");
  }
  static std::array<int, 3> at(const std::vector<uint8_t>& rgba, int32_t x, int32_t y) {
    // Rows are tightly packed with four bytes a pixel: (9, 73) starts at byte (73 * 256 + 9) * 4 =
    // 74788. Alpha is left out of the result.
    const uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }

  const GuiMatrix projection_ = screenOrthographic(kWidth, kHeight);
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> target_;
  // As members of the derived class the nodes are destroyed before the fixture base lets go of the
  // layer they were built on.
  std::vector<std::unique_ptr<GuiNode>> nodes_;
  std::vector<ImageNode*> images_;
};

TEST_F(PictureFramesTest, ChipsAnAtlasCellANineGridAndDigits) {
  buildScene();
  drawScene();
  const std::vector<uint8_t> pixels = frame();
  // The grid starts at (8, 72), so these three points lie well inside flat colour areas and can be
  // compared exactly, without the tolerance of the reference picture.
  EXPECT_EQ(at(pixels, 9, 73), (std::array<int, 3>{255, 0, 255}));     // a corner of the frame
  EXPECT_EQ(at(pixels, 60, 74), (std::array<int, 3>{0, 255, 255}));    // its stretched top edge
  EXPECT_EQ(at(pixels, 60, 90), (std::array<int, 3>{16, 32, 96}));     // its centre
  expectFrame("pictures");
}

TEST_F(PictureFramesTest, ColourFiltersAndAGreyImage) {
  buildScene();
  for (int32_t mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    // The modes share one target, so each starts from a fresh background; otherwise the blended
    // parts would mix with the frame before.
    NmDwApi::clear(0xFF403830u);
    manager->setColorFilterMode(mode);
    drawScene();
    expectFrame(("pictures_filter" + std::to_string(mode)).c_str());
  }
  manager->setColorFilterMode(0);
  NmDwApi::clear(0xFF403830u);
  // Index 0 is the node showing "whole", the first one buildScene makes.
  images_[0]->setGrayscale(true);
  drawScene();
  const std::vector<uint8_t> pixels = frame();
  const std::array<int, 3> grey = at(pixels, 12, 14);  // the red quadrant, grey now
  // Equal channels prove the picture is grey; how bright it is gets checked by the reference
  // picture.
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  expectFrame("pictures_grey");
}

TEST_F(PictureFramesTest, TextureLowModeDrawsTheSameSceneFromHalfSizeTextures) {
  // This has to come before buildScene, which loads the textures. The node sizes and offsets stay
  // those of the other tests.
  manager->setTextureLowMode(1);
  buildScene();
  drawScene();
  expectFrame("pictures_low");
}

}  // namespace
}  // namespace mk::gui
