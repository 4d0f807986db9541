#pragma once

#include "brisk/fw/platform/tov/tovwindow.h"
#include "platform/window/tests/sdl_event_pusher.h"
#include "platform/window/window.h"

namespace brisk::fw::testing {

// The desktop's events (platform/window/tests/sdl_event_pusher.h).
using platform_test::SdlEventPusher;

// Every queued message through the window procedure, as the main loop does.
inline void dispatchQueued(platform::window::Window& window) {
  platform::window::MessageRecord m;
  while (window.peekMessage(m, true)) tovwrap::dispatchMessage(m);
}

}  // namespace brisk::fw::testing
