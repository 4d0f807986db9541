#pragma once

// What the tests that run the real program in this process share: the "dev" data set on disk, the
// main frame with a test's application sub-frame and update hooks, and frames read back from the
// engine's back buffer.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brisk/game/applicationinfo.h"
#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "brisk/tests/dev_config.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tools/overlaysheets.h"
#include "qel_build_paths.h"
#include "gui/tests/nmdw_fixture.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::fw::testing {

// The data root's "brisk.config" of a "dev" run without the boot menu, with the test's own keys.
inline void writeDevConfig(const std::string& dataRoot, const std::string& keys = {}) {
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/brisk.config", devConfigText(keys)));
}

// The inf.dat that makes the program run as "dev", the saved window size, the program's overlay
// files (the cursor, marks and their pictures, as the boot archive holds them) under the data root
// and a configuration without the boot menu.
inline void writeDevScreenData(const ProgramFolders& folders, const std::string& dataRoot, int width, int height) {
  uint8_t digest[16];
  frame::environmentDigest(game::getApplicationId(), "dev", digest);
  ASSERT_EQ(util::FileUtil::writeFile((folders.programDirectory + "/inf.dat").c_str(), digest, 16, 0644), 0);
  const std::string placement = formatWindowPlacement({width, height, 0, 0});
  ASSERT_EQ(util::FileUtil::writeFile((folders.workDirectory + "/.win.bin").c_str(), placement.data(),
                                      int(placement.size()), 0644),
            0);
  ASSERT_TRUE(tools::writeOverlayData(dataRoot));
  writeDevConfig(dataRoot);
}

// The GUI's font folder under the data root: IPA P Gothic (the system's package) as "Common".
inline void writeCommonFont(const std::string& dataRoot) {
  const std::string font = dataRoot + "/.brisk/gui/font";
  std::filesystem::create_directories(font);
  std::filesystem::copy_file("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", font + "/ipagp.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(tools::writeTextFile(font + "/Font.cfg",
                                   "<FontSetting><FontParamList><FontParam><Label>Common</Label><File>ipagp.ttf</File>"
                                   "</FontParam></FontParamList></FontSetting>"));
}

// A "dev" program in the folder for a GUI menu run: the screen data, the GUI's "layers" and "frame"
// folders under the data root's ".brisk/gui", and a configuration without mouse-pad mode (nor boot
// menu). The data root is written into `dataRoot`.
inline void prepareGuiMenuRun(const std::string& folder, int width, int height, std::string& dataRoot) {
  const ProgramFolders folders = chooseProgramFolders(folder, "jp.pvto.qel03", folder + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  dataRoot = programFolders().workDirectory + "/data";
  std::filesystem::create_directories(dataRoot + "/.brisk/gui/layers");
  std::filesystem::create_directories(dataRoot + "/.brisk/gui/frame");
  writeDevScreenData(programFolders(), dataRoot, width, height);
  if (::testing::Test::HasFatalFailure()) return;
  writeDevConfig(dataRoot, "mousepad: false\n");
}

// The main frame the run makes: the test's application sub-frame, its update hooks before and after
// everything else of each update (render thread) and a grey clear colour.
inline void useScreenMainFrame(std::function<std::unique_ptr<frame::FrameBase>()> application,
                               std::function<void()> early, std::function<void(float)> late) {
  setMainFrameMaker({[=](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made =
                           frame::createRunnableMainFrame(width, height, flags);
                       std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
                       main->setSubFrameFactory(frame::SubFrameKind::Application, application);
                       using frame::CallbackList;
                       main->input().callbacks().add<CallbackList::kUpdate>(-1000, true, [early](float) { early(); });
                       main->input().callbacks().add<CallbackList::kUpdate>(1000, true, late);
                       tovwrap::setClearColor(0.5f, 0.5f, 0.5f, 1.0f);
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});
}

// The application's sub-frame of a test that draws nothing of its own: the screen faded in.
class PlainSubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    return 1;
  }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }
};

// The steps of a director: the current step and the time spent in it, its end and its failure.
class DirectorSteps {
public:
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }

protected:
  void next(int step) {
    step_ = step;
    clock_ = 0.0f;
  }
  void fail(const std::string& why) {
    failure_ = why;
    done_.store(true);
  }

  std::atomic<bool> done_{false};
  std::string failure_;
  int step_ = 0;
  float clock_ = 0.0f;
};

// Runs the program with the test's application sub-frame, the director's early and late update hooks
// steering it, until the director is done; then checks that the run ended well and that the director
// met no failure (a fatal failure of the caller when not).
template <typename Director>
void runDirected(std::function<std::unique_ptr<frame::FrameBase>()> application, Director& director) {
  useScreenMainFrame(std::move(application), [&] { director.early(); },
                     [&](float frameTime) { director.late(frameTime); });
  const int status = runMainUntil([&] { return director.done(); },
                                  "every frame was captured; the main frame's finalise never finished",
                                  "the captures never finished");
  setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);
  EXPECT_EQ(status, kExitOk);
  ASSERT_TRUE(director.done()) << "the run never reached its last capture";
  ASSERT_EQ(director.failure(), "");
}

// One frame as the engine's back buffer holds it, bytes r, g, b, a.
struct ScreenFrame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The frame drawn last; false when there is no back buffer.
inline bool readBackBuffer(ScreenFrame& frame) {
  zvk::Instance* gpu = tovGetDrawHandle(tovwrap::instance());
  zvk::Texture* back = gpu ? zvkGetSwapchainTexture(gpu) : nullptr;
  if (!back) return false;
  const zvkTextureDesc* desc = zvkGetTextureDesc(back);
  frame.width = desc->extent.width;
  frame.height = desc->extent.height;
  frame.rgba = nutmeg::testing::readRgba(back);
  return true;
}

// A pixel of a captured frame, bytes r, g, b.
inline std::array<int, 3> screenPixel(const ScreenFrame& frame, int x, int y) {
  const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
  return {p[0], p[1], p[2]};
}

// Each channel within 8.
inline bool nearColour(const std::array<int, 3>& got, const std::array<int, 3>& want) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > 8) return false;
  return true;
}

// A captured frame of the window's size against tests/data/screen/<name>.png.
inline void expectScreenReference(const ScreenFrame& frame, int width, int height, const std::string& name,
                                  double offShare) {
  ASSERT_EQ(frame.width, uint32_t(width));
  ASSERT_EQ(frame.height, uint32_t(height));
  nutmeg::testing::expectMatchesReference(frame.rgba, frame.width, frame.height,
                                          QEL_SOURCE_ROOT + "/brisk/tests/data/screen/" + name + ".png", offShare);
}

}  // namespace brisk::fw::testing
