// The drawn cursor as a pad user sees it: the real program run in this process on an offscreen
// window and the software GPU, as "dev" with the program's cursor data and mouse-pad mode on (the
// default). A virtual game pad's left stick pushed right moves the pointer, and the GUI draws the
// arrow where it went; a key leaves mouse-pad mode and the arrow fades out; moving the pointer again
// brings the mode back and the arrow follows. Frames are read back from the engine's back buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/tests/virtual_controller.h"
#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/sdl_event_pusher.h"

namespace brisk::fw {
namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr int32_t kCentreX = kWidth / 2, kCentreY = kHeight / 2;
constexpr int32_t kLaterX = 100, kLaterY = 80;
// How long a step waits for what it sent to reach the game. The desktop's events and the pad's come
// through the window's pump on the main thread, apart from the frames, so on a loaded machine they
// can arrive long after a short wait has passed.
constexpr float kPatience = 10.0f;

struct Frame : testing::ScreenFrame {
  int32_t pointerX = 0, pointerY = 0;  // the pad manager's pointer when the frame was drawn
  bool mousePadMode = false;
};

// Steps the run from the main frame's update callbacks (render thread): the late callback acts and
// asks for a capture, the early one of the next update reads that frame back.
class Director {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
    if (pending_.empty()) return;
    if (!testing::readBackBuffer(pendingFrame_)) {
      fail("no back buffer to read");
      return;
    }
    frames_[pending_] = pendingFrame_;
    pending_.clear();
  }

  void late(float frameTime) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load()) return;
    // What a desktop sends the window.
    testing::SdlEventPusher desktop(tovwrap::window());
    const io::GamePadManager* pads = io::GamePadManager::instance();
    const auto pointerAt = [pads](int32_t x, int32_t y) {
      return pads && pads->mouseState()->x == x && pads->mouseState()->y == y;
    };
    clock_ += frameTime;
    switch (step_) {
      case 0:  // the application runs: the pointer to the centre
        if (main->currentKind() == int32_t(frame::SubFrameKind::Application) && main->child && main->runStep == 2) {
          desktop.motion(kCentreX, kCentreY);
          next(1);
        }
        return;
      case 1:  // the pointer is at the centre and the arrow has faded in there
        if (settled(pointerAt(kCentreX, kCentreY), 0.5f)) {
          capture("centred");
          pad_ = std::make_unique<platform_test::VirtualController>();
          if (!pad_->ok()) return fail("no virtual game pad");
          pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
          next(2);
        }
        return;
      case 2:  // the stick held right until the pointer has gone some way, then let go
        if (settled(pads && pads->mouseState()->x > kCentreX + 40, 0.0f)) {
          pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
          next(3);
        }
        return;
      case 3:
        if (clock_ > 0.3f) {
          capture("pad_moved");
          // A key leaves mouse-pad mode.
          desktop.key(SDL_SCANCODE_A, true);
          desktop.key(SDL_SCANCODE_A, false);
          next(4);
        }
        return;
      case 4:  // the mode is left; the cursor data fades the arrow out 2 s later, over 0.3 s
        if (settled(pads && !pads->mousePadMode(), 2.6f)) {
          capture("after_key");
          desktop.motion(kLaterX, kLaterY);
          next(5);
        }
        return;
      case 5:  // the pointer moved: mouse-pad mode and the arrow are back
        if (settled(pointerAt(kLaterX, kLaterY), 0.5f)) {
          capture("pointer_moved");
          next(6);
        }
        return;
      default:
        if (pending_.empty()) {
          pad_.reset();
          done_.store(true);
        }
        return;
    }
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const std::map<std::string, Frame>& frames() const { return frames_; }

private:
  void next(int step) {
    step_ = step;
    clock_ = 0.0f;
    arrivedAt_ = -1.0f;
  }
  // Whether the step may act: what it waits for has arrived and `settle` seconds have passed since,
  // or the patience has run out (the checks then say what never came).
  bool settled(bool arrived, float settle) {
    if (arrived && arrivedAt_ < 0.0f) arrivedAt_ = clock_;
    return (arrivedAt_ >= 0.0f && clock_ - arrivedAt_ > settle) || clock_ > kPatience;
  }
  void capture(const char* name) {
    pending_ = name;
    pendingFrame_ = Frame{};
    if (const io::GamePadManager* pads = io::GamePadManager::instance()) {
      pendingFrame_.pointerX = pads->mouseState()->x;
      pendingFrame_.pointerY = pads->mouseState()->y;
      pendingFrame_.mousePadMode = pads->mousePadMode();
    }
  }
  void fail(const std::string& why) {
    failure_ = why;
    done_.store(true);
  }

  std::atomic<bool> done_{false};
  std::string failure_;
  std::string pending_;
  Frame pendingFrame_;
  std::map<std::string, Frame> frames_;
  std::unique_ptr<platform_test::VirtualController> pad_;
  int step_ = 0;
  float clock_ = 0.0f;
  float arrivedAt_ = -1.0f;  // the step's time when what it waits for arrived
};

// The box round every pixel that is not the grey clear colour; empty (x0 > x1) when there is none.
struct Box {
  int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
  bool empty() const { return x0 > x1; }
};
Box drawnBox(const Frame& frame) {
  Box box;
  for (int y = 0; y < int(frame.height); ++y)
    for (int x = 0; x < int(frame.width); ++x) {
      const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
      const bool grey = std::abs(p[0] - 128) <= 16 && std::abs(p[1] - 128) <= 16 && std::abs(p[2] - 128) <= 16;
      if (grey) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
    }
  return box;
}

TEST(PadCursorEndToEnd, ArrowFollowsTheLeftStickFadesAfterAKeyAndFollowsThePointerAgain) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  std::filesystem::create_directories(dataRoot);
  // The program's overlay data, the arrow cursor among them, as the boot archive holds it.
  testing::writeDevScreenData(folders, dataRoot, kWidth, kHeight);
  if (HasFatalFailure()) return;

  Director director;
  testing::runDirected([] { return std::make_unique<testing::PlainSubFrame>(); }, director);
  if (HasFatalFailure()) return;
  const std::map<std::string, Frame>& frames = director.frames();
  for (const char* name : {"centred", "pad_moved", "after_key", "pointer_moved"}) ASSERT_EQ(frames.count(name), 1u) << name;

  // The arrow's picture starts at the pointer (the cursor data puts no offset on it) and is at most
  // 64 pixels large.
  const auto expectArrowAt = [](const Frame& frame, int32_t x, int32_t y, const char* what) {
    const Box box = drawnBox(frame);
    ASSERT_FALSE(box.empty()) << what << ": no arrow";
    EXPECT_NEAR(box.x0, x, 24) << what;
    EXPECT_NEAR(box.y0, y, 24) << what;
    EXPECT_LE(box.x1 - box.x0, 64) << what;
    EXPECT_LE(box.y1 - box.y0, 64) << what;
  };
  const Frame& centred = frames.at("centred");
  EXPECT_TRUE(centred.mousePadMode);
  EXPECT_EQ(centred.pointerX, kCentreX);
  expectArrowAt(centred, kCentreX, kCentreY, "at the centre");

  const Frame& moved = frames.at("pad_moved");
  EXPECT_GT(moved.pointerX, kCentreX + 40) << "the stick moved the pointer right";
  EXPECT_EQ(moved.pointerY, kCentreY) << "and not up or down";
  expectArrowAt(moved, moved.pointerX, moved.pointerY, "where the stick took the pointer");

  // The key leaves mouse-pad mode: the pointer leaves the GUI and the arrow the hovers showed fades out.
  const Frame& afterKey = frames.at("after_key");
  EXPECT_FALSE(afterKey.mousePadMode);
  EXPECT_TRUE(drawnBox(afterKey).empty()) << "the arrow is still drawn after the key";

  const Frame& pointerMoved = frames.at("pointer_moved");
  EXPECT_TRUE(pointerMoved.mousePadMode) << "moving the pointer enters mouse-pad mode again";
  expectArrowAt(pointerMoved, kLaterX, kLaterY, "at the moved pointer");
}

}  // namespace
}  // namespace brisk::fw
