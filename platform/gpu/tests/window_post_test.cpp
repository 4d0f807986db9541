/*
 * Message constants and parameter packing are checked first, then the window's queue for posts
 * from other threads. Posting also raises an SDL wake event, while the messages themselves are
 * taken from the window.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <thread>
#include <vector>

#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace platform::window {
namespace {

TEST(WindowMessages, ValuesAndParameterPackingMatchTheProcedure) {
  EXPECT_EQ(kMsgSize, 0x0005u);
  EXPECT_EQ(kMsgClose, 0x0010u);
  EXPECT_EQ(kMsgKeyDown, 0x0100u);
  EXPECT_EQ(kMsgMouseWheel, 0x020Au);
  EXPECT_EQ(kMsgEnterSizeMove, 0x0231u);
  EXPECT_EQ(kVkEscape, 0x1Bu);
  EXPECT_EQ(kVkF2, 0x71u);
  EXPECT_EQ(kVkF24, 0x87u);
  EXPECT_EQ(kVkOem102, 0xE2u);
  const int64_t size = makeLParam(1920, 1080);
  EXPECT_EQ(lowWord(size), 1920u);
  EXPECT_EQ(highWord(size), 1080u);
  // As 16 bits, -5 is 0xFFFB; the signed reader must extend the sign instead of returning 65531.
  const int64_t point = makeLParam(static_cast<uint16_t>(-5), 7);
  EXPECT_EQ(signedLowWord(point), -5);
  EXPECT_EQ(signedHighWord(static_cast<uint64_t>(-kWheelDelta) << 16), -kWheelDelta);
}

// Posts from several threads arrive once each, in each thread's order, and wake the event wait.
TEST(WindowMessages, PostsFromAnyThreadArriveInOrderAndWakeTheWait) {
  auto window = Window::create({"posts", 16, 16, true, false});
  ASSERT_TRUE(window);
  // Drops events left from creating the window before the posts begin.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      // The message number identifies the thread, and both parameters carry the post's index.
      for (int i = 0; i < kEach; ++i) window->postMessage(kMsgUser + t, static_cast<uint64_t>(i), -i);
    });
  for (auto& p : posters) p.join();

  SDL_Event event;
  ASSERT_EQ(SDL_WaitEventTimeout(&event, 1000), 1);
  SDL_PumpEvents();
  // The wait has already removed this event from SDL's queue, so it must be examined before
  // polling for more.
  bool sawWake = event.type == Window::wakeEventType() && event.user.data1 == window.get();
  while (!sawWake && SDL_PollEvent(&event))
    sawWake = event.type == Window::wakeEventType() && event.user.data1 == window.get();
  EXPECT_TRUE(sawWake);

  // next[t] is the index expected from thread t. Threads may interleave freely, but a lost,
  // repeated or reordered post breaks its own thread's count.
  std::vector<int> next(kThreads, 0);
  MessageRecord m;
  int total = 0;
  while (window->takePostedMessage(m)) {
    const int t = static_cast<int>(m.message - kMsgUser);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(m.wParam, static_cast<uint64_t>(next[t]));
    EXPECT_EQ(m.lParam, -next[t]);
    ++next[t];
    ++total;
  }
  EXPECT_EQ(total, kThreads * kEach);
  EXPECT_FALSE(window->takePostedMessage(m));
}

}  // namespace
}  // namespace platform::window
