#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace platform::window {
namespace {

std::vector<MessageRecord> takeAll(Window& window) {
  std::vector<MessageRecord> out;
  MessageRecord m;
  while (window.peekMessage(m, true)) out.push_back(m);
  return out;
}

// What the procedure's callers read out of the parameters of translated events.
TEST(WindowEvents, MessagesCarryTheProcedureParameters) {
  auto window = Window::create({"events", 64, 48, true, false});
  ASSERT_TRUE(window);
  takeAll(*window);
  const uint32_t id = SDL_GetWindowID(window->sdlWindow());

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e.key.repeat = 1;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e.type = SDL_KEYUP;
  e.key.repeat = 0;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = id;
  e.wheel.preciseY = 0.5f;
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e = {};
  e.type = SDL_QUIT;  // raised with the close of the last window: one close message for both
  ASSERT_EQ(SDL_PushEvent(&e), 1);

  const std::vector<MessageRecord> got = takeAll(*window);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, kMsgKeyDown);
  EXPECT_EQ(got[0].wParam, kVkReturn);
  EXPECT_EQ(got[0].lParam, 1 | (int64_t(0x1C) << 16) | kKeyExtendedBit);
  EXPECT_LE(got[0].time, SDL_GetTicks());  // SDL stamps a pushed event
  EXPECT_EQ(got[1].lParam, got[0].lParam | kKeyWasDownBit);
  EXPECT_EQ(got[2].message, kMsgKeyUp);
  EXPECT_EQ(got[2].lParam, got[0].lParam | kKeyWasDownBit | kKeyReleasedBit);
  EXPECT_EQ(got[3].message, kMsgMouseWheel);
  EXPECT_EQ(signedHighWord(got[3].wParam), -kWheelDelta / 2);
  EXPECT_EQ(got[4].message, kMsgClose);

  window->postQuitMessage(3);
  MessageRecord m;
  EXPECT_FALSE(window->getMessage(m));
  EXPECT_EQ(m.message, kMsgQuit);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(window->waitMessage(10));
}

// A wait ends for what arrives while it sleeps: a post from another thread, and an input event that
// reaches SDL from another thread, which only the wait's own pumping turns into a message.
// Headless (the tests' offscreen driver) a window has no clipboard: the text is refused.
TEST(WindowEvents, AnOffscreenWindowHasNoClipboard) {
  auto window = Window::create({"clipboard", 32, 32, true, false});
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->setClipboardText("scene"));
  window->pumpEvents();
}

TEST(WindowEvents, WaitEndsForWhatArrivesWhileItSleeps) {
  auto window = Window::create({"wait", 32, 32, true, false});
  ASSERT_TRUE(window);
  takeAll(*window);
  const uint32_t id = SDL_GetWindowID(window->sdlWindow());
  struct Row {
    const char* what;
    std::function<void()> send;
    uint32_t message;
  };
  const Row rows[] = {
      {"a post", [&] { window->postMessage(kMsgApp + 7, 1, 2); }, kMsgApp + 7},
      {"a key event",
       [&] {
         SDL_Event e{};
         e.type = SDL_KEYDOWN;
         e.key.windowID = id;
         e.key.keysym.scancode = SDL_SCANCODE_A;
         SDL_PushEvent(&e);
       },
       kMsgKeyDown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::thread sender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      row.send();
    });
    const bool woken = window->waitMessage(60000);
    sender.join();
    EXPECT_TRUE(woken);
    const std::vector<MessageRecord> got = takeAll(*window);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, row.message);
  }
}


// A resize by the user or the desktop, which reaches the window as an SDL event only, is published
// with what its size message reports, so the threads that read the published size (the renderer's
// back buffer follows it) see the size the window's procedure hears of. A minimised window keeps
// its last size and says it is minimised until it is restored.
TEST(WindowEvents, SizesTheDesktopGivesArePublishedAsTheirMessagesReportThem) {
  auto window = Window::create({"published", 64, 48, true, true});
  ASSERT_TRUE(window);
  takeAll(*window);
  const uint32_t id = SDL_GetWindowID(window->sdlWindow());
  struct Row {
    SDL_WindowEventID event;
    int width, height;  // the event's data
    uint32_t publishedWidth, publishedHeight;
    bool minimised;
  };
  const Row rows[] = {
      {SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, 800, 600, false},
      {SDL_WINDOWEVENT_RESIZED, 1920, 1080, 1920, 1080, false},
      {SDL_WINDOWEVENT_MINIMIZED, 0, 0, 1920, 1080, true},
      {SDL_WINDOWEVENT_RESTORED, 0, 0, 64, 48, false},  // the size SDL gives the window
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.publishedWidth);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = uint8_t(row.event);
    e.window.data1 = row.width;
    e.window.data2 = row.height;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    window->pumpEvents();
    uint32_t w = 0, h = 0;
    window->publishedClientSize(w, h);
    EXPECT_EQ(w, row.publishedWidth);
    EXPECT_EQ(h, row.publishedHeight);
    EXPECT_EQ(window->isMinimised(), row.minimised);
    const std::vector<MessageRecord> got = takeAll(*window);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].message, kMsgSize);
    if (!row.minimised) {
      EXPECT_EQ(lowWord(uint64_t(got[0].lParam)), w);
      EXPECT_EQ(highWord(uint64_t(got[0].lParam)), h);
    }
  }
}

}  // namespace
}  // namespace platform::window
