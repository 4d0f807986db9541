#include "brisk/src/flcore/fl_timer_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/src/fw/util/StopWatchClock.h"

namespace brisk::flcore {
namespace {

using fl::flash::events::FLEvent_impl;
using fl::flash::events::FLFunction;
using Timer = fl_timer_manager_impl::Timer;
namespace timer_event_type = fl::flash::events::timer_event_type;

int64_t sNowNs = 0;

// Timers on a clock the test sets, in whole milliseconds.
class FlTimerTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    sNowNs = 1000000000;
    fw::setStopWatchClock([] { return sNowNs; });
    manager = fl_make_unique<fl_timer_manager_impl>();
  }
  void TearDown() override {
    manager.reset();
    log.clear();
    fw::setStopWatchClock(nullptr);
    FlRuntimeTest::TearDown();
  }

  fl_shared_ptr<Timer> startTimer(double delay, int32_t repeatCount, bool listen = true,
                                  std::function<void(Timer&)> onTick = {}) {
    auto timer = fl_make_shared<Timer>();
    timer->delay = delay;
    timer->repeatCount = repeatCount;
    timer->running = true;
    timer->clock.restart();
    if (listen) {
      Timer* raw = timer.get();
      for (const auto* type : {&timer_event_type::timer, &timer_event_type::timerComplete}) {
        auto fn = fl_make_shared<FLFunction>([this, raw, onTick](const fl_shared_ptr<FLEvent_impl>& event) {
          log += event->type.text + " ";
          if (onTick && event->type == timer_event_type::timer) onTick(*raw);
        });
        bool weak = false;
        timer->addListener(*type, fn, false, 0, weak);
      }
    }
    manager->handIn(timer);
    return timer;
  }
  void updateAt(int64_t milliseconds) {
    sNowNs = 1000000000 + milliseconds * 1000000;
    manager->update();
  }

  fl_unique_ptr<fl_timer_manager_impl> manager;
  std::string log;
};

struct TickRow {
  const char* name;
  double delay;
  int32_t repeatCount;
  std::vector<int64_t> updates;  // milliseconds
  int32_t expectedCount;
  const char* expectedLog;
  bool expectedRunning;
};

TEST_F(FlTimerTest, TicksOnTheSetClock) {
  const TickRow rows[] = {
      {"delay 0 ticks every update", 0, 0, {0, 0, 1}, 3, "timer timer timer ", true},
      {"16.5 needs 17 whole ms", 16.5, 0, {16, 17}, 1, "timer ", true},
      {"one tick per update however late", 5, 0, {100}, 1, "timer ", true},
      {"lateness is carried", 10, 0, {15, 24, 25}, 2, "timer timer ", true},
      {"three and complete", 0, 3, {0, 0, 0, 0}, 3, "timer timer timer timerComplete ", false},
  };
  for (const TickRow& row : rows) {
    TearDown();
    SetUp();
    auto timer = startTimer(row.delay, row.repeatCount);
    for (int64_t at : row.updates) updateAt(at);
    EXPECT_EQ(timer->currentCount, row.expectedCount) << row.name;
    EXPECT_EQ(log, row.expectedLog) << row.name;
    EXPECT_EQ(timer->running, row.expectedRunning) << row.name;
    EXPECT_EQ(manager->empty(), !row.expectedRunning) << row.name;
  }
}

TEST_F(FlTimerTest, AListenerThatStopsItsTimer) {
  auto timer = startTimer(0, 1, true, [](Timer& t) { t.running = false; });
  const int64_t startedAt = timer->clock.start;
  updateAt(7);
  EXPECT_EQ(log, "timer ") << "no timerComplete";
  EXPECT_EQ(timer->clock.start, startedAt) << "not restarted";
  EXPECT_TRUE(manager->empty());
}

TEST_F(FlTimerTest, ATimerNobodyListensToCountsOnceAndIsDropped) {
  auto timer = startTimer(0, 0, false);
  updateAt(1);
  EXPECT_EQ(timer->currentCount, 1);
  EXPECT_TRUE(timer->running);
  EXPECT_TRUE(manager->empty());
  EXPECT_EQ(timer.use_count(), 1);
}

TEST_F(FlTimerTest, ATimerHandedInDuringAnUpdateWaitsForTheNext) {
  fl_shared_ptr<Timer> late;
  startTimer(0, 1, true, [&](Timer&) { late = startTimer(0, 0); });
  updateAt(0);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->currentCount, 0);
  updateAt(0);
  EXPECT_EQ(late->currentCount, 1);
}

TEST_F(FlTimerTest, DisposeDropsTimersWithoutEvents) {
  manager->dispose();
  EXPECT_TRUE(manager->empty());
  auto timer = startTimer(0, 0);
  updateAt(0);
  startTimer(0, 0);
  log.clear();
  manager->dispose();
  EXPECT_TRUE(manager->empty());
  EXPECT_EQ(log, "");
  EXPECT_EQ(timer->currentCount, 1);
  EXPECT_TRUE(timer->running);
}

TEST_F(FlTimerTest, LifecycleLines) {
  fltest::CapturedFlLog captured;
  manager.reset();
  manager = fl_make_unique<fl_timer_manager_impl>();
  EXPECT_EQ(captured.lines(), (std::vector<std::string>{"Finalized fl_timer_manager", "Initialized fl_timer_manager"}));
}

}  // namespace
}  // namespace brisk::flcore
