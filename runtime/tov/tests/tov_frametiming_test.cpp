#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/tov/src/tov_frametiming.h"
#include "zu/foundation/frameclock.h"

namespace {

namespace timing = tov::timing;

TEST(FrameTiming, CounterDifferencesBecomeTicks) {
  struct Row {
    int64_t nanoseconds;
    uint32_t ticks;
  } rows[] = {
      {0, 0},
      {16666, 0},                     // below one tick
      {16667, 1},                     // one tick is 1/60000 s
      {1000000000, 60000},            // one second
      {33333333, 1999},               // truncated, not rounded
      {int64_t(80000) * 1000000000, uint32_t(uint64_t(80000) * 60000)},   // a day's worth wraps to 32 bits
  };
  for (const Row& r : rows) EXPECT_EQ(zuCounterToTick(r.nanoseconds), r.ticks) << r.nanoseconds;
}

TEST(FrameTiming, DeltaRule) {
  struct Row {
    bool paused, fixed;
    int32_t elapsed;
    float scale;
    int32_t delta;
  } rows[] = {
      {true, false, 1000, 2.0f, 0},      // paused: 0 whatever the scale
      {true, true, 1000, 1.0f, 0},
      {false, true, 9000, 0.5f, 1000},   // fixed (or single step): 2000 × scale
      {false, false, 9000, 1.0f, 6000},  // at most 1/10 s
      {false, false, 1500, 1.0f, 1500},
      {false, false, 1500, 0.3f, 450},
      {false, false, 1001, 0.5f, 500},   // truncated toward zero
      {false, false, 1001, -0.5f, -500},
      {false, false, 6000, 1e9f, INT32_MAX},   // an absurd scale saturates
  };
  for (const Row& r : rows) {
    EXPECT_EQ(timing::deltaTick(r.paused, r.fixed, r.elapsed, r.scale), r.delta)
        << r.paused << r.fixed << " " << r.elapsed << " " << r.scale;
  }
}

TEST(FrameTiming, Pacing) {
  struct Row {
    uint32_t rate;
    int32_t used, carry;
    int32_t budget;
    int64_t sleep;   // -1: no sleep, carry kept
  } rows[] = {
      {30, 500, 0, 2000, 24100},          // (2000 - 500) × 1000 / 60 - 900
      {30, 500, 1000, 2000, 23100},       // the previous overrun is slept less
      {30, 1999, 0, 2000, 0},             // 16 µs left: the shortfall makes it no sleep
      {30, 2000, 0, 2000, -1},            // budget used up
      {30, 2500, 700, 2000, -1},          // overrun: no sleep
      {60, 0, 0, 1000, 15766},
      {70000, 0, 0, 6, 0},                // 10000 and above count as 10000: 6 ticks
      {uint32_t(-5), 3, 0, 6, 0},         // a negative rate read as unsigned, too
      {0, 0, 0, 0, -1},                   // 0: not paced
  };
  for (const Row& r : rows) {
    const int32_t budget = timing::frameBudgetTicks(r.rate);
    EXPECT_EQ(budget, r.budget) << r.rate;
    EXPECT_EQ(timing::pacingSleepMicroseconds(budget, r.used, r.carry), r.sleep) << r.rate << " " << r.used;
  }
}

TEST(FrameTiming, CarryIsTheOverrunAfterTheSleep) {
  EXPECT_EQ(timing::pacingCarryMicroseconds(2000, 2030), 500);
  EXPECT_EQ(timing::pacingCarryMicroseconds(2000, 2000), 0);
  EXPECT_EQ(timing::pacingCarryMicroseconds(2000, 1900), 0);   // woke early: nothing carried
}

TEST(FrameTiming, AspectRatio) {
  struct Row {
    int32_t a, b;
    int64_t num;
    int32_t den;
  } rows[] = {
      {1920, 1080, 16, 9}, {1280, 720, 16, 9}, {64, 64, 1, 1}, {1366, 768, 683, 384}, {0, 5, 0, 1},
      {-4, 6, -2, 3}, {4, -6, -2, 3},   // a negative height flips both signs
  };
  for (const Row& r : rows) {
    const uint64_t packed = timing::packAspectRatio(r.a, r.b);
    EXPECT_EQ(timing::aspectNumerator(packed), r.num) << r.a << "x" << r.b;
    EXPECT_EQ(timing::aspectDenominator(packed), r.den) << r.a << "x" << r.b;
  }
}

}  // namespace
