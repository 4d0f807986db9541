#include "brisk/src/flcore/fl_timer_manager.h"

#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/fl/flash/events/FLStatusEvents.h"

namespace brisk::flcore {

namespace {

void resetTable(std::unordered_map<uint64_t, fl_shared_ptr<fl_timer_manager_impl::Timer>>& table) {
  table.clear();
  table.max_load_factor(1.0f);
  table.rehash(8);
}

}  // namespace

fl_timer_manager_impl::fl_timer_manager_impl() {
  resetTable(timerTable_);
  fl::fl_trace_line("Initialized fl_timer_manager");
}

fl_timer_manager_impl::~fl_timer_manager_impl() { fl::fl_trace_line("Finalized fl_timer_manager"); }

void fl_timer_manager_impl::handIn(const fl_shared_ptr<Timer>& timer) {
  std::lock_guard<std::mutex> lock(timersMutex_);
  incomingTimers_.push_back(timer);
}

void fl_timer_manager_impl::collectTimers() {
  std::lock_guard<std::mutex> lock(timersMutex_);
  timers_.splice(timers_.end(), incomingTimers_);
}

void fl_timer_manager_impl::update() {
  using fl::flash::events::FLTimerEvent_impl;
  namespace timer_event_type = fl::flash::events::timer_event_type;
  collectTimers();
  for (auto it = timers_.begin(); it != timers_.end();) {
    Timer& timer = **it;
    // Whole milliseconds: a delay of 16.5 waits for 17.
    if (timer.running && static_cast<double>(timer.clock.elapsedNanoseconds() / 1000000) >= timer.delay) {
      ++timer.currentCount;
      if (timer.hasListener(timer_event_type::timer))
        timer.dispatch(fl_make_shared<FLTimerEvent_impl>(timer_event_type::timer));
      // Measured from after the dispatch: lateness adds up rather than being caught up.
      if (timer.running) timer.clock.restart();
    }
    if (timer.running && timer.repeatCount != 0 && timer.currentCount >= timer.repeatCount) {
      timer.running = false;
      timer.clock.stop = fw::StopWatch::now();
      timer.clock.stopped = true;
      if (timer.hasListener(timer_event_type::timerComplete))
        timer.dispatch(fl_make_shared<FLTimerEvent_impl>(timer_event_type::timerComplete));
    }
    if (timer.running && timer.hasAnyListener())
      ++it;
    else
      it = timers_.erase(it);
  }
}

void fl_timer_manager_impl::dispose() {
  {
    std::lock_guard<std::mutex> lock(timersMutex_);
    if (incomingTimers_.empty() && timers_.empty() && timerTable_.empty()) return;
  }
  collectTimers();
  timers_.clear();
  resetTable(timerTable_);
}

bool fl_timer_manager_impl::empty() {
  std::lock_guard<std::mutex> lock(timersMutex_);
  return timers_.empty() && incomingTimers_.empty() && timerTable_.empty();
}

}  // namespace brisk::flcore
