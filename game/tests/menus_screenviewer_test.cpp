// The screen viewer: its texture on llvmpipe (made, cleared, read back rows from the top), and over
// the real GUI with the fixture "viewer" layout its fitted and panned picture for windows of several
// shapes, two-finger drags that pan it and taps that latch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/app/gamesystem.h"
#include "game/menus/uiscreenviewer.h"
#include "game/tests/menus_gui_fixture.h"
#include "gui/nodes/guinode.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using mk::gui::GuiNode;

TEST(ScreenViewerTexture, IsMadeClearedAndReadBackTopRowFirst) {
  testing::TempDataRoot data;
  testing::EngineInstance engine{data};
  ASSERT_NE(engine.instance, nullptr);
  UiScreenViewer viewer;
  viewer.bindToNodes({});
  ASSERT_NE(viewer.texture(), nullptr);
  const zvkTextureDesc* desc = zvkGetTextureDesc(viewer.texture());
  EXPECT_EQ(desc->extent.width, 1280u);
  EXPECT_EQ(desc->extent.height, 750u);
  EXPECT_EQ(int(desc->format), 16);
  EXPECT_EQ(desc->usage, 3u);

  // Row 3 marked: it comes back 3 rows from the top.
  std::vector<uint8_t> row(1280 * 4);
  for (size_t i = 0; i < row.size(); i += 4) {
    row[i] = 0x11;
    row[i + 1] = 0x22;
    row[i + 2] = 0x33;
    row[i + 3] = 0x44;
  }
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D at{0, 3, 0};
  const zvkExtent3D extent{1280, 1, 1};
  ASSERT_EQ(zvkUpdateTexture(viewer.texture(), &layer, &at, &extent, uint32_t(row.size()), row.data()), zvkSUCCESS);
  std::vector<uint8_t> pixels = viewer.readScreenTexture();
  ASSERT_EQ(pixels.size(), 3840000u);
  EXPECT_EQ(std::memcmp(pixels.data() + 3 * row.size(), row.data(), row.size()), 0);
  EXPECT_NE(std::memcmp(pixels.data() + 746 * row.size(), row.data(), row.size()), 0);

  viewer.clearScreenTexture();
  pixels = viewer.readScreenTexture();
  ASSERT_EQ(pixels.size(), 3840000u);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));

  // Bound again: a new texture replaces the old one.
  zvkTextureData* first = viewer.texture();
  viewer.createScreenTexture();
  EXPECT_NE(viewer.texture(), nullptr);
  EXPECT_NE(viewer.texture(), first);
}

TEST(ScreenViewerTexture, WithoutADeviceThereIsNothingToClearOrRead) {
  UiScreenViewer viewer;
  viewer.bindToNodes({});
  EXPECT_EQ(viewer.texture(), nullptr);
  viewer.clearScreenTexture();
  EXPECT_TRUE(viewer.readScreenTexture().empty());
  EXPECT_EQ((UiScreenViewer::screenTextureSize()), (std::array<uint32_t, 2>{1280, 750}));
  viewer.update(0.016);
  EXPECT_FALSE(viewer.canPan());
}

class ScreenViewerOnGui : public ScreensOnGui {
protected:
  void SetUp() override {
    start(fixtureRoot());
    engine = std::make_unique<testing::EngineInstance>(data);
    screen = screens->openScreen("viewer", false);
    ASSERT_NE(screen, nullptr);
    viewer_ = std::make_unique<UiScreenViewer>();
    viewer_->bindInMenu(screen->menu(), "view");
    ASSERT_EQ(viewer_->nodes().size(), 2u) << "the portrait node, then the landscape one";
    ASSERT_NE(viewer_->texture(), nullptr);
  }
  // The viewer leaves its nodes before the GUI goes, as a screen's controllers do.
  void TearDown() override {
    viewer_.reset();
    ScreensOnGui::TearDown();
  }
  void window(int32_t width, int32_t height) {
    screens->getGuiManager()->setScreenRect(width, height, 0, 0);
    step();
  }
  static std::array<float, 2> positionOf(GuiNode* node) {
    float x = 0.0f, y = 0.0f;
    node->getPosition(x, y);
    return {x, y};
  }
  static std::array<float, 2> sizeOf(GuiNode* node) {
    float w = 0.0f, h = 0.0f;
    node->getSize(w, h);
    return {w, h};
  }
  void touch(const char* what, int32_t x, int32_t y, int32_t fingers) {
    uint8_t handled = 0;
    if (what[0] == 'b') viewer_->onTouchBegan(x, y, fingers, &handled);
    if (what[0] == 'm') viewer_->onTouchMoved(x, y, fingers);
    if (what[0] == 'e') viewer_->onTouchEnded(x, y, fingers, &handled);
  }

  testing::TempDataRoot data;
  std::unique_ptr<testing::EngineInstance> engine;
  GameSystem game;
  UiScreen* screen = nullptr;
  std::unique_ptr<UiScreenViewer> viewer_;
};

TEST_F(ScreenViewerOnGui, ThePictureFitsOrPansByTheWindowsShape) {
  const struct Row {
    const char* what;
    int32_t width, height;
    bool scroll;
    std::array<float, 2> size, position;
    std::array<float, 4> region;
    bool canPan, horizontal;
  } rows[] = {
      // 1920 x 1080 units: the picture fills the height, 1.7066667 as wide, centred.
      {"16:9, fitted", 1280, 720, false, {1080 * 1.7066667f, 1080}, {(1920 - 1080 * 1.7066667f) / 2, 0}, {0, 0, 1, 1},
       false, false},
      // 1920 x 1440 units: the picture fills the width, centred vertically.
      {"4:3, fitted", 1280, 960, false, {1920, 1125}, {0, (1440 - 1125) / 2.0f}, {0, 0, 1, 1}, false, false},
      // Exactly 1125 high: nothing to pan.
      {"1125 high, panning", 1280, 750, true, {1920, 1125}, {0, 0}, {0, 0, 1, 1}, false, false},
      // Centre (0, 0): the visible band is centred on the picture.
      {"16:9, panning", 1280, 720, true, {1920, 1080}, {0, 0}, {0, 0.02f, 1, 0.98f}, true, false},
      {"4:3, panning", 1280, 960, true, {1920, 1440}, {0, 0}, {0.109375f, 0, 0.890625f, 1}, true, true},
  };
  GuiNode* self = viewer_->nodeAt(1);
  GuiNode* outer = viewer_->outer().nodeAt(1);
  GuiNode* col = viewer_->tracker().nodeAt(1);
  ASSERT_TRUE(self != nullptr && outer != nullptr && col != nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    window(row.width, row.height);
    ASSERT_EQ(screens->getGuiManager()->isLandscape(), 1);
    game.scroll = row.scroll;
    viewer_->setCentre(0, 0);
    viewer_->update(0.016);
    for (GuiNode* node : {self, outer, col}) {
      EXPECT_NEAR(sizeOf(node)[0], row.size[0], 0.01f);
      EXPECT_NEAR(sizeOf(node)[1], row.size[1], 0.01f);
    }
    EXPECT_NEAR(positionOf(self)[0], row.position[0], 0.01f);
    EXPECT_NEAR(positionOf(self)[1], row.position[1], 0.01f);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(viewer_->shownRegion()[i], row.region[i], 1e-5f) << i;
    EXPECT_EQ(viewer_->canPan(), row.canPan);
    if (row.scroll) {
      EXPECT_EQ(viewer_->pannedHorizontally(), row.horizontal);
    }
  }
  // Suspended scrolling fits as when it is off.
  window(1280, 720);
  game.scroll = true;
  game.scrollSuspended = true;
  viewer_->update(0.016);
  EXPECT_NEAR(sizeOf(self)[1], 1080.0f, 0.01f);
  EXPECT_FALSE(viewer_->canPan());
}

TEST_F(ScreenViewerOnGui, TwoFingerDragsPanAndTapsLatch) {
  window(1280, 960);  // 1920 x 1440 units at a GUI scale of 2/3: a drag starts past 45 pixels
  game.scroll = true;
  viewer_->setCentre(0, 0);
  viewer_->update(0.016);
  const float base = 0.109375f;
  EXPECT_NEAR(viewer_->shownRegion()[0], base, 1e-5f);
  // One finger never pans.
  touch("began", 100, 100, 1);
  touch("moved", 300, 100, 1);
  touch("ended", 300, 100, 1);
  viewer_->update(0.016);
  EXPECT_FALSE(viewer_->isDragging());
  EXPECT_NEAR(viewer_->shownRegion()[0], base, 1e-5f);
  EXPECT_FALSE(viewer_->tracker().tapChanged());

  // Two fingers: 30 pixels is no drag yet; 30 more is, and that step pans the picture.
  touch("began", 100, 100, 2);
  touch("moved", 70, 100, 2);
  EXPECT_FALSE(viewer_->isDragging());
  EXPECT_EQ(viewer_->tracker().stepX(), 0);
  touch("moved", 40, 100, 2);
  EXPECT_TRUE(viewer_->isDragging());
  EXPECT_EQ(viewer_->tracker().stepX(), -30);
  viewer_->update(0.016);
  EXPECT_EQ(viewer_->tracker().stepX(), 0) << "the step is taken";
  EXPECT_NEAR(viewer_->shownRegion()[0], base + 30.0f / (2.0f / 3.0f) / 1920.0f, 1e-5f);
  // Dragged on past the edge: the picture stops there.
  touch("moved", -900, 100, 2);
  viewer_->update(0.016);
  EXPECT_NEAR(viewer_->shownRegion()[0], 1.0f - 0.78125f, 1e-5f);
  EXPECT_NEAR(viewer_->shownRegion()[2], 1.0f, 1e-5f);
  touch("ended", -900, 100, 2);
  EXPECT_FALSE(viewer_->isDragging());
  EXPECT_FALSE(viewer_->tracker().tapChanged()) << "a drag is no tap";
  // A new centre starts the pan again from it.
  viewer_->setCentre(0, 0);
  viewer_->update(0.016);
  EXPECT_NEAR(viewer_->shownRegion()[0], base, 1e-5f);

  // Two fingers lifted without travelling, in both orders of their touches: a tap each time.
  const struct {
    std::vector<std::pair<const char*, int32_t>> events;
  } taps[] = {
      {{{"began", 2}, {"ended", 2}}},
      {{{"began", 1}, {"began", 1}, {"ended", 1}, {"ended", 1}}},
      {{{"began", 1}, {"began", 1}, {"moved", 2}, {"ended", 2}}},
  };
  for (const auto& tap : taps) {
    viewer_->tracker().clearTap();
    for (const auto& [what, fingers] : tap.events) touch(what, 200, 200, fingers);
    EXPECT_TRUE(viewer_->tracker().tapChanged());
    EXPECT_EQ(viewer_->tracker().tapValue(), 1);
    EXPECT_EQ(viewer_->tracker().touchCount(), 0);
  }
  // A cancel clears the gesture and latches 0.
  viewer_->tracker().clearTap();
  touch("began", 200, 200, 2);
  uint8_t handled = 0;
  viewer_->onTouchCancelled(200, 200, 2, &handled);
  EXPECT_TRUE(viewer_->tracker().tapChanged());
  EXPECT_EQ(viewer_->tracker().tapValue(), 0);
  EXPECT_FALSE(viewer_->tracker().isActive());
}

TEST_F(ScreenViewerOnGui, PortraitShowsTheWholePictureAcrossTheWidth) {
  window(720, 1280);
  ASSERT_EQ(screens->getGuiManager()->isLandscape(), 0);
  GuiNode* self = viewer_->nodeAt(0);
  ASSERT_NE(self, nullptr);
  viewer_->update(0.016);
  const float s = screens->computeBackdropScale();
  const float w = 720.0f / s;
  EXPECT_NEAR(sizeOf(self)[0], w, 0.01f);
  EXPECT_NEAR(sizeOf(self)[1], w * 0.5859375f, 0.01f);
  EXPECT_NEAR(positionOf(self)[1], (843.75f - w * 0.5859375f) * s / 2.0f, 0.01f);
  EXPECT_EQ(viewer_->shownRegion(), (std::array<float, 4>{0, 0, 1, 1}));
}

}  // namespace
}  // namespace brisk::game
