// The menus the program asks for, through the real program: run in this process as "dev" on an
// offscreen 640 x 360 window and the software GPU with the real standby and application sub-frames
// (a registered application that does nothing) and a work folder whose ".brisk/gui" holds "dialog.xml",
// "exaccount.xml", "exacconfirm.xml" and "subtitle.xml" but not "padconfig.xml" (nor the download
// sub-frame's own menus). Each sub-frame loads its menus once and hands each to the menu API; a missing
// one logs its line and the others are kept; the menus stay closed, so the black start and the
// standby look as in ScreenEndToEnd's reference pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/frame/subframeservices.h"
#include "brisk/tests/mainframe_standins.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/game/iapplication.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "qel_build_paths.h"
#include "gui/tests/nmlog_capture.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 360;
constexpr double kOffShare = 60.0 / (kWidth * kHeight);

// The menu API with the menus it was handed, in order (render thread; read after the run).
class RecordingMenuApi final : public frame::NoMenuApi {
public:
  void registerLoadedMenu(mk::gui::GuiMenu* menu) override {
    std::lock_guard<std::mutex> guard(lock_);
    handed_.emplace_back(menu->getId().text);
  }
  static std::vector<std::string> handed() {
    std::lock_guard<std::mutex> guard(lock_);
    return handed_;
  }
  static void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    handed_.clear();
  }

private:
  static std::mutex lock_;
  static std::vector<std::string> handed_;
};

std::mutex RecordingMenuApi::lock_;
std::vector<std::string> RecordingMenuApi::handed_;

// An application that starts at once and does nothing; it takes the screen's size at once, so that
// its sub-frame makes the FL runtime its updates run.
class IdleApplication final : public game::IApplication {
public:
  void onStart() override {}
  void onStop() override {}
  int initialize() override { return 1; }
  int finalize() override { return 1; }
  int update(float) override { return 0; }
  void postDraw() override {}
  void draw() override {}
  int onResolutionChanging(int, int) override { return 1; }
  int onResolutionChanged(int, int) override { return 1; }
  void suspend() override {}
  void resume() override {}
};

// Captures the black start and the standby; ends once the application's sub-frame has set up.
class Director {
public:
  void early() {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (main) main->config().dispDebugString = false;
    if (pending_.empty()) return;
    if (!testing::readBackBuffer(frames_[pending_])) failure_ = "no back buffer to read";
    pending_.clear();
  }
  void late(float) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load()) return;
    const int32_t kind = main->currentKind();
    switch (step_) {
      case 0:
        pending_ = "start_black";
        step_ = 1;
        return;
      case 1:
        if (kind == int32_t(frame::SubFrameKind::Standby) && main->child && main->runStep >= 2 && main->runStep <= 4) {
          pending_ = "standby";
          step_ = 2;
        }
        return;
      case 2:
        if (kind == int32_t(frame::SubFrameKind::Application) && main->child && main->runStep == 2) {
          if (mk::gui::GuiManager* gui = main->guiManager())
            for (const auto& menu : gui->menus()) loaded_.emplace_back(menu->getId().text, menu->isClosed());
          step_ = 3;
        }
        return;
      default:
        if (pending_.empty()) done_.store(true);
        return;
    }
  }
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const std::map<std::string, testing::ScreenFrame>& frames() const { return frames_; }
  // The GUI's menus while the application ran, with whether each was closed.
  const std::vector<std::pair<std::string, bool>>& loaded() const { return loaded_; }

private:
  std::atomic<bool> done_{false};
  std::string failure_;
  std::string pending_;
  std::map<std::string, testing::ScreenFrame> frames_;
  std::vector<std::pair<std::string, bool>> loaded_;
  int step_ = 0;
};

TEST(MenuProgram, TheSubFramesLoadTheirMenusOnceAndKeepThemClosed) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  const std::string gui = dataRoot + "/.brisk/gui";
  fs::create_directories(gui + "/layers");
  fs::create_directories(gui + "/frame");
  testing::writeDevScreenData(programFolders(), dataRoot, kWidth, kHeight);
  if (HasFatalFailure()) return;
  testing::writeDevConfig(dataRoot, "mousepad: false\n");
  ASSERT_TRUE(tools::writeTextFile(
      gui + "/layers/system.gut",
      "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode>"
      "<Name>w</Name><Children><ImageNode><Name>panel</Name><Size><X>600</X><Y>300</Y></Size><Children/>"
      "<ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode></Children></WidgetNode></Widgets></Layer>"));
  for (const char* name : {"dialog", "exaccount", "exacconfirm", "subtitle"})
    ASSERT_TRUE(tools::writeTextFile(gui + "/frame/" + name + ".xml",
                                     "<root><menu><hLayer><layer>system</layer></hLayer></menu></root>"));

  nutmeg::testing::captureLog();
  RecordingMenuApi::clear();
  IdleApplication application;
  setApplication(&application);
  Director director;
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made =
                           frame::createRunnableMainFrame(width, height, flags);
                       std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
                       main->services().menuApi = std::make_unique<RecordingMenuApi>();
                       using frame::CallbackList;
                       main->input().callbacks().add<CallbackList::kUpdate>(-1000, true,
                                                                            [&](float) { director.early(); });
                       main->input().callbacks().add<CallbackList::kUpdate>(
                           1000, true, [&](float frameTime) { director.late(frameTime); });
                       tovwrap::setClearColor(0.5f, 0.5f, 0.5f, 1.0f);
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});
  const int status = testing::runMainUntil([&] { return director.done(); },
                                           "the application set up; the main frame's finalise never finished",
                                           "the application never set up");
  setMainFrameMaker({});
  setApplication(nullptr);
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, kExitOk);
  ASSERT_TRUE(director.done()) << "the run never reached the application";
  ASSERT_EQ(director.failure(), "");

  // The standby, the download sub-frame, the patch sub-frame and the application each load
  // "dialog.xml" once (the GUI is emptied when a sub-frame ends), the application its own menus after it.
  EXPECT_EQ(RecordingMenuApi::handed(), (std::vector<std::string>{"dialog", "dialog", "dialog", "dialog",
                                                                  "exaccount", "exacconfirm", "subtitle"}));
  EXPECT_EQ(director.loaded(), (std::vector<std::pair<std::string, bool>>{
                                   {"dialog", true}, {"exaccount", true}, {"exacconfirm", true}, {"subtitle", true}}));
  EXPECT_EQ(nutmeg::testing::countLines(400, "/.brisk/gui/frame/padconfig.xml\"を読み込めませんでした"), 1);
  EXPECT_EQ(nutmeg::testing::countLines(400, "/.brisk/gui/frame/download.xml\"を読み込めませんでした"), 1);
  EXPECT_EQ(nutmeg::testing::countLines(400, "定義済みのメニュー名です。"), 0);

  for (const char* name : {"start_black", "standby"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(director.frames().count(name), 1u);
    testing::expectScreenReference(director.frames().at(name), kWidth, kHeight, name, kOffShare);
  }
}

}  // namespace
}  // namespace brisk::fw
