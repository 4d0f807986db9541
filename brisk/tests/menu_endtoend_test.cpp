// A GUI menu on the real main frame: the program run in this process as "dev" on an offscreen 640 x 270
// window (a 2560 x 1080 screen's shape) and the software GPU. The application's sub-frame loads the
// fixture menu "probe" from the work folder's ".brisk/gui" through the main frame's GUI manager and
// starts opening it (over a long time, with no effect of its own); the GUI system updates and draws it
// as it does every menu. Before the GUI's update of each captured frame the test gives the menu the
// transition's fade and slide from the left at progress 0, 0.5 and 1, so that what the frames show does
// not depend on the frame times. The frames are compared with tests/data/screen/menu_open_*.png
// (QEL_UPDATE_GOLDEN=1 writes them instead and fails).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransition.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "qel_build_paths.h"

namespace brisk::fw {
namespace {


constexpr int kWidth = 640, kHeight = 270;
constexpr double kOffShare = 60.0 / (kWidth * kHeight);
const nutmeg::NmQID kMenu("probe");

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
// A plain rectangle in a colour.
std::string rect(const char* name, int x, int y, int w, int h, const char* r, const char* g, const char* b) {
  return std::string("<ImageNode><Name>") + name + "</Name>" + place(x, y, w, h) + "<MulColor><R>" + r + "</R><G>" +
         g + "</G><B>" + b + "</B></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}

// A page of the design with three boxes.
std::string probeLayer() {
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>page</Name>" +
         place(0, 0, 1280, 720) + "<Children>" + rect("paper", 0, 0, 1280, 720, "0.15", "0.2", "0.3") +
         rect("a", 80, 80, 320, 240, "1", "0.25", "0.2") + rect("b", 480, 200, 320, 320, "0.2", "0.8", "0.3") +
         rect("c", 880, 400, 320, 240, "0.2", "0.4", "1") + "</Children></WidgetNode></Widgets></Layer>";
}

// The application's sub-frame: the screen faded in, the probe menu loaded and its opening started.
class MenuSubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    mk::gui::GuiManager* manager = main ? main->guiManager() : nullptr;
    if (manager != nullptr && manager->loadMenu("probe") != nullptr)
      opened_.store(manager->getTransitionManager()->openMenu(kMenu, 0, 1000.0f));
    return 1;
  }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }

  static std::atomic<bool> opened_;
};

std::atomic<bool> MenuSubFrame::opened_{false};

// The early callback, before the GUI's update, reads back the frame asked for last and gives the menu's
// layer the progress of the next capture; the late one, once the menu has taken it into that frame,
// asks for the capture.
class Director {
public:
  void early() {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (main) main->config().dispDebugString = false;
    if (!pending_.empty()) {
      if (!testing::readBackBuffer(frames_[pending_])) fail("no back buffer to read");
      pending_.clear();
    }
    mk::gui::GuiManager* manager = main ? main->guiManager() : nullptr;
    mk::gui::GuiMenu* menu = manager != nullptr ? manager->findMenu(kMenu) : nullptr;
    if (menu == nullptr || !menu->isActive() || step_ >= 3) return;
    mk::gui::AlphaTransitionEffect alpha;
    mk::gui::SlideTransitionEffect slide(0);
    alpha.apply(menu, kProgress[step_]);
    slide.apply(menu, kProgress[step_]);
    set_ = true;
  }
  void late(float) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    mk::gui::GuiManager* manager = main ? main->guiManager() : nullptr;
    if (manager == nullptr || done_.load()) return;
    mk::gui::GuiMenu* menu = manager->findMenu(kMenu);
    if (step_ < 3 && !set_) {
      if (++waited_ > 600) fail("the menu never opened");
      return;
    }
    if (step_ < 3) {
      const mk::gui::GuiLayer* layer = menu != nullptr ? menu->currentLayer() : nullptr;
      alphas_[size_t(step_)] = layer != nullptr ? layer->alpha : -1.0f;
      offsets_[size_t(step_)] = layer != nullptr ? layer->slideOffset[0] : 1.0f;
      pending_ = kNames[step_++];
      set_ = false;
      return;
    }
    if (pending_.empty()) done_.store(true);
  }
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const std::map<std::string, testing::ScreenFrame>& frames() const { return frames_; }
  const std::array<float, 3>& alphas() const { return alphas_; }
  const std::array<float, 3>& offsets() const { return offsets_; }

private:
  void fail(const std::string& why) {
    failure_ = why;
    done_.store(true);
  }

  std::atomic<bool> done_{false};
  std::string failure_;
  std::string pending_;
  std::map<std::string, testing::ScreenFrame> frames_;
  static constexpr const char* kNames[] = {"menu_open_0", "menu_open_half", "menu_open_1"};
  static constexpr float kProgress[] = {0.0f, 0.5f, 1.0f};
  std::array<float, 3> alphas_{-1.0f, -1.0f, -1.0f};
  std::array<float, 3> offsets_{1.0f, 1.0f, 1.0f};
  bool set_ = false;
  int step_ = 0;
  int waited_ = 0;
};

TEST(MenuEndToEnd, AFixtureMenuOpeningOnTheMainFrame) {
  testing::PackFolder folder;
  std::string dataRoot;
  testing::prepareGuiMenuRun(folder.path(), kWidth, kHeight, dataRoot);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/layers/probe.gut", probeLayer()));
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/frame/probe.xml",
                                   "<root><menu><hLayer><layer>probe</layer></hLayer></menu></root>"));

  MenuSubFrame::opened_.store(false);
  Director director;
  testing::useScreenMainFrame([] { return std::make_unique<MenuSubFrame>(); }, [&] { director.early(); },
                              [&](float frameTime) { director.late(frameTime); });
  const int status = testing::runMainUntil([&] { return director.done(); },
                                           "every frame was captured; the main frame's finalise never finished",
                                           "the captures never finished");
  setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, kExitOk);
  EXPECT_TRUE(MenuSubFrame::opened_.load());
  ASSERT_TRUE(director.done()) << "the run never reached its last capture";
  ASSERT_EQ(director.failure(), "");
  EXPECT_EQ(director.alphas(), (std::array<float, 3>{0.0f, 0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(director.offsets()[0], -1280.0f);
  EXPECT_NEAR(director.offsets()[1], -0.2929f * 1280.0f, 0.1f);
  EXPECT_FLOAT_EQ(director.offsets()[2], 0.0f);
  for (const char* name : {"menu_open_0", "menu_open_half", "menu_open_1"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(director.frames().count(name), 1u);
    testing::expectScreenReference(director.frames().at(name), kWidth, kHeight, name, kOffShare);
  }
  // The design spans x 80-560 at a scale of 0.375: box "a" at 110-230, "c" at 410-530.
  const std::array<int, 3> grey{128, 128, 128}, red{255, 64, 51}, blue{51, 102, 255};
  const testing::ScreenFrame& start = director.frames().at("menu_open_0");
  const testing::ScreenFrame& half = director.frames().at("menu_open_half");
  const testing::ScreenFrame& end = director.frames().at("menu_open_1");
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(start, 170, 60), grey));  // nothing drawn yet
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(end, 170, 60), red));
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(end, 470, 200), blue));
  // Half way the page is half transparent and 0.293 of a design width short of its place.
  EXPECT_FALSE(testing::nearColour(testing::screenPixel(half, 470, 200), blue));
}

}  // namespace
}  // namespace brisk::fw
