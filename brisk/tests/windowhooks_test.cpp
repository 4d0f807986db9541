/*
 * Pushes SDL events at a real window and checks what the installed hooks hand on. The fixture
 * opens the window over a temporary placement file and lets the hooks look up a recording frame,
 * which turns each input call into a short string so that a whole exchange can be compared as an
 * ordered list. Pushed events count only once drain() has dispatched them, so a test pushes,
 * drains and then checks. Time for the delayed placement save is a counter moved by hand. The last
 * test follows the same route into the process-wide main frame and input system.
 */
#include "brisk/fw/platform/tov/windowhooks.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/window/window.h"
#include "brisk/tests/sdl_event_pusher.h"

namespace brisk::fw::tovwrap {
namespace {
namespace win = platform::window;
using Calls = std::vector<std::string>;

// The first six rows form a chain, each starting from the size the one before it produced. The
// long side is kept and the short one is cut to a whole number, not rounded: 1280 * 139 / 199 =
// 894.07 gives 894, and 1280 * 9 / 21 = 548.57 gives 548.
TEST(AspectRatioCycle, NextRatioAndItsMessage) {
  const struct {
    // Orientation 0 follows the window's own shape, 1 asks for lying and 2 for standing. When that
    // contradicts the window, the cycle starts again at 16:9: 720 x 1280 with 1 keeps the width
    // and gets 720 * 9 / 16 = 405 as height, while 1280 x 720 with 2 keeps the height and gets 405
    // as width.
    int width, height, orientation;
    int expectedWidth, expectedHeight;
    const char* message;
  } cases[] = {
      {1280, 720, 0, 1280, 894, "199:139 (ex. iPad Pro 11\")"},
      {1280, 894, 0, 1280, 960, "4:3 (ex. iPad)"},
      {1280, 960, 0, 1280, 548, "21:9 (ex. Xperia 1)"},
      {1280, 548, 0, 1280, 590, "19.5:9 (ex. iPhione X)"},
      {1280, 590, 0, 1280, 640, "2:1 (ex. near Xperia XZ2 Compact)"},
      {1280, 640, 0, 1280, 720, "16:9 (ex. Almost Devices)"},  // 2:1 is not looked for: back to the start
      {720, 1280, 0, 894, 1280, "139:199 (ex. iPad pro 11\")"},
      {720, 1280, 1, 720, 405, "16:9 (ex. Almost Devices)"},   // landscape asked for a standing window
      {1280, 720, 2, 405, 720, "9:16 (ex. Almost Devices)"},
      {1000, 1000, 0, 562, 1000, "9:16 (ex. Almost Devices)"},  // square counts as standing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " o" + std::to_string(c.orientation));
    const AspectChange change = nextAspectRatio(c.width, c.height, c.orientation);
    EXPECT_EQ(change.width, c.expectedWidth);
    EXPECT_EQ(change.height, c.expectedHeight);
    EXPECT_EQ(std::string(change.message), std::string("---------- Change aspect ratio -> ") + c.message);
  }
}

// Stores calls in the order they arrive. The getters answer from the public fields below, so a
// test can close the gate or switch debug mode between two drains.
class RecordingFrame final : public IWindowInputTarget {
public:
  bool isReady() const override { return ready; }
  bool debugMode() const override { return debug; }
  int orientation() const override { return orientationSetting; }
  bool isInputAccepted() const override { return accepted; }
  void inputKey(int action, int key, int mods) override {
    // The modifiers come last, so a test can match an action and key by prefix alone.
    calls.push_back("key " + std::to_string(action) + " " + std::to_string(key) + " m" + std::to_string(mods));
  }
  void inputMousePosition(int x, int y) override {
    calls.push_back("pos " + std::to_string(x) + "," + std::to_string(y));
  }
  void inputMouseButton(int button, bool down) override {
    calls.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
  }
  // Hundredths as a whole number keep float formatting out of the comparison: -1.0f reads "wheel
  // -100".
  void inputWheel(float delta) override { calls.push_back("wheel " + std::to_string(int(delta * 100))); }
  void pushChar(int32_t character) override { calls.push_back("char " + std::to_string(character)); }
  void pushMouseInside(bool inside) override { calls.push_back(inside ? "inside" : "outside"); }
  void onResolutionUpdated(int width, int height) override {
    calls.push_back("resolution " + std::to_string(width) + "x" + std::to_string(height));
  }
  void onSuspend() override { calls.push_back("suspend"); }
  void onResume() override { calls.push_back("resume"); }

  bool ready = true, debug = true, accepted = true;
  int orientationSetting = 0;
  Calls calls;
};

// Nanoseconds. Tests move this forward instead of sleeping.
int64_t fakeNow = 0;
int64_t fakeClock() { return fakeNow; }

// A file that cannot be opened reads as empty text, so the comparison in the test is what fails.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell's hooks over the real window; the placement file lives in a temporary work folder.
class ShellHooksTest : public ::testing::Test {
protected:
  // The clock and the file have to be in place before the load, which overwrites the 1280 x 750
  // defaults with the file's size; the window is then created from the result. A fatal failure in
  // here skips the test body, but TearDown still runs.
  void SetUp() override {
    setPlacementClock(fakeClock);
    fakeNow = 1'000'000'000;
    folder_.write(".win.bin", "800\n600\n40\n50\n");
    width_ = 1280;
    height_ = 750;
    loadWindowPlacement(folder_.path(), width_, height_);
    initKeyTables();
    window_ = createWindow(width_, height_);
    ASSERT_NE(window_, nullptr);
    push = testing::SdlEventPusher(window_);
    // The frame is asked for through this callback, so changing withFrame_ in the middle of a test
    // takes effect on hooks that are already installed.
    installShellHooks([this]() -> IWindowInputTarget* { return withFrame_ ? &frame_ : nullptr; });
    pollMonitors();
    restoreWindowPlacement();
    takeClientSize();
    // Whatever opening and placing the window caused is dispatched here and its calls are dropped,
    // so each test begins with an empty record.
    drain();
    frame_.calls.clear();
  }
  void TearDown() override {
    // The installed callback captures this fixture, so the hooks are cleared before the fixture
    // goes away.
    setWindowHooks({});
    destroyWindow();
    setPlacementClock(nullptr);
  }
  void drain() { testing::dispatchQueued(*window_); }
  void clientSize(int& width, int& height) const {
    uint32_t w = 0, h = 0;
    window_->size(w, h);
    width = int(w);
    height = int(h);
  }

  testing::PackFolder folder_;
  int width_ = 0, height_ = 0;
  win::Window* window_ = nullptr;
  // Only a placeholder until SetUp has a window to bind it to.
  testing::SdlEventPusher push{nullptr};
  RecordingFrame frame_;
  bool withFrame_ = true;
};

TEST_F(ShellHooksTest, F1AndF2ResizeOnlyWithDebugModeAndNoModifiers) {
  // The rows share one window, so each starts from the size the previous row left. 800 x 600 is
  // 4:3 and steps to 21:9: 800 * 9 / 21 = 342.86, cut to 342. F2 makes that 342 x 800, and F1 then
  // steps the standing window to 19.5:9, 800 * 9 / 19.5 = 369.23, so 369 wide. In the last three
  // rows the keys still reach the frame but the size must stay.
  const struct {
    const char* name;
    SDL_Scancode key;
    uint16_t mod;
    bool debug, ready;
    int width, height;  // the client afterwards
    Calls calls;
  } cases[] = {
      {"F1 at 4:3", SDL_SCANCODE_F1, 0, true, true, 800, 342,
       {"key 1 290 m0", "key 0 290 m0", "resolution 800x342"}},
      {"F2 swaps the sides", SDL_SCANCODE_F2, 0, true, true, 342, 800,
       {"key 1 291 m0", "key 0 291 m0", "resolution 342x800"}},
      {"F1 standing", SDL_SCANCODE_F1, 0, true, true, 369, 800, {"key 1 290 m0", "key 0 290 m0", "resolution 369x800"}},
      {"with shift held", SDL_SCANCODE_F2, KMOD_LSHIFT, true, true, 369, 800, {"key 1 291 m1", "key 0 291 m1"}},
      {"debug mode off", SDL_SCANCODE_F1, 0, false, true, 369, 800, {"key 1 290 m0", "key 0 290 m0"}},
      {"main frame not ready", SDL_SCANCODE_F2, 0, true, false, 369, 800, {"key 1 291 m0", "key 0 291 m0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame_.debug = c.debug;
    frame_.ready = c.ready;
    if (c.mod) push.key(SDL_SCANCODE_LSHIFT, true, c.mod);
    push.key(c.key, true, c.mod);
    push.key(c.key, false, c.mod);
    if (c.mod) push.key(SDL_SCANCODE_LSHIFT, false);
    drain();
    // The shift key held around the tested key is reported as well, as key 340. Those calls are
    // taken out so that the rows list just the tested key.
    std::erase_if(frame_.calls, [](const std::string& call) { return call.rfind("key 1 340", 0) == 0 || call.rfind("key 0 340", 0) == 0; });
    EXPECT_EQ(frame_.calls, c.calls);
    frame_.calls.clear();
    int w = 0, h = 0;
    clientSize(w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    windowSize(w, h);  // as the size events left it
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST_F(ShellHooksTest, InputReachesTheMainFrameThroughItsGate) {
  push.text("x");
  push.motion(10, 20);
  push.button(SDL_BUTTON_LEFT, true);
  push.button(SDL_BUTTON_X1, true);  // no button of the game
  push.wheel(0, -1.0f);
  push.window(SDL_WINDOWEVENT_MINIMIZED);
  push.window(SDL_WINDOWEVENT_RESTORED);
  drain();
  // The x arrives as character 120, and the X1 press leaves no entry. Order matters at the end:
  // suspend comes before the 0 x 0 size, and resume before the real size is back.
  EXPECT_EQ(frame_.calls, (Calls{"char 120", "pos 10,20", "inside", "button 0 down", "wheel -100", "suspend",
                                 "resolution 0x0", "resume", "resolution 800x600"}));
  // Read after the window has been through 0 x 0, which must not leave its mark on the scale.
  float sx = 0, sy = 0;
  scaleFactors(sx, sy);
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 1.0f);
  frame_.calls.clear();

  // The gate closed: characters and enter/leave are dropped, the rest still goes (the main frame
  // keeps its own pointer position).
  frame_.accepted = false;
  push.text("y");
  push.window(SDL_WINDOWEVENT_LEAVE);
  push.motion(11, 20);
  drain();
  // With the gate open, the list would also hold "char 121" for the y and "outside" for the leave.
  EXPECT_EQ(frame_.calls, (Calls{"pos 11,20"}));

  // Before the main frame exists nothing is handed on.
  withFrame_ = false;
  push.key(SDL_SCANCODE_A, true);
  push.window(SDL_WINDOWEVENT_MINIMIZED);
  drain();
  // The record was not cleared, so it must still hold just the earlier move, with no key and no
  // suspend added.
  EXPECT_EQ(frame_.calls, (Calls{"pos 11,20"}));
}

// The saved placement is restored on the monitor that shows it, and saved again half a second
// after the window last moved.
TEST_F(ShellHooksTest, PlacementRestoredTrackedAndSavedAfterHalfASecond) {
  ASSERT_TRUE(windowPlacementLoaded());
  ASSERT_FALSE(monitors().empty());
  const MonitorRecord& first = monitors().front();
  EXPECT_FALSE(first.area.name.empty());
  // The fallback is 96 dots per inch, cut to whole millimetres: a width of 1024 pixels would give
  // 270.
  EXPECT_EQ(first.widthMm, int(first.area.width * 25.4f / 96));  // the display gives no DPI headless
  int w = 0, h = 0, x = 0, y = 0;
  clientSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  SDL_GetWindowPosition(window_->sdlWindow(), &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);

  const std::string path = folder_.path() + "/.win.bin";
  // Emptied first, so the text read back further down can only come from the save.
  folder_.write(".win.bin", "");
  // The clock has not moved since SetUp, so the wait counts from there. One nanosecond short of
  // half a second saves nothing; exactly half a second does.
  fakeNow += 499'999'999;
  EXPECT_FALSE(saveWindowPlacement());
  fakeNow += 1;
  EXPECT_TRUE(saveWindowPlacement());
  EXPECT_EQ(readAll(path), "800\n600\n40\n50\n");

  // A move starts the wait again. The negative x must reach the file unchanged, since a monitor
  // can lie left of the origin.
  push.window(SDL_WINDOWEVENT_MOVED, -30, 60);
  drain();
  EXPECT_FALSE(saveWindowPlacement());
  fakeNow += 500'000'000;
  EXPECT_TRUE(saveWindowPlacement());
  EXPECT_EQ(readAll(path), "800\n600\n-30\n60\n");

  // Minimised: the 0 x 0 size is not kept.
  push.window(SDL_WINDOWEVENT_MINIMIZED);
  drain();
  // The wait is over at this point, so it cannot be the reason for the refusal.
  fakeNow += 500'000'000;
  EXPECT_FALSE(saveWindowPlacement());
  EXPECT_EQ(readAll(path), "800\n600\n-30\n60\n");
}

TEST_F(ShellHooksTest, PlacementOffEveryMonitorKeepsTheCurrentPosition) {
  // Only the position is out of reach, with x at 5000; the size from the same file is still taken.
  folder_.write(".win.bin", "640\n480\n5000\n5\n");
  int width = 1280, height = 750;
  loadWindowPlacement(folder_.path(), width, height);
  EXPECT_EQ(width, 640);
  restoreWindowPlacement();
  const WindowPlacement placement = windowPlacement();
  EXPECT_EQ(placement.x, 40);  // where the window is now
  EXPECT_EQ(placement.y, 50);

  folder_.write(".win.bin", "0\n480\n");  // unusable numbers: the defaults stay
  // Set back by hand because a rejected file leaves both arguments untouched. The zero width also
  // rejects the 480 beside it.
  width = 1280;
  height = 750;
  loadWindowPlacement(folder_.path(), width, height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 750);
  EXPECT_TRUE(windowPlacementLoaded());
}

// Listens at the input system, one step further on than RecordingFrame, and so sees what the main
// frame's input part made of the window's events.
struct HidRecorder final : io::hid::IHidSysCallback {
  void onTouchesBegan(const int32_t*, const int32_t*, int32_t) override { calls.push_back("began"); }
  void onTouchesEnded(const int32_t*, const int32_t*, int32_t) override { calls.push_back("ended"); }
  void onTouchesCancelled(const int32_t*, const int32_t*, int32_t) override { calls.push_back("cancelled"); }
  void onTouchesMoved(const int32_t*, const int32_t*, int32_t) override { calls.push_back("moved"); }
  void onMouseMove(int32_t x, int32_t y, int32_t) override {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void onMouseWheel(float) override { calls.push_back("wheel"); }
  void onMouseEnter() override { calls.push_back("enter"); }
  void onMouseLeave() override { calls.push_back("leave"); }
  void onKeyDown(int32_t key, int32_t) override { calls.push_back("down " + std::to_string(key)); }
  void onKeyUp(int32_t key, int32_t) override { calls.push_back("up " + std::to_string(key)); }
  void onChar(int32_t character) override { calls.push_back("char " + std::to_string(character)); }
  Calls calls;
};

// The run's window layer hands the window's input to the process-wide main frame's input part,
// and the frame's cursor warp moves the window's cursor.
TEST(GameWindowLayer, InputReachesTheProcessMainFrame) {
  // The input system and the main frame are shared by the whole process, so this test creates both
  // and takes both down at its end; otherwise they would still be there for the next test.
  io::hid::HidSys* hid = io::hid::HidSys::create();
  frame::MainFrame::createInstance(320, 200, 0);
  std::shared_ptr<frame::MainFrame> frame = frame::MainFrame::getInstance();
  ASSERT_TRUE(frame);
  frame->input().attach(hid, nullptr);
  frame->input().start();
  hid->removeCallback(&frame->input());  // only the recorder listens here
  HidRecorder recorder;
  hid->addCallback(&recorder);

  const WindowLayer layer = gameWindowLayer();
  layer.initKeyTables();
  win::Window* window = layer.createWindow(320, 200);
  ASSERT_NE(window, nullptr);
  takeClientSize();
  layer.installHooks();
  testing::SdlEventPusher push(window);
  push.motion(7, 8);
  push.key(SDL_SCANCODE_A, true);
  push.key(SDL_SCANCODE_A, false);
  push.text("z");
  testing::dispatchQueued(*window);
  hid->update();
  // Only the presence of each entry is asked for, not the order or the absence of others.
  for (const char* expected : {"move 7,8", "enter", "down 65", "up 65", "char 122"})
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), expected), recorder.calls.end()) << expected;

  // The arguments are an offset from the last position, not a place: 7 + 3 = 10 and 8 + 100 = 108.
  frame->warpCursor(3, 100);
  testing::dispatchQueued(*window);
  testing::dispatchQueued(*window);  // the warp's own move
  int x = 0, y = 0;
  lastCursorPosition(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 108);

  // The recorder lives on the stack and must be off the callback list before it goes. The local
  // frame pointer is dropped before releaseInstance, so this test holds no reference beyond it.
  hid->removeCallback(&recorder);
  frame->input().stop();
  frame.reset();
  frame::MainFrame::releaseInstance();
  io::hid::HidSys::destroy();
  setWindowHooks({});
  layer.destroyWindow();
}

}  // namespace
}  // namespace brisk::fw::tovwrap
