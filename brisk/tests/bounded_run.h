#pragma once

// The program's run in this process with a bounded end: once `done` holds (or after `limit`, 90 s
// unless given) the window is closed, and a run that has not ended 60 s later aborts the whole test program with a line saying
// how far it got, rather than holding it up.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace brisk::fw::testing {

// `doneLine` and `notDoneLine` say where a run that did not end stopped, with and without `done`.
inline int runMainUntil(const std::function<bool()>& done, const char* doneLine, const char* notDoneLine,
                        std::chrono::seconds limit = std::chrono::seconds(90)) {
  std::atomic<bool> ended{false};
  std::thread closer([&] {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform::window::Window* window = tovwrap::window();
    if (window) window->postMessage(platform::window::kMsgClose);
    const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended.load() && std::chrono::steady_clock::now() < endBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended.load()) return;
    std::fprintf(stderr, "FAILED: the run did not end within 60 s of %s (%s)\n",
                 window ? "its window's close" : "the deadline, with no window to close",
                 done() ? doneLine : notDoneLine);
    std::fflush(stderr);
    std::abort();
  });
  const int status = runMain(0, nullptr);
  ended.store(true);
  closer.join();
  return status;
}

}  // namespace brisk::fw::testing
