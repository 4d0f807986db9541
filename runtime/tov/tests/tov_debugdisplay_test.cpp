// The rows of the on-screen debug display, as a frame composes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/tov/src/tov_debugdisplay.h"
#include "platform/os/clock.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/foundation/process.h"
#include "zu/tov/instance.h"

namespace {

using tovtest::RuntimeTest;

// Alpha counts too, so a row with the right hue but another opacity does not match.
bool sameColour(tovColor a, tovColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A running instance whose frames leave the display to the test.
class DebugDisplay : public tovtest::RunningInstanceTest {
protected:
  // The base SetUp can leave in_ null, hence the early return. The flag is cleared before the lock
  // is taken: a frame that still saw the old value holds the lock until it ends. Composing uses up
  // state (one-shot lines, the load row's countdown, old log lines), so a frame that composed as
  // well would upset the counts in these rows.
  void SetUp() override {
    RunningInstanceTest::SetUp();
    if (!in_) return;
    in_->m.enableRenderUI.store(0);
    std::lock_guard<tovFrameLock> frame(in_->m.frameLock);   // a frame in flight has finished
  }
  // Takes the frame lock itself, so a caller must not already hold it. One call stands for one
  // displayed frame.
  std::vector<tovDebugRow> compose(int64_t now) {
    std::lock_guard<tovFrameLock> frame(in_->m.frameLock);
    return tovComposeDebugDisplay(in_, now);
  }
  // Unix time in whole seconds; the division drops the fraction.
  static int64_t now() { return platform::os::unixTimeNanoseconds() / 1000000000; }
  // The result points into the caller's vector. With a temporary, as in find(compose(now()), ...),
  // it may be compared with null but not kept past that statement.
  static const tovDebugRow* find(const std::vector<tovDebugRow>& rows, const std::string& prefix) {
    // rfind from position 0 can match at the start and nowhere else, which makes this a prefix
    // test; the first matching row wins.
    for (const tovDebugRow& r : rows)
      if (r.text.rfind(prefix, 0) == 0) return &r;
    return nullptr;
  }
};

TEST(DebugDisplayBytes, TotalsMoveUpAUnitFromTenThousandRoundingUp) {
  struct Case {
    uint64_t bytes;
    uint32_t value;
    const char* unit;
  };
  // The limit applies again at each step up. 10238976 is 9999 * 1024 and stays in KiB, while
  // 10240000 is 10000 KiB and moves on: 9.77 MiB, rounded up to 10. Likewise 10000 bytes are 9.77
  // KiB and show as 10.
  for (const Case& c : {Case{0, 0, "B"}, Case{1000, 1000, "B"}, Case{9999, 9999, "B"}, Case{10000, 10, "KiB"},
                        Case{20000, 20, "KiB"}, Case{12582912, 12, "MiB"}, Case{10238976, 9999, "KiB"}, Case{10240000, 10, "MiB"},
                        Case{uint64_t(5) << 40, 5120, "GiB"}}) {
    uint32_t value = 0;
    const char* unit = nullptr;
    tovFormatBytes(c.bytes, value, unit);
    EXPECT_EQ(value, c.value) << c.bytes;
    EXPECT_STREQ(unit, c.unit) << c.bytes;
  }
}

TEST(DebugDisplayRates, EstimateOverTheLastTwentySamples) {
  tovRateEstimator rate;
  EXPECT_DOUBLE_EQ(rate.add(1000), 60.0);
  // The rate is samples * 60000 / sum of samples: two samples summing to 4000 give 30. Averaging
  // the single rates, 60 and 20, would give 40 instead.
  EXPECT_DOUBLE_EQ(rate.add(3000), 2 * 60000.0 / 4000.0);
  EXPECT_DOUBLE_EQ(rate.add(0), 3 * 60000.0 / 4001.0);   // below 2 counts as 1
  // Twenty equal samples push 1000, 3000 and the clamped 0 out of the window, leaving 20 * 60000 /
  // 40000 = 30.
  for (int i = 0; i < 20; ++i) rate.add(2000);
  EXPECT_DOUBLE_EQ(rate.add(2000), 30.0);
}

TEST_F(DebugDisplay, HeaderRowsAndFlagsInOrder) {
  in_->m.deviceDescription = "llvmpipe";
  in_->m.createArgs.enableVsync = 1;
  in_->m.createArgs.enableValidationLayer = 1;
  in_->m.createArgs.enableRenderDoc = 1;
  in_->m.createArgs.effectServerPort = 7000;
  in_->m.deltaTickFixed.store(1);
  in_->m.timeScale.store(2.5f);
  const std::vector<tovDebugRow> rows = compose(now());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].row, 0);
  // The expected text holds just for a process without a toolkit version, so the comparison is
  // skipped otherwise.
  if (!zuProcess::toolkitVersion()) {
    EXPECT_EQ(rows[0].text, "tov-2.1.276 dx11 | (standalone) | llvmpipe");
  }
  EXPECT_TRUE(sameColour(rows[0].color, {200, 255, 230, 255}));
  EXPECT_EQ(rows[1].row, 1);
  // The numbers in this row depend on the running instance, so the labels are checked and the
  // values are not.
  EXPECT_EQ(rows[1].text.rfind("FRAME: ", 0), 0u) << rows[1].text;
  EXPECT_NE(rows[1].text.find(" | FPS: "), std::string::npos);
  EXPECT_EQ(rows[2].row, 2);
  // The words come from the settings stored above, in a fixed order: deltaTickFixed gives 定Δ and a
  // timeScale of 2.5 gives SPD:x2.5.
  EXPECT_EQ(rows[2].text, "MEM: 0 B [0] | VRAM: 0 B [0] | VSYNC VAL RDC SPFX:7000 定Δ SPD:x2.5");
  EXPECT_TRUE(sameColour(rows[2].color, rows[0].color));
}

TEST_F(DebugDisplay, AnEmptySceneShowsNoSceneRow) {
  const std::vector<tovDebugRow> rows = compose(now());
  EXPECT_EQ(find(rows, "[SCENE]"), nullptr);
  // These three header rows are the base that the totals in the rows below build on, such as 43 =
  // 3 + 40.
  EXPECT_EQ(rows.size(), 3u);
}

TEST_F(DebugDisplay, TheLoadRowStaysNinetyFramesAfterTheQueueEmpties) {
  in_->m.loadsInFlight.store(2);
  in_->m.loadsInBatch.store(5);
  const std::vector<tovDebugRow> first = compose(now());
  const tovDebugRow* row = find(first, "[LOADQUEUE]");
  ASSERT_NE(row, nullptr);
  // Both numbers are padded to three places: loads in flight, then the size of the batch.
  EXPECT_EQ(row->text, "[LOADQUEUE]   2/  5");
  EXPECT_EQ(row->row, 3);
  in_->m.loadsInFlight.store(0);
  // The compose above, with loads still in flight, was frame 1, so this loop makes frames 2 to 90.
  // The next compose is the 91st, which drops the row and resets the batch count.
  for (int frame = 2; frame <= 90; ++frame) ASSERT_NE(find(compose(now()), "[LOADQUEUE]"), nullptr) << frame;
  EXPECT_EQ(in_->m.loadsInBatch.load(), 5);
  EXPECT_EQ(find(compose(now()), "[LOADQUEUE]"), nullptr);
  EXPECT_EQ(in_->m.loadsInBatch.load(), 0);
}

TEST_F(DebugDisplay, HostLinesShowOnceInTheirOwnColours) {
  for (int i = 0; i < 40; ++i) {
    const std::string text = "line " + std::to_string(i);
    // The line number doubles as the red channel, so swapped colours would show. The string is
    // gone before compose runs, so the text has to be taken over during the call.
    const tovDebugDisplayTextArgs a{tovDEBUG_DISPLAY_TEXT_ARGS_VERSION, text.c_str(), {uint8_t(i), 1, 2, 255}};
    tovDebugDisplayText(in_, &a);
  }
  const std::vector<tovDebugRow> rows = compose(now());
  ASSERT_EQ(rows.size(), 43u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(rows[size_t(3 + i)].row, 3 + i);
    EXPECT_EQ(rows[size_t(3 + i)].text, "line " + std::to_string(i));
    EXPECT_TRUE(sameColour(rows[size_t(3 + i)].color, {uint8_t(i), 1, 2, 255}));
  }
  // The first compose used the lines up, so just the header rows are left.
  EXPECT_EQ(compose(now()).size(), 3u);
}

TEST_F(DebugDisplay, TheLogCountsRepeatsColoursLevelsAndExpires) {
  // Lines logged while the instance started would otherwise add to the row count.
  in_->clearLog();
  in_->appendLogLine(zuLOG_NOTICE, "notice");
  in_->appendLogLine(zuLOG_WARN, "warning");
  for (int i = 0; i < 3; ++i) in_->appendLogLine(zuLOG_ERROR, "again");
  in_->appendLogLine(zuLOG_INFO, "below the log");
  // Read once, after the lines are appended; later ages are made by passing t + 10 and t + 12
  // instead of sleeping.
  const int64_t t = now();
  std::vector<tovDebugRow> rows = compose(t);
  // Three header rows plus three log rows: the repeated error folds into one row and the INFO line
  // gets none.
  ASSERT_EQ(rows.size(), 6u);
  // Log rows count down from -1, with the newest line first.
  EXPECT_EQ(rows[3].row, -1);
  EXPECT_EQ(rows[3].text, "(3回め) again");
  EXPECT_TRUE(sameColour(rows[3].color, {255, 0, 0, 255}));
  EXPECT_EQ(rows[4].row, -2);
  EXPECT_EQ(rows[4].text, "warning");
  EXPECT_TRUE(sameColour(rows[4].color, {96, 96, 255, 255}));
  EXPECT_EQ(rows[5].row, -3);
  EXPECT_EQ(rows[5].text, "notice");
  EXPECT_TRUE(sameColour(rows[5].color, {230, 230, 210, 255}));

  EXPECT_EQ(compose(t + 10).size(), 6u);   // ten seconds old still shows
  EXPECT_EQ(compose(t + 12).size(), 3u);
  EXPECT_EQ(in_->logLineCount(), 0u);      // and what no longer shows is gone

  in_->appendLogLine(zuLOG_ERROR, "x");
  // Clearing through the C++ class empties the same log that in_ reports on.
  tov::Instance::castTo(in_)->clearLog();
  EXPECT_EQ(in_->logLineCount(), 0u);
}

}  // namespace
