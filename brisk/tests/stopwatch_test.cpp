/*
 * Drives StopWatch from a nanosecond counter moved by hand instead of real time, so that elapsed
 * values and printed lines can be compared exactly. The fixture installs the counter before a test
 * and takes it out afterwards; a test moves it on between making a watch and reading it.
 */
#include "brisk/src/fw/util/StopWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisk/tests/fl_test_support.h"
#include "brisk/src/fw/util/StopWatchClock.h"

namespace brisk::fw {
namespace {

int64_t sNow = 0;

class StopWatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    sNow = 5000000000;
    setStopWatchClock([] { return sNow; });
  }
  void TearDown() override { setStopWatchClock(nullptr); }
};

TEST_F(StopWatchTest, PrintsNameSuffixAndSeconds) {
  struct Row {
    const char* name;
    const char* suffix;
    const char* line;
  };
  const Row rows[] = {{"", "", "1.50000sec"}, {"load", "a", "load [a]: 1.50000sec"}, {"", "b", " [b]: 1.50000sec"}};
  for (const Row& row : rows) {
    StopWatch watch(row.name);
    sNow += 1500000000;
    fltest::CapturedFlLog log;
    watch.print(row.suffix);
    EXPECT_EQ(log.lines(), std::vector<std::string>{row.line});
  }
}

TEST_F(StopWatchTest, StoppedWatchesMeasureAgainAfterRestart) {
  StopWatch watch;
  EXPECT_EQ(watch.stop, StopWatch::kNotStopped);
  sNow += 30;
  watch.stop = sNow;
  // The clock goes on to 1030 past the start, yet the watch reads 30, because a stopped watch
  // measures to stop.
  watch.stopped = true;
  sNow += 1000;
  EXPECT_EQ(watch.elapsedNanoseconds(), 30);
  watch.restart();
  sNow += 7;
  EXPECT_EQ(watch.elapsedNanoseconds(), 7);
  {
    fltest::CapturedFlLog log;
    {
      StopWatch reporting("done");
      // The inner scope destroys the watch while log still captures.
      reporting.printOnDestruction = true;
      sNow += 250000000;
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"done: 0.25000sec"});
  }
}

}  // namespace
}  // namespace brisk::fw
