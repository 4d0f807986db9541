// A finger (SDL mouse events pushed into the real queue) dragging lists of 100 rows on the real main
// frame: the program run in this process as "dev" on an offscreen 640 x 270 window and the software
// GPU, the fixture menu "lists" opened by the application's sub-frame. The design (1280 x 720) shows at
// 0.375 from x 80. The free list on the left (design 100, 60, 400 x 600; on the screen 117-267 by
// 22-247) glides after a fast upward drag: every frame it moves up by less than the frame before, until
// it stops and tells its end. The list on the right (design 700, 60; on the screen 342-492) pages by
// its view's height: a drag of more than half a page settles on the next page, still in its first
// frame, closer every frame, exactly on the page at the end, within 0.8 s.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/sdl_event_pusher.h"
#include "gui/widgets/listcomponentnode.h"

namespace brisk::fw {
namespace {

constexpr int kWidth = 640, kHeight = 270;

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string hit(const char* name, int w, int h) {
  return std::string("<CollisionNode><Name>") + name + "</Name>" + place(0, 0, w, h) + "<Children/></CollisionNode>";
}
// A list of rows 380 x 60 in a view 400 x 600 at (x, 60).
std::string list(const char* name, int x, const char* scrollType) {
  return std::string("<ListComponentNode><Name>") + name + "</Name>" + place(x, 60, 400, 600) +
         "<Children><ListItemComponentNode><Name>item</Name>" + place(0, 0, 380, 60) + "<Children>" +
         hit("hit", 380, 60) + "</Children><CollisionName>hit</CollisionName></ListItemComponentNode>"
         "<ScrollviewComponentNode><Name>view</Name>" + place(0, 0, 400, 600) +
         "<ChildMask>true</ChildMask><Children><ComponentNode><Name>content</Name>" + place(0, 0, 400, 600) +
         "<Children/></ComponentNode>" + hit("drag", 400, 600) +
         "</Children><ViewName>content</ViewName><CollisionName>drag</CollisionName><ScrollType>" + scrollType +
         "</ScrollType></ScrollviewComponentNode></Children><Label/><ItemName>item</ItemName><ViewName>view"
         "</ViewName><DefaultXNum>1</DefaultXNum></ListComponentNode>";
}
std::string listsLayer() {
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>page</Name>" +
         place(0, 0, 1280, 720) + "<Children>" + list("free", 100, "FREE") + list("paged", 700, "PAGEBYPAGE_V") +
         "</Children></WidgetNode></Widgets></Layer>";
}

mk::gui::GuiManager* guiManager() {
  std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
  return main ? main->guiManager() : nullptr;
}

mk::gui::ListComponentNode* sLists[2] = {nullptr, nullptr};

// The application's sub-frame: the screen faded in, the menu loaded, 100 rows in each list, opened.
class ListsSubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    mk::gui::GuiManager* manager = guiManager();
    if (manager == nullptr || manager->loadMenu("lists") == nullptr) return 1;
    mk::gui::GuiMenu* menu = manager->findMenu(nutmeg::NmQID("lists"));
    mk::gui::GuiLayer* layer = menu->currentLayer() != nullptr ? menu->currentLayer()
                               : menu->landscapeDefinition  ? menu->landscapeDefinition->layer
                                                            : nullptr;
    if (layer == nullptr || layer->widgets().empty()) return 1;
    int i = 0;
    for (const char* name : {"free", "paged"}) {
      mk::gui::GuiNode* node = layer->widgets()[0]->findByName(nutmeg::NmQID(name));
      sLists[i] = node != nullptr ? node->asListComponentNode() : nullptr;
      if (sLists[i] != nullptr) sLists[i]->createItems(100);
      ++i;
    }
    manager->getTransitionManager()->pushMenu(nutmeg::NmQID("lists"), 0, 0.0f);
    return 1;
  }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }
};

// The content's y and the view's phase of a list, each frame of a watch.
struct Sample {
  float y = 0.0f;
  float dt = 0.0f;
  int phase = 0;
};

// Steps the run from the main frame's late update callback (render thread): a fast drag up the free
// list, its glide watched to the end; then a long drag up the paged list, its settle watched.
class Director : public testing::DirectorSteps {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
  }
  void late(float frameTime) {
    mk::gui::GuiManager* manager = guiManager();
    if (manager == nullptr || done_.load()) return;
    testing::SdlEventPusher desktop(tovwrap::window());
    clock_ += frameTime;
    if (clock_ > 20.0f) return fail("stuck at step " + std::to_string(step_));
    mk::gui::GuiMenu* menu = manager->findMenu(nutmeg::NmQID("lists"));
    const bool ready = menu != nullptr && menu->isActive() && !manager->getTransitionManager()->isBusy();
    switch (step_) {
      case 0:  // the menu is open: the pointer comes over the free list
        if (ready && sLists[0] != nullptr && sLists[1] != nullptr && sLists[0]->getItemCount() == 100) {
          desktop.motion(190, 200);
          next(1);
        }
        return;
      case 1:
        if (clock_ > 0.2f) start(desktop, 190);
        return;
      case 2:  // 15 pixels up a frame, released moving
        drag(desktop, 190, 15, 6, 3);
        return;
      case 3:  // the glide, to its end
        watch(0, frameTime, 4);
        return;
      case 4:
        if (clock_ > 0.2f) start(desktop, 420, 5);
        return;
      case 5:  // 20 pixels up a frame: 140 pixels, 373 in the design, more than half of a 600 page
        drag(desktop, 420, 20, 7, 6);
        return;
      case 6:
        watch(1, frameTime, 7);
        return;
      default:
        done_.store(true);
        return;
    }
  }

  std::vector<Sample> glide, settle;
  float releasedAt[2] = {0.0f, 0.0f};

private:
  float contentY(int list) const {
    float x = 0.0f, y = 0.0f;
    sLists[list]->getContentPosition(&x, &y);
    return y;
  }
  void start(testing::SdlEventPusher& desktop, int x, int to = 2) {
    fingerY_ = 200;
    moves_ = 0;
    desktop.motion(x, fingerY_);
    desktop.button(SDL_BUTTON_LEFT, true, x, fingerY_);
    next(to);
  }
  void drag(testing::SdlEventPusher& desktop, int x, int step, int count, int to) {
    fingerY_ -= step;
    desktop.motion(x, fingerY_);
    if (++moves_ < count) return;
    desktop.button(SDL_BUTTON_LEFT, false, x, fingerY_);
    next(to);
    watching_ = false;
  }
  void watch(int list, float frameTime, int to) {
    mk::gui::ScrollviewComponentNode* view = sLists[list]->scrollView();
    std::vector<Sample>& samples = list == 0 ? glide : settle;
    if (!watching_) {
      // The release arrives with the frame after it was pushed.
      if (view->scrollPhase() == mk::gui::ScrollviewComponentNode::kDragPhase ||
          view->scrollPhase() == mk::gui::ScrollviewComponentNode::kIdle) {
        if (clock_ > 1.0f) fail("the release never came");
        return;
      }
      watching_ = true;
      releasedAt[list] = contentY(list);
      return;
    }
    samples.push_back({contentY(list), frameTime, view->scrollPhase()});
    if (view->scrollPhase() == mk::gui::ScrollviewComponentNode::kIdle) next(to);
  }

  int fingerY_ = 0;
  int moves_ = 0;
  bool watching_ = false;
};

TEST(ListDragEndToEnd, AFastDragGlidesAndALongOneSettlesOnThePage) {
  testing::PackFolder folder;
  std::string dataRoot;
  testing::prepareGuiMenuRun(folder.path(), kWidth, kHeight, dataRoot);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/layers/lists.gut", listsLayer()));
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/frame/lists.xml",
                                   "<root><menu><hLayer><layer>lists</layer></hLayer></menu></root>"));
  Director director;
  testing::runDirected([] { return std::make_unique<ListsSubFrame>(); }, director);
  sLists[0] = sLists[1] = nullptr;
  if (HasFatalFailure()) return;

  // The glide: up every frame by less than the frame before (per second), then still.
  ASSERT_GE(director.glide.size(), 3u);
  float y = director.releasedAt[0], speed = INFINITY;
  for (size_t i = 0; i + 1 < director.glide.size(); ++i) {
    SCOPED_TRACE(i);
    const Sample& s = director.glide[i];
    EXPECT_EQ(s.phase, mk::gui::ScrollviewComponentNode::kGlidePhase);
    EXPECT_LT(s.y, y);
    const float now = (y - s.y) / s.dt;
    EXPECT_LE(now, speed * 1.001f);
    speed = now;
    y = s.y;
  }
  EXPECT_LT(director.glide.back().y, director.releasedAt[0]);

  // The settle: from where the release left it to the next page exactly, within 0.8 s.
  ASSERT_GE(director.settle.size(), 2u);
  EXPECT_LT(director.releasedAt[1], -300.0f);
  EXPECT_GT(director.releasedAt[1], -600.0f);
  EXPECT_EQ(director.settle.front().y, director.releasedAt[1]);
  float seconds = 0.0f;
  y = director.releasedAt[1];
  for (const Sample& s : director.settle) {
    EXPECT_LE(s.y, y);
    y = s.y;
    seconds += s.dt;
  }
  EXPECT_EQ(director.settle.back().y, -600.0f);
  EXPECT_LE(seconds - director.settle.back().dt, 0.8f + 0.1f);
}

}  // namespace
}  // namespace brisk::fw
