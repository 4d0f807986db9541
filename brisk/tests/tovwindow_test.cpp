#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowlayer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/platform/tov/keytables.h"
#include "platform/window/window.h"
#include "brisk/tests/sdl_event_pusher.h"

namespace brisk::fw::tovwrap {
namespace {
namespace win = platform::window;

// The game's window with every hook recording what it gets, in order.
class TovWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    initKeyTables();
    window_ = createWindow(320, 200);
    ASSERT_NE(window_, nullptr);
    push = testing::SdlEventPusher(window_);
    WindowHooks hooks;
    hooks.key = [this](int key, int, int action, int mods) {
      events.push_back("key " + std::to_string(key) + " " + std::to_string(action) + " m" + std::to_string(mods));
    };
    hooks.character = [this](uint32_t code) { events.push_back("char " + std::to_string(code)); };
    hooks.framebufferSize = [this](int w, int h) { events.push_back("fb " + std::to_string(w) + "x" + std::to_string(h)); };
    hooks.windowSize = [this](int w, int h) { events.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); };
    hooks.windowMove = [this](int x, int y) { events.push_back("move " + std::to_string(x) + "," + std::to_string(y)); };
    hooks.cursorPosition = [this](double x, double y) {
      events.push_back("cursor " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    hooks.cursorEnter = [this](bool entered) { events.push_back(entered ? "enter" : "leave"); };
    hooks.mouseButton = [this](int button, bool pressed, int) {
      events.push_back("button " + std::to_string(button) + (pressed ? " down" : " up"));
    };
    hooks.wheel = [this](double x, double y) {
      char text[48];
      std::snprintf(text, sizeof text, "wheel %.2f %.2f", x, y);
      events.push_back(text);
    };
    hooks.iconify = [this](bool minimised) { events.push_back(minimised ? "iconify" : "restore"); };
    setWindowHooks(std::move(hooks));
    drain();
    events.clear();
  }
  void TearDown() override {
    setWindowHooks({});
    destroyWindow();
    clearCloseRequest();
  }

  void drain() { testing::dispatchQueued(*window_); }

  win::Window* window_ = nullptr;
  testing::SdlEventPusher push{nullptr};
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// SDL key events through the real queue and procedure become the key events of the key tables.
TEST_F(TovWindowTest, SdlKeysBecomeKeyEventSequences) {
  struct Press {
    SDL_Scancode code;
    bool down;
    uint16_t mod;
    bool repeat;
  };
  const struct {
    const char* name;
    std::vector<Press> presses;
    Events expected;
  } cases[] = {
      {"keypad enter",
       {{SDL_SCANCODE_KP_ENTER, true, 0, false}, {SDL_SCANCODE_KP_ENTER, false, 0, false}},
       {"key 335 1 m0", "key 335 0 m0"}},
      {"right control",
       {{SDL_SCANCODE_RCTRL, true, KMOD_RCTRL, false}, {SDL_SCANCODE_RCTRL, false, 0, false}},
       {"key 345 1 m2", "key 345 0 m0"}},
      {"left control with a letter",
       {{SDL_SCANCODE_LCTRL, true, KMOD_LCTRL, false},
        {SDL_SCANCODE_W, true, KMOD_LCTRL, false},
        {SDL_SCANCODE_W, false, KMOD_LCTRL, false},
        {SDL_SCANCODE_LCTRL, false, 0, false}},
       {"key 341 1 m2", "key 87 1 m2", "key 87 0 m2", "key 341 0 m0"}},
      // Both shifts held: the first release lets both go, the second finds nothing held.
      {"both shifts",
       {{SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT, false},
        {SDL_SCANCODE_RSHIFT, true, KMOD_SHIFT, false},
        {SDL_SCANCODE_RSHIFT, false, KMOD_LSHIFT, false},
        {SDL_SCANCODE_LSHIFT, false, 0, false}},
       {"key 340 1 m1", "key 344 1 m1", "key 340 0 m0", "key 344 0 m0"}},
      {"print screen once",
       {{SDL_SCANCODE_PRINTSCREEN, true, 0, false}, {SDL_SCANCODE_PRINTSCREEN, false, 0, false}},
       {"key 283 1 m0", "key 283 0 m0"}},
      {"a held key",
       {{SDL_SCANCODE_A, true, 0, false},
        {SDL_SCANCODE_A, true, 0, true},
        {SDL_SCANCODE_A, true, 0, true},
        {SDL_SCANCODE_A, false, 0, false}},
       {"key 65 1 m0", "key 65 2 m0", "key 65 2 m0", "key 65 0 m0"}},
      {"alt with a function key",
       {{SDL_SCANCODE_LALT, true, KMOD_LALT, false},
        {SDL_SCANCODE_F4, true, KMOD_LALT, false},
        {SDL_SCANCODE_F4, false, KMOD_LALT, false},
        {SDL_SCANCODE_LALT, false, 0, false}},
       {"key 342 1 m4", "key 293 1 m4", "key 293 0 m4", "key 342 0 m0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Press& p : c.presses) push.key(p.code, p.down, p.mod, p.repeat);
    drain();
    EXPECT_EQ(events, c.expected);
    events.clear();
  }
}

TEST_F(TovWindowTest, SystemKeyMessagesWhileAltIsHeld) {
  push.key(SDL_SCANCODE_LALT, true, KMOD_LALT);
  push.key(SDL_SCANCODE_X, true, KMOD_LALT);
  push.key(SDL_SCANCODE_X, true, KMOD_LALT | KMOD_LCTRL);
  std::vector<uint32_t> messages;
  win::MessageRecord m;
  while (window_->peekMessage(m, true)) messages.push_back(m.message);
  EXPECT_EQ(messages, (std::vector<uint32_t>{win::kMsgSysKeyDown, win::kMsgSysKeyDown, win::kMsgKeyDown}));
  EXPECT_TRUE(window_->isKeyDown(win::kVkMenu));
  EXPECT_TRUE(window_->isKeyDown(win::kVkLMenu));
  EXPECT_FALSE(window_->isKeyDown(win::kVkRMenu));
}

// Losing the focus releases what is held once; getting it back forgets the keys silently.
TEST_F(TovWindowTest, FocusLossReleasesHeldKeysAndButtons) {
  push.key(SDL_SCANCODE_W, true);
  push.button(SDL_BUTTON_RIGHT, true, 5, 6);
  push.window(SDL_WINDOWEVENT_FOCUS_LOST);
  drain();
  EXPECT_EQ(events, (Events{"key 87 1 m0", "button 1 down", "button 1 up", "key 87 0 m0"}));
  events.clear();
  push.window(SDL_WINDOWEVENT_FOCUS_GAINED);
  push.key(SDL_SCANCODE_W, false);
  drain();
  EXPECT_TRUE(events.empty()) << events.front();
}

// Built messages: the control key the system sends ahead of AltGr (same time, extended right Alt
// next) and keys the input method took give no key event.
TEST_F(TovWindowTest, AltGrControlAndInputMethodKeysAreDropped) {
  const uint32_t t = 5000;
  const int64_t controlDown = win::makeKeyLParam(0x01D, false, false, false);
  const int64_t altGrDown = win::makeKeyLParam(0x138, false, false, true) | win::kKeyExtendedBit;
  window_->postMessage({win::kMsgKeyDown, win::kVkControl, controlDown, t});
  window_->postMessage({win::kMsgSysKeyDown, win::kVkMenu, altGrDown, t});
  window_->postMessage({win::kMsgKeyDown, win::kVkProcessKey, win::makeKeyLParam(0x01E, false, false, false), t + 1});
  // A real left control: the right Alt after it comes later.
  window_->postMessage({win::kMsgKeyDown, win::kVkControl, controlDown, t + 2});
  window_->postMessage({win::kMsgSysKeyDown, win::kVkMenu, altGrDown, t + 3});
  drain();
  EXPECT_EQ(events, (Events{"key 346 1 m6", "key 341 1 m6", "key 346 2 m6"}));
}

TEST_F(TovWindowTest, TextMouseAndWheel) {
  push.text("a\t\xC3\xA9\xF0\x9F\x98\x80\xFF!");  // a, tab, e-acute, an emoji, a stray byte, !
  push.motion(10, 20);
  push.motion(10, 20);  // the same position again: no new cursor event
  push.wheel(0, -1.5f);
  push.wheel(1.0f, 0);
  push.window(SDL_WINDOWEVENT_LEAVE);
  drain();
  EXPECT_EQ(events, (Events{"char 97", "char 233", "char 128512", "char 33", "cursor 10,20", "enter",
                            "wheel 0.00 -1.50", "wheel -1.00 0.00", "leave"}));
  int x = 0, y = 0;
  lastCursorPosition(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

TEST_F(TovWindowTest, MinimiseAndRestoreReportSizes) {
  push.window(SDL_WINDOWEVENT_MINIMIZED);
  push.window(SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1);  // ignored while minimised
  push.window(SDL_WINDOWEVENT_RESTORED);
  push.window(SDL_WINDOWEVENT_MOVED, -20, 30);
  drain();
  EXPECT_EQ(events, (Events{"iconify", "fb 0x0", "size 0x0", "restore", "fb 320x200", "size 320x200", "move -20,30"}));
}

// A resize that re-creates the offscreen window reports the new size, and keys already queued for
// the replaced SDL window still arrive.
TEST_F(TovWindowTest, ResizeKeepsQueuedEventsAndReportsTheSize) {
  push.key(SDL_SCANCODE_B, true);
  setWindowSize(400, 300);
  setWindowSize(400, 300);  // already that size: nothing
  push.key(SDL_SCANCODE_B, false);
  drain();
  EXPECT_EQ(events, (Events{"key 66 1 m0", "fb 400x300", "size 400x300", "key 66 0 m0"}));
}

// The close button, SDL's quit request and a post from another thread each end the wait with a
// close message; the window stays.
TEST_F(TovWindowTest, CloseRequestsFromEverySourceWakeTheWait) {
  push.window(SDL_WINDOWEVENT_CLOSE);
  win::MessageRecord m;
  ASSERT_TRUE(getMessage(m));
  EXPECT_EQ(m.message, win::kMsgClose);
  EXPECT_EQ(windowProc(m), 1);
  EXPECT_TRUE(closeRequested());
  clearCloseRequest();

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  ASSERT_TRUE(getMessage(m));
  EXPECT_EQ(m.message, win::kMsgClose);
  dispatchMessage(m);
  EXPECT_TRUE(closeRequested());
  clearCloseRequest();

  std::thread poster([w = window_] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    w->postMessage(win::kMsgClose);
  });
  ASSERT_TRUE(getMessage(m));
  poster.join();
  EXPECT_EQ(m.message, win::kMsgClose);
  dispatchMessage(m);
  EXPECT_TRUE(closeRequested());
  clearCloseRequest();
  EXPECT_NE(window(), nullptr);

  // SIGTERM, caught by SDL while its video part runs, arrives the same way.
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) GTEST_SKIP() << "SDL catches no SIGTERM here";
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::raise(SIGTERM);
  });
  ASSERT_TRUE(getMessage(m));
  signaller.join();
  EXPECT_EQ(m.message, win::kMsgClose);
}

TEST_F(TovWindowTest, DestroyingEndsAtTheQuitMessage) {
  window_->postMessage(win::kMsgUser);
  push.key(SDL_SCANCODE_C, true);
  destroyWindow();
  EXPECT_EQ(window(), nullptr);
  EXPECT_TRUE(events.empty());  // nothing reaches the procedure once the window is going
  win::MessageRecord m;
  EXPECT_FALSE(getMessage(m));
}

// Title, cursor and key requests may come from any thread; the main thread carries them out.
TEST_F(TovWindowTest, TitleCursorAndKeyRequestsFromAnotherThread) {
  push.motion(10, 20);
  drain();
  takeClientSize();
  EXPECT_TRUE(isCursorInClient());
  events.clear();
  std::thread renderer([] {
    postInputKey(kKeyF1, 0, kKeyPress, 0);  // a remote key, handled on the main thread
    postInputKey(kKeyF1, 0, kKeyRelease, 0);
    EXPECT_TRUE(setWindowTitle("\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB"));
    EXPECT_TRUE(warpCursor(5, 1000));  // kept inside the client area
  });
  renderer.join();
  drain();
  drain();  // the warp's own move
  EXPECT_EQ(events, (Events{"key 290 1 m0", "key 290 0 m0", "cursor 15,199"}));
  EXPECT_STREQ(SDL_GetWindowTitle(window_->sdlWindow()), "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB");
  int x = 0, y = 0;
  lastCursorPosition(x, y);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 199);
  EXPECT_TRUE(isCursorInClient());

  push.motion(-5, 20);
  drain();
  EXPECT_FALSE(isCursorInClient());

  // The resizable switch, asked for from another thread, is applied by the main thread.
  EXPECT_FALSE(window_->isResizable());
  std::thread([] { EXPECT_TRUE(setWindowResizable(true)); }).join();
  drain();
  EXPECT_TRUE(window_->isResizable());
  EXPECT_TRUE(setWindowResizable(false));
  drain();
  EXPECT_FALSE(window_->isResizable());

  destroyWindow();
  EXPECT_FALSE(setWindowTitle("x"));
  EXPECT_FALSE(setWindowResizable(true));
  EXPECT_FALSE(warpCursor(1, 1));
  EXPECT_FALSE(isCursorInClient());
}

}  // namespace
}  // namespace brisk::fw::tovwrap
