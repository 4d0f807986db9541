#pragma once

#include <condition_variable>
#include <mutex>

struct tovInstanceData;

// The creator's side of the render thread's start: the loop reports ready or failed.
struct tovStartHandshake {
  enum State { PENDING, READY, FAILED };
  std::mutex mutex;
  std::condition_variable condition;
  State state = PENDING;

  void report(State s) {
    std::lock_guard<std::mutex> hold(mutex);
    state = s;
    condition.notify_all();
  }
  State wait() {
    std::unique_lock<std::mutex> hold(mutex);
    condition.wait(hold, [this] { return state != PENDING; });
    return state;
  }
};

// Runs the frame loop on the calling thread until the running flag is cleared. False, at once, when
// the renderer cannot be initialised (the hand-shake, if any, is told so).
bool tovRunFrameLoop(tovInstanceData* instance, tovStartHandshake* handshake);

// Ends the render thread's sleep between frames, so that a cleared running flag ends the loop now
// instead of at the frame budget's end. Any thread.
void tovWakeFrameLoop(tovInstanceData* instance);
