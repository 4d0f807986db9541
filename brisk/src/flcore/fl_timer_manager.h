#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/utils/FLTimer_impl.h"

namespace brisk::flcore {

// Runs the runtime's timers once per frame: ticks every running timer whose delay has passed, sends
// "timer" and "timerComplete" to the timer itself, and drops timers that stopped or that nobody
// listens to. Everything but handing a timer in runs on the FL update thread.
class fl_timer_manager_impl : public fl_unique_base {
public:
  using Timer = fl::flash::utils::FLTimer_impl;

  fl_timer_manager_impl();
  ~fl_timer_manager_impl() override;

  // Any thread: the timer joins at the next update.
  void handIn(const fl_shared_ptr<Timer>& timer);
  void update();
  // Drops every timer without events.
  void dispose();
  void collectTimers();
  // Nothing is left to drop (disposal waits for this).
  bool empty();

private:
  std::mutex timersMutex_;
  std::list<fl_shared_ptr<Timer>> timers_;
  std::list<fl_shared_ptr<Timer>> incomingTimers_;
  std::unordered_map<uint64_t, fl_shared_ptr<Timer>> timerTable_;
};

}  // namespace brisk::flcore
