// The standby's wait for the debug link, through the real program: run in this process as "dev" on an
// offscreen 640 x 360 window and the software GPU, with "vadel_serial" and "vadel_hostname" set and the
// link's host ports aimed at a closed local port, and a work folder whose ".brisk/gui/font" holds a
// Font.cfg naming IPA P Gothic as "Common". The standby prints "waiting vadel <-> KRV" through the
// system manager's debug-text overlay at the lower right over its blue clear colour until the link
// answers (here, never: the run is closed).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisk/tests/bounded_run.h"
#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "gui/core/guidebugtext.h"
#include "gui/core/guimanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "qel_build_paths.h"
#include "gui/tests/nmlog_capture.h"

namespace brisk::fw {
namespace {

constexpr int kStandbyWidth = 640, kStandbyHeight = 360;
constexpr double kStandbyOffShare = 60.0 / (kStandbyWidth * kStandbyHeight);

int64_t overlayLines(frame::MainFrame& main) {
  mk::gui::GuiManager* gui = main.guiManager();
  return gui != nullptr && gui->getDebugText() != nullptr ? gui->getDebugText()->count : -1;
}

// Captures the standby once its line has shown for half a second; the run is then closed.
class StandbyDirector {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
    if (!pending_) return;
    if (!testing::readBackBuffer(frame_)) failure_ = "no back buffer to read";
    pending_ = false;
    done_.store(true);
  }
  void late(float frameTime) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load() || pending_) return;
    const bool standby = main->currentKind() == int32_t(frame::SubFrameKind::Standby) && main->child;
    if (!standby || main->runStep != 2 || overlayLines(*main) != 1) return;
    shown_ += frameTime;
    if (shown_ >= 0.5f) pending_ = true;
  }
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const testing::ScreenFrame& frame() const { return frame_; }

private:
  std::atomic<bool> done_{false};
  bool pending_ = false;
  float shown_ = 0.0f;
  std::string failure_;
  testing::ScreenFrame frame_;
};

TEST(StandbyProgram, TheWaitForTheDebugLinkShowsAtTheLowerRightOfTheOverlay) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  testing::writeDevScreenData(programFolders(), dataRoot, kStandbyWidth, kStandbyHeight);
  if (HasFatalFailure()) return;
  testing::writeCommonFont(dataRoot);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/brisk.config",
                                   "brisk {\nmousepad: false\nvadel_serial: WAITING1\nvadel_hostname: 127.0.0.1\n}\n"));
  // Nothing listens on the host link's ports: the standby keeps waiting.
  const debug::VadelSettings saved = debug::vadelSettings();
  debug::vadelSettings().flushBasePort = 9;
  debug::vadelSettings().receiveWaitMs = 50;
  debug::vadelSettings().failurePauseMs = 5;

  nutmeg::testing::captureLog();
  StandbyDirector director;
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made =
                           frame::createRunnableMainFrame(width, height, flags);
                       std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
                       using frame::CallbackList;
                       main->input().callbacks().add<CallbackList::kUpdate>(-1000, true,
                                                                            [&](float) { director.early(); });
                       main->input().callbacks().add<CallbackList::kUpdate>(
                           1000, true, [&](float frameTime) { director.late(frameTime); });
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});
  const int status = testing::runMainUntil([&] { return director.done(); },
                                           "the standby was captured; the main frame's finalise never finished",
                                           "the standby never showed its line");
  setMainFrameMaker({});
  debug::vadelSettings() = saved;
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, kExitOk);
  ASSERT_TRUE(director.done()) << "the standby never showed its line";
  ASSERT_EQ(director.failure(), "");
  const testing::ScreenFrame& frame = director.frame();
  ASSERT_EQ(frame.width, uint32_t(kStandbyWidth));
  ASSERT_EQ(frame.height, uint32_t(kStandbyHeight));
  nutmeg::testing::expectMatchesReference(frame.rgba, frame.width, frame.height,
                                          std::string(QEL_SOURCE_ROOT + "/brisk/tests/data/screen/standby_waiting.png"),
                                          kStandbyOffShare);
}

}  // namespace
}  // namespace brisk::fw
