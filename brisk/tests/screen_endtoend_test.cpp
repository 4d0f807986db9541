// What a user sees: the real program run in this process on an offscreen window and the software
// GPU, started as the "dev" environment with the program's overlay data, a grey clear colour and a
// 640 x 360 window. Frames are read back from the engine's back buffer at chosen moments and compared
// with the pictures in tests/data/screen (QEL_UPDATE_GOLDEN=1 writes them instead and fails): the black start
// before the standby fades in, the standby shown, text in the debug font, and a tap mark at each click
// sent through the HID queue, changing as its two pictures end one after the other, then gone. Those
// frames are taken with the main frame's debug lines switched off (they show frame counts and times);
// a last frame switches them on and shows them drawn in the engine's built-in font.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "brisk/game/applicationinfo.h"
#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/debugprint.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tools/overlaysheets.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "qel_build_paths.h"
#include "gui/tests/nmdw_fixture.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 640, kScreenHeight = 360;
// The tap mark's second picture ends after one pattern period, its first after two: a tap shows both,
// then the first alone, then nothing.
constexpr float kCellSeconds = 0.8f;
// Captures fall this far inside a period, so a late frame on a loaded machine still lands in it.
constexpr float kMargin = 0.2f;
constexpr int32_t kFirstX = 160, kFirstY = 200, kSecondX = 470, kSecondY = 120;

// The frames are drawn by one software GPU on every machine: colours within 8, and at most 60 pixels
// off, well below what a missing tap mark (48 x 48) or a line of text would change.
constexpr double kOffShare = 60.0 / (kScreenWidth * kScreenHeight);

// The "dev" data set: the inf.dat that makes the program run as "dev", the saved window size, the
// program's overlay files from the overlay data tool, and in place of the program's turning, growing
// tap mark one of two plain pictures that each end after a pattern period, so that what a frame shows
// depends on which period it falls in and not on the exact frame times.
void writeDevDataSet(const ProgramFolders& folders, const std::string& dataRoot) {
  testing::writeDevScreenData(folders, dataRoot, kScreenWidth, kScreenHeight);
  if (::testing::Test::HasFatalFailure()) return;
  // The mouse-pad cursor stays off: these pictures are of the screens and the tap marks (the pad
  // cursor has a picture test of its own).
  testing::writeDevConfig(dataRoot, "mousepad: false\n");
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/root/system/tapaction.config",
                                   "brisk {\n"
                                   "  base_screen_width: 1280\n"
                                   "  base_screen_height: 720\n"
                                   "  mark_texture: root/system/tap_long.png\n"
                                   "  pattern_sec: 1.6\n"
                                   "  mark2_texture: root/system/tap_short.png\n"
                                   "  mark2_pattern_sec: 0.8\n"
                                   "}\n"));
  tools::Sheet longer(128, 128);
  longer.fill(0, 0, 128, 128, tools::cellColour(1));
  ASSERT_TRUE(tools::writePng(dataRoot + "/root/system/tap_long.png", longer));
  ASSERT_TRUE(tools::writePng(dataRoot + "/root/system/tap_short.png", tools::numberedCells(64, 64, 1, 1)));
}

// The application's sub-frame: fades in as every sub-frame does and writes a line in the debug font
// each frame, with the number of clicks sent so far.
class ScreenSubFrame final : public frame::FrameBase {
public:
  explicit ScreenSubFrame(std::atomic<int>* clicks) : clicks_(clicks) {}
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    return 1;
  }
  int onUpdate(float) override {
    debugfont::printTextInBox(40, 300, 0xFFFFFFFFu, 0, 0, "CLICKS %d", clicks_->load());
    return 0;
  }
  int onFinalize(float) override { return 1; }

private:
  std::atomic<int>* clicks_;
};

// Drives the run from the main frame's update callbacks (render thread). The late callback, after
// everything of the update, sees the state that frame draws and asks for a capture; the early one,
// in the next update before anything is drawn, reads that frame back from the back buffer.
class ScreenDirector {
public:
  explicit ScreenDirector(std::atomic<int>* clicks) : clicks_(clicks) {}

  void early() {
    // The main frame reads its debug-line switch after this callback, in the same update.
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance())
      main->config().dispDebugString = step_ >= 7;
    if (pending_.empty()) return;
    if (!testing::readBackBuffer(frames_[pending_])) {
      failure_ = "no back buffer to read";
      return;
    }
    pending_.clear();
  }

  void late(float frameTime) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load()) return;
    ++update_;
    if (firstTapUpdate_ && update_ > firstTapUpdate_) firstAge_ += frameTime;
    if (secondTapUpdate_ && update_ > secondTapUpdate_) secondAge_ += frameTime;
    const int32_t kind = main->currentKind();
    switch (step_) {
      case 0:  // the first update: no sub-frame yet, the main frame's black start
        if (main->child) {
          failure_ = "a sub-frame ran in the main frame's first update";
          done_.store(true);
          return;
        }
        capture("start_black");
        step_ = 1;
        return;
      case 1:  // the standby has faded in and not yet out
        if (kind == int32_t(frame::SubFrameKind::Standby) && main->child && main->runStep >= 2 && main->runStep <= 4) {
          capture("standby");
          step_ = 2;
        }
        return;
      case 2:  // the application's sub-frame runs: first click
        if (kind == int32_t(frame::SubFrameKind::Application) && main->child && main->runStep == 2) {
          click(kFirstX, kFirstY);
          firstTapUpdate_ = update_;
          step_ = 3;
        }
        return;
      case 3:  // the first tap showing both pictures
        if (inPeriod(firstAge_, 0)) {
          capture("tap_first");
          step_ = 4;
        } else if (firstAge_ > kCellSeconds) {
          missed("the first tap's first period");
        }
        return;
      case 4:  // the second click, as the first tap's second picture ends
        if (firstAge_ >= kCellSeconds - 0.05f) {
          click(kSecondX, kSecondY);
          secondTapUpdate_ = update_;
          step_ = 5;
        }
        return;
      case 5:  // the first tap with its first picture alone, the second tap with both
        if (inPeriod(firstAge_, 1) && inPeriod(secondAge_, 0)) {
          capture("tap_both");
          step_ = 6;
        } else if (firstAge_ > 2 * kCellSeconds - kMargin) {
          missed("the two taps' periods");
        }
        return;
      case 6:  // both taps have ended
        if (secondAge_ > 2 * kCellSeconds + kMargin) {
          capture("taps_ended");
          step_ = 7;
          debugUpdate_ = update_;
        }
        return;
      case 7:  // the debug lines, switched on an update earlier, drawn
        if (update_ >= debugUpdate_ + 3) {
          capture("debug_lines");
          step_ = 8;
        }
        return;
      default:
        if (pending_.empty()) done_.store(true);
        return;
    }
  }

  using Frame = testing::ScreenFrame;
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const std::map<std::string, Frame>& frames() const { return frames_; }

private:
  static bool inPeriod(float age, int period) {
    return age >= period * kCellSeconds + kMargin && age <= (period + 1) * kCellSeconds - kMargin;
  }
  void capture(const char* name) { pending_ = name; }
  void missed(const char* what) {
    failure_ = std::string("no frame fell inside ") + what + " (frames too slow?)";
    done_.store(true);
  }
  // A click as the window sends it: button down and up at one point.
  void click(int32_t x, int32_t y) {
    io::hid::HidSys* hid = io::hid::HidSys::instance();
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    hid->pushLeftButtonUp(x, y);
    clicks_->fetch_add(1);
  }

  std::atomic<int>* clicks_;
  std::atomic<bool> done_{false};
  std::string failure_;
  std::string pending_;
  std::map<std::string, Frame> frames_;
  int step_ = 0;
  int64_t update_ = 0, firstTapUpdate_ = 0, secondTapUpdate_ = 0, debugUpdate_ = 0;
  float firstAge_ = 0.0f, secondAge_ = 0.0f;
};

// A pixel of a captured frame, bytes r, g, b.
tools::Rgba pixelAt(const ScreenDirector::Frame& frame, int x, int y) {
  const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
  return {p[0], p[1], p[2], 255};
}

void expectColour(const ScreenDirector::Frame& frame, int x, int y, tools::Rgba want, const char* what) {
  const tools::Rgba got = pixelAt(frame, x, y);
  EXPECT_NEAR(got.r, want.r, 8) << what;
  EXPECT_NEAR(got.g, want.g, 8) << what;
  EXPECT_NEAR(got.b, want.b, 8) << what;
}

TEST(ScreenEndToEnd, BlackStartFadeInDebugTextAndTapMarksAsConfigured) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  fs::create_directories(dataRoot);
  writeDevDataSet(programFolders(), dataRoot);
  if (HasFatalFailure()) return;

  std::atomic<int> clicks{0};
  ScreenDirector director(&clicks);
  testing::runDirected([&] { return std::make_unique<ScreenSubFrame>(&clicks); }, director);
  if (HasFatalFailure()) return;
  const std::map<std::string, ScreenDirector::Frame>& frames = director.frames();
  const tools::Rgba black{0, 0, 0, 255}, grey{128, 128, 128, 255};
  for (const char* name : {"start_black", "standby", "tap_first", "tap_both", "taps_ended"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(frames.count(name), 1u);
    const ScreenDirector::Frame& frame = frames.at(name);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth));
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));
    nutmeg::testing::expectMatchesReference(frame.rgba, frame.width, frame.height,
                                            std::string(QEL_SOURCE_ROOT + "/brisk/tests/data/screen/") + name + ".png",
                                            kOffShare);
  }
  // What the pictures show, checked where it matters.
  expectColour(frames.at("start_black"), kScreenWidth / 2, kScreenHeight / 2, black, "the black start");
  expectColour(frames.at("start_black"), 4, 4, black, "the black start reaches the corners");
  expectColour(frames.at("standby"), kScreenWidth / 2, kScreenHeight / 2, grey, "no black once the standby faded in");
  // The second picture is drawn over the first; at 640 x 360 the 1280 x 720 base halves both.
  const ScreenDirector::Frame& first = frames.at("tap_first");
  expectColour(first, kFirstX, kFirstY, tools::cellColour(0), "first tap: the short picture on top");
  expectColour(first, kFirstX + 24, kFirstY, tools::cellColour(1), "first tap: the long picture around it");
  expectColour(first, kFirstX + 40, kFirstY, grey, "first tap: nothing beyond the long picture");
  expectColour(first, kSecondX, kSecondY, grey, "no second tap yet");
  const ScreenDirector::Frame& both = frames.at("tap_both");
  expectColour(both, kFirstX, kFirstY, tools::cellColour(1), "first tap: the long picture alone");
  expectColour(both, kSecondX, kSecondY, tools::cellColour(0), "second tap: both pictures");
  expectColour(frames.at("taps_ended"), kFirstX, kFirstY, grey, "the first tap ended");
  expectColour(frames.at("taps_ended"), kSecondX, kSecondY, grey, "the second tap ended");

  // The debug lines: the engine's status rows, then the main frame's lines ("[APPVER] ...", "MAIN
  // ...", "MOUSE <x,y>"), from y = 8 down, in white and pale colours with a black shadow. Their text
  // changes each frame, so it is counted rather than compared: the frame without them has no such
  // pixels in that band.
  ASSERT_EQ(frames.count("debug_lines"), 1u);
  const ScreenDirector::Frame& shown = frames.at("debug_lines");
  const ScreenDirector::Frame& hidden = frames.at("taps_ended");
  ASSERT_EQ(shown.width, uint32_t(kScreenWidth));
  ASSERT_EQ(shown.height, uint32_t(kScreenHeight));
  struct Band {
    int text, shadowed;
  };
  const auto count = [](const ScreenDirector::Frame& frame, int top, int bottom) {
    Band band{0, 0};
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x + 1 < kScreenWidth; ++x) {
        const tools::Rgba p = pixelAt(frame, x, y);
        if (p.r < 180 || p.g < 180 || p.b < 180) continue;
        ++band.text;
        const tools::Rgba below = pixelAt(frame, x + 1, y + 1);
        const bool dark = below.r < 16 && below.g < 16 && below.b < 16;
        const bool light = below.r >= 180 && below.g >= 180 && below.b >= 180;
        band.shadowed += dark || light;
      }
    return band;
  };
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(::testing::Message() << "debug row " << row);
    const int top = 8 + 16 * row, bottom = top + 16;
    const Band with = count(shown, top, bottom), without = count(hidden, top, bottom);
    EXPECT_GT(with.text, 100) << "text in the row";
    EXPECT_EQ(with.shadowed, with.text) << "every text pixel has its shadow (or more text) down and right";
    EXPECT_EQ(without.text, 0) << "no text without the debug lines";
  }
}

}  // namespace
}  // namespace brisk::fw
