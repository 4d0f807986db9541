#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/guibehavior.h"
#include "gui/core/guicursor.h"
#include "gui/core/guicursorbracket.h"
#include "gui/core/guifitting.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/input/guifocusmanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guilayer.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::testing::RecordingDrawLayer;

// Reads the bracket while it draws and leaves a callback pending, as the application's cursor does
// with its scissor reset.
struct BracketCursor : GuiCursor {
  void draw() override {
    ++draws;
    openWhileDrawing = GuiCursorDrawBracket::isOpen();
    GuiCursorDrawBracket::setPending([](void* self) { ++static_cast<BracketCursor*>(self)->pendingRuns; }, this);
  }
  int draws = 0;
  int pendingRuns = 0;
  bool openWhileDrawing = false;
};

struct DrawLog : IGuiBehavior {
  void onDrawStart(GuiMenu* menu) override { calls.push_back("start " + std::string(menu->getId().text)); }
  void onDrawEnd(GuiMenu* menu) override { calls.push_back("end " + std::string(menu->getId().text)); }
  std::vector<std::string> calls;
};

// One system with one manager on a screen, as the main frame sets it up; the drawing layer records.
struct GuiManagerFitTest : ::testing::Test {
  void SetUp() override {
    system = new GuiSystem;
    system->initialize();
    system->setCursor(1, cursor);
    manager = system->createManager();
    manager->initialize("", 2560, 1080);
    manager->setLetterboxCheck(1);
    manager->setAspectLimits(720, 960, 720, 960);
  }
  void TearDown() override {
    menus.clear();
    manager->reset();
    system->finalize();
  }

  // A menu active in the manager, its layer fitted to `rect`, drawn in pass `section`.
  GuiMenu* activeMenu(const char* name, const std::array<int32_t, 4>& rect, int32_t section = 0) {
    nutmeg::NmRefCounted<GuiLayer> layer(new GuiLayer(nutmeg::NmQID(name)));
    layer->scissor = rect;
    nutmeg::NmRefCounted<GuiMenu> menu(new GuiMenu(nutmeg::NmQID(name)));
    menu->manager = manager;
    menu->section = section;
    menu->createDefinition(name, "", true);
    menu->landscapeDefinition->layer = layer.get();
    menu->currentDefinition = menu->landscapeDefinition;
    layers.push_back(layer);
    menus.push_back(menu);
    EXPECT_TRUE(manager->queueActive(menu.get()));
    manager->update(0.0);  // into the active list
    manager->update(0.0);  // updated once there
    return menu.get();
  }

  std::shared_ptr<BracketCursor> cursor = std::make_shared<BracketCursor>();
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  std::vector<nutmeg::NmRefCounted<GuiLayer>> layers;
  std::vector<nutmeg::NmRefCounted<GuiMenu>> menus;
};

TEST_F(GuiManagerFitTest, PresentWithoutMenusDrawsTheCursorInItsBracketAndNoBars) {
  RecordingDrawLayer layer(nullptr);
  system->setPresentColor(0, 0, 0, 255);  // bars on
  system->present();
  EXPECT_EQ(cursor->draws, 1);
  EXPECT_TRUE(cursor->openWhileDrawing);
  EXPECT_EQ(cursor->pendingRuns, 1) << "the deferred work runs once as the bracket closes";
  EXPECT_FALSE(GuiCursorDrawBracket::isOpen());
  EXPECT_TRUE(layer.record.strips.empty()) << "no active menu, no bars";

  // A suspended focus manager or a cursor switched off draws no cursor.
  manager->getFocusManager()->flags |= GuiFocusManager::kSuspended;
  system->present();
  manager->getFocusManager()->flags &= ~GuiFocusManager::kSuspended;
  system->setCursor(0, cursor);
  system->present();
  EXPECT_EQ(cursor->draws, 1);
}

TEST_F(GuiManagerFitTest, BarsRoundTheLastActiveMenusContentInThePresentColour) {
  activeMenu("back", {0, 0, 2560, 1080});
  activeMenu("front", manager->getContentScreenRect());
  activeMenu("unfitted", {0, 0, 0, 0});
  RecordingDrawLayer layer(nullptr);
  system->setPresentColor(10, 20, 300, -4);
  system->present();
  ASSERT_EQ(layer.record.strips.size(), 2u) << "the side bars of \"front\": (320, 0, 2240, 1080)";
  const struct {
    float x0, y0, x1, y1;
  } expected[] = {{0, 0, 320, 1080}, {2240, 0, 2560, 1080}};
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<nutmeg::NmDwVertex>& strip = layer.record.strips[i];
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_EQ(strip[0].x, expected[i].x0);
    EXPECT_EQ(strip[0].y, expected[i].y0);
    EXPECT_EQ(strip[3].x, expected[i].x1);
    EXPECT_EQ(strip[3].y, expected[i].y1);
    EXPECT_EQ((std::array<int, 4>{strip[0].r, strip[0].g, strip[0].b, strip[0].a}),
              (std::array<int, 4>{10, 20, 255, 0}));
  }
  // The cursor first, then one fresh set-up (flush, identity colour, blend 0) before the pair.
  EXPECT_EQ(cursor->draws, 1);
  const std::vector<std::string> tail(layer.record.calls.end() - 6, layer.record.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"flush", "setColorCorrect", "setAlphaScale", "setBlendFunc",
                                            "drawTriStrip", "drawTriStrip"}));
}

TEST_F(GuiManagerFitTest, DrawPassDrawsTheUpdatedMenusOfItsSectionAndPlacesThreeDLayers) {
  DrawLog log;
  manager->setBehavior(&log);
  manager->setScreenRect(1280, 720, 8, 4);
  system->setViewportOffset(2, 3);
  activeMenu("pass0", {0, 0, 1280, 720}, 0);
  GuiMenu* spatial = activeMenu("pass2", {0, 0, 1280, 720}, 2);
  GuiLayer* layer3D = spatial->currentLayer();
  layer3D->threeD = true;
  layer3D->aimAlignment = 8;  // bottom right
  GuiMenu* paused = activeMenu("paused", {0, 0, 1280, 720}, 2);
  paused->paused = 1;

  RecordingDrawLayer layer(nullptr);
  system->draw(2, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"start pass2", "end pass2"}));
  EXPECT_EQ(layer.record.viewport.x, 10.0f);
  EXPECT_EQ(layer.record.viewport.y, 7.0f);
  EXPECT_EQ(layer.record.viewport.width, 1280.0f);
  EXPECT_EQ(layer.record.viewport.height, 720.0f);
  EXPECT_EQ(manager->projectionParams()[2], 1.0f);
  // The pass ends on the screen's orthographic projection.
  const GuiMatrix ortho = screenOrthographic(1280, 720);
  ASSERT_NE(layer.record.viewProjection, nullptr);
  EXPECT_TRUE(std::equal(ortho.begin(), ortho.end(), layer.record.viewProjection));
  // The 3-D layer's camera looks at the screen's bottom-right corner: that pixel is the centre.
  const GuiMatrix& camera = spatial->transform;
  std::array<float, 4> clip{};
  const float corner[4] = {1280, 720, 0, 1};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) clip[size_t(c)] += corner[k] * camera[size_t(k * 4 + c)];
  EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-5f);
  EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-5f);

  log.calls.clear();
  system->draw(0, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"start pass0", "end pass0"}));
  manager->setBehavior(nullptr);
}

TEST_F(GuiManagerFitTest, ColourFilterModesReachTheDrawingLayer) {
  RecordingDrawLayer layer(nullptr);
  const GuiMatrix& grey = manager->grayMatrix();
  EXPECT_EQ(grey, grayColorMatrix());
  const struct {
    int32_t mode;
    float redFromGreen;  // output red per input green
  } rows[] = {
      {0, 0.715160f},
      // Green goes through the filter first, then through the grey.
      {1, 1.052583f * 0.212671f + 0.786281f * 0.715160f - 0.048116f * 0.072169f},
      {4, 0.715160f},
  };
  for (const auto& row : rows) {
    system->setColorFilterMode(row.mode);
    EXPECT_EQ(manager->getColorFilterMatrix(), colorFilterMatrix(row.mode)) << row.mode;
    manager->applyColorMatrix(grey.data());
    // The queue's red row holds the weights of (r, g, b, 1) for the output red.
    EXPECT_NEAR(layer.record.rows[0].y, row.redFromGreen, 1e-5f) << row.mode;
  }
}

}  // namespace
}  // namespace mk::gui
