// A drawer drawn for real into the shared 256 x 144 back buffer on the software GPU, read back and
// compared with its reference picture in tests/data/frames (each channel within 8, at most 0.5 % of
// the pixels off; QEL_UPDATE_GOLDEN=1 writes it and fails): a drawer that closes to the left, half
// open over its page, its handle shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/tests/layer_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "qel_build_paths.h"
#include "gui/widgets/drawerstate.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmQID;

std::string rect(const char* name, int x, int y, int w, int h, float r, float g, float b, const char* tag = nullptr) {
  return std::string("<ImageNode><Name>") + name + "</Name>" + (tag != nullptr ? std::string("<Tag>") + tag + "</Tag>" : "") +
         "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size><MulColor><X>" + std::to_string(r) + "</X><Y>" +
         std::to_string(g) + "</Y><Z>" + std::to_string(b) +
         "</Z></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}

std::string widget(const char* name, int w, int h, const std::string& children) {
  return std::string("<WidgetNode><Name>") + name + "</Name><Size><X>" + std::to_string(w) + "</X><Y>" +
         std::to_string(h) + "</Y></Size><Children>" + children + "</Children></WidgetNode>";
}

class DrawerFrameTest : public ::testing::Test, public testing::LayerFileFixture {
protected:
  DrawerFrameTest() { manager->setScreenRect(nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight, 0, 0); }
};

TEST_F(DrawerFrameTest, AHalfOpenDrawerOverItsPage) {
  nutmeg::testing::RealDrawLayer target;
  // A grey page with a dark stripe, and over it a 600-wide blue drawer with a panel, a yellow handle on
  // its right edge and a red band near that edge (hidden while shut).
  const std::string xml =
      "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><Widgets>" +
      widget("page", 1280, 720, rect("ground", 0, 0, 1280, 720, 0.6f, 0.6f, 0.6f) +
                                    rect("stripe", 0, 300, 1280, 120, 0.2f, 0.2f, 0.2f)) +
      widget("drawer", 600, 720,
             rect("panel", 0, 0, 600, 720, 0.1f, 0.2f, 0.8f) + rect("card", 340, 80, 200, 160, 0.9f, 0.9f, 1.0f) +
                 rect("band", 480, 0, 40, 720, 0.9f, 0.1f, 0.1f, "handle") +
                 rect("grip", 560, 320, 40, 80, 1.0f, 0.85f, 0.1f)) +
      "</Widgets></Layer>";
  GuiLayer* layer = loadLayerFile("drawer", xml);
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  WidgetNode* drawer = layer->widgets()[1];
  drawer->setDrawerMode(DrawerState::kClosesLeft, NmQID("handle"), 0.0f);
  EXPECT_FALSE(drawer->findByName(NmQID("band"))->isVisible());
  // Half the width out: the drawer's own move, as a finger gives it.
  ASSERT_EQ(drawer->drawer()->moveBy(300.0f, 0.0f), 1);
  EXPECT_TRUE(drawer->findByName(NmQID("band"))->isVisible());
  layer->update(0.0f, true);
  manager->draw(0, nullptr);
  NmDwApi::clear(0xFF000000u);
  layer->draw();
  NmDwApi::setScissor(false, 0, 0, 0, 0);
  nutmeg::testing::expectMatchesReference(target.frame(), nutmeg::testing::kTargetWidth,
                                          nutmeg::testing::kTargetHeight,
                                          std::string(GUI_PICTURE_FRAME_DIR) + "/drawer_half_open.png");
}

}  // namespace
}  // namespace mk::gui
