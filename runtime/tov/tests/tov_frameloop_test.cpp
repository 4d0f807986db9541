// The frame's order of steps, its timing and pacing, and its size check, with a recording renderer
// and a fake clock. Run in both engine builds: the TOV_RODUVA frame has no 2-D flush of the renderer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"

namespace {

using tovtest::CallLog;
using tovtest::FakeClock;
using tovtest::RuntimeTest;

// A behaviour on its own node below the scene root whose hooks write into the call log; at frame
// `stopAt` its update ends the loop. `onFrame` runs in each update before that.
struct Scripted {
  CallLog* log = nullptr;
  int stopAt = 2;
  int frame = 0;
  tovInstanceData* instance = nullptr;
  std::function<void(Scripted&)> onFrame;
};

void attachScripted(tovInstanceData* in, void* user) {
  auto* s = static_cast<Scripted*>(user);
  s->instance = in;
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
  b->setOnStart([s] { s->log->add("onStart"); });
  b->setOnUpdate([s](int32_t delta) {
    s->log->add("onUpdate " + std::to_string(delta));
    ++s->frame;
    if (s->onFrame) s->onFrame(*s);
    if (s->frame == s->stopAt) tovDestroyInstance(s->instance);
  });
  b->setOnLateUpdate([s] { s->log->add("onLateUpdate"); });
  b->setOnPostRender([s] { s->log->add("onPostRender"); });
  b->setOnPostDraw([s] { s->log->add("onPostDraw"); });
  b->setOnDestroy([s] { s->log->add("onDestroy"); });
  b->setOwner(node.get());
  in->m.sceneManager->addNode(node.get());
}

class FrameLoop : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    useRecordingRenderer();
    zuFrameClock::setForTesting(&clock_);
  }

  tovStatus run(Scripted& s, tovCreateInstanceArgs a) {
    s.log = &calls_;
    tovExecuteInstantArgs ex{};
    ex.create = a;
    ex.userData = &s;
    ex.onReady = attachScripted;
    return tovExecuteInstant(&ex);
  }

  // The renderer calls and hooks of one frame without a rendering pass, non-debug, after its update.
  static std::vector<std::string> frameTail(const char* flip = "flip 1") {
    std::vector<std::string> tail = {"onLateUpdate", "resetDrawStatus", "beginFrame", "clear 0,0,0,255", "endFrame",
                                     "drawEffectPreGui", "onPostDraw"};
#ifndef TOV_RODUVA
    tail.push_back("flushDrawQueue2D");
#endif
    for (const char* c : {"drawEffectPostGui", "beginFrame", "drawDebug2D 0", "endFrame"}) tail.push_back(c);
    tail.push_back(flip);
    return tail;
  }

  FakeClock clock_;
};

TEST_F(FrameLoop, StartFramesAndEndInOrder) {
  Scripted s;
  s.stopAt = 2;
  ASSERT_EQ(run(s, args()), tovSUCCESS);
  std::vector<std::string> expected = {"initialize 64x64 client 64x64", "onStart", "onUpdate 0"};
  for (const std::string& c : frameTail()) expected.push_back(c);
  // The second frame starts one paced sleep after the first: 32433 µs are 1945 ticks.
  expected.push_back("onUpdate 1945");
  for (const std::string& c : frameTail()) expected.push_back(c);
  for (const char* c : {"onDestroy", "terminate", "delete"}) expected.push_back(c);
  EXPECT_EQ(calls_.take(), expected);
  EXPECT_EQ(tovLiveInstance(), nullptr);
}

TEST_F(FrameLoop, PausedFramesDrawWithDeltaZeroAndASingleStepRunsOneFixedFrame) {
  Scripted s;
  s.stopAt = 5;
  s.onFrame = [](Scripted& s) {
    tov::Instance* in = tov::Instance::castTo(s.instance);
    if (s.frame == 1) {
      s.instance->m.paused.store(1);
      s.instance->m.timeScale.store(0.5f);
    }
    if (s.frame == 3) in->setSingleFrameStep();
    if (s.frame == 5) s.log->add(std::string("paused ") + (s.instance->m.paused.load() ? "1" : "0"));
  };
  ASSERT_EQ(run(s, args()), tovSUCCESS);
  std::vector<std::string> updates;
  int clears = 0;
  for (const std::string& c : calls_.take()) {
    if (c.rfind("onUpdate", 0) == 0 || c.rfind("paused", 0) == 0) updates.push_back(c);
    clears += c.rfind("clear", 0) == 0;
  }
  // Frame 1 runs before the pause; 2 and 3 are paused; the step gives frame 4 2000 × 0.5, after
  // which the instance is paused again.
  EXPECT_EQ(updates, (std::vector<std::string>{"onUpdate 0", "onUpdate 0", "onUpdate 0", "onUpdate 1000", "onUpdate 0",
                                              "paused 1"}));
  EXPECT_EQ(clears, 5);
}

TEST_F(FrameLoop, PacingSleepsWhatTheFormulaGivesAndCarriesTheOverrun) {
  clock_.overshootUs = 1500;
  Scripted s;
  s.stopAt = 100;
  ASSERT_EQ(run(s, args()), tovSUCCESS);
  std::vector<int64_t> sleeps = clock_.sleeps();
  ASSERT_EQ(sleeps.size(), 100u);
  // 2000 ticks are 33333 µs: the first frame sleeps 33333 - 900; each wake-up 1500 µs late carries its
  // overrun (583 µs, then 16 µs) into the next frame's sleep.
  EXPECT_EQ(sleeps[0], 32433);
  for (size_t i = 1; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], i % 2 ? 31850 : 32417) << i;
  // The frame's deadline is its budget's end less the carry: 900 µs (and the third of a µs the
  // formula truncates) after the formula's sleep ends.
  std::vector<int64_t> deadlines = clock_.deadlines();
  ASSERT_EQ(deadlines.size(), sleeps.size());
  for (size_t i = 0; i < sleeps.size(); ++i) EXPECT_EQ(deadlines[i], sleeps[i] * 1000 + 900333) << i;
}

TEST(FrameClock, TheSystemClockWaitsUntilTheFramesDeadline) {
  zuFrameClock& clock = zuFrameClock::system();
  const int64_t start = clock.now();
  clock.sleepForFrame(0, start + 3000000);   // the formula gave nothing: the wait still ends the budget
  EXPECT_GE(clock.now(), start + 3000000);
  const int64_t before = clock.now();
  clock.sleepForFrame(0, before - 1000000);   // already past
  EXPECT_LT(clock.now() - before, 1000000000);
}

TEST_F(FrameLoop, FramesOverTheirBudgetDoNotSleepAndRateZeroIsUnpaced) {
  Scripted s;
  s.stopAt = 6;
  s.onFrame = [this](Scripted& s) {
    if (s.frame <= 3) clock_.advance(40000000);   // 40 ms of work: over the 33 ms budget
    if (s.frame == 4) s.instance->m.targetFramerate.store(0);
  };
  ASSERT_EQ(run(s, args()), tovSUCCESS);
  EXPECT_TRUE(clock_.sleeps().empty());
}

TEST_F(FrameLoop, AWindowSizeChangeResizesOnceAndAHiddenWindowIsNotPresented) {
  std::unique_ptr<platform::window::Window> window =
      platform::window::Window::create(platform::window::WindowDesc{"tov", 64, 48, true});
  ASSERT_NE(window, nullptr);
  Scripted s;
  s.stopAt = 6;
  platform::window::Window* w = window.get();
  s.onFrame = [w](Scripted& s) {
    if (s.frame == 2) w->resize(80, 60);
    if (s.frame == 3) s.instance->m.sizeMoving.store(1);
    if (s.frame == 3) w->resize(100, 50);   // while moving: kept
    if (s.frame == 4) s.instance->m.sizeMoving.store(0);
    if (s.frame == 5) w->setEnabled(false);
  };
  tovCreateInstanceArgs a = args(0, 0);
  a.hwnd = w;
  ASSERT_EQ(run(s, a), tovSUCCESS);
  std::vector<std::string> seen;
  for (const std::string& c : calls_.take())
    if (c.rfind("resize", 0) == 0 || c.rfind("flip", 0) == 0 || c.rfind("initialize", 0) == 0) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<std::string>{"initialize 64x48 client 64x48", "flip 0", "flip 0", "resize 80x60",
                                           "flip 0", "flip 0", "resize 100x50", "flip 1", "flip 1"}));
}

TEST_F(FrameLoop, ScreenshotsReportTheWritersResult) {
  Scripted s;
  s.stopAt = 3;
  s.onFrame = [](Scripted& s) {
    if (s.frame == 1) tovSaveScreenShot(s.instance, "shot.png");
    if (s.frame == 2) tovSaveScreenShot(s.instance, "fail.png");
  };
  tovCreateInstanceArgs a = args();
  a.debugMode = 1;   // debug text shown, and the log lines written
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(run(s, a), tovSUCCESS);
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> seen;
  for (const std::string& c : calls_.take())
    if (c.rfind("saveScreenShot", 0) == 0 || c.rfind("drawDebug2D", 0) == 0) seen.push_back(c);
  // The debug text is left out of a frame that takes a screenshot.
  EXPECT_EQ(seen, (std::vector<std::string>{"drawDebug2D 0", "saveScreenShot shot.png", "drawDebug2D 0",
                                           "saveScreenShot fail.png", "drawDebug2D 1"}));
  EXPECT_NE(err.find("スクリーンショットを shot.png に保存"), std::string::npos);
  EXPECT_EQ(err.find("fail.png に保存"), std::string::npos);
  EXPECT_NE(err.find("スクリーンショットが保存できませんでした"), std::string::npos);
  EXPECT_EQ(tovSaveScreenShot(nullptr, "x.png"), tovERROR_NO_INSTANCE);
}

}  // namespace
