#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/core/guisystem.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/mainframe_test_support.h"

namespace brisk::fw::frame {
namespace {

using testing::FrameScript;
using testing::MainFrameFixture;
using Log = std::vector<std::string>;

// The stand-in services for tests that count frames through the chain: the standby would wait (in
// time, not frames) for the remote debug link's own threads, and the content client stays offline.
MainFrameServices chainServices() {
  MainFrameServices services = programServices();
  services.vadel = std::make_unique<NoRemoteDebugLink>();
  services.contentClient = std::make_unique<OfflineContentClient>();
  return services;
}

constexpr int32_t kPatch = int32_t(SubFrameKind::Patch);

// Calls the driver until it answers non-zero (at most `limit` calls); 0 when it never did.
int driveUntilDone(MainFrame& frame, int32_t kind, int limit = 20, int* calls = nullptr) {
  for (int i = 1; i <= limit; ++i) {
    const int r = frame.runSubFrame(kind, 0.016f);
    if (r != 0) {
      if (calls) *calls = i;
      return r;
    }
  }
  return 0;
}

TEST(SubFrameDriver, InitialiseThatNeverEndsNeverStarts) {
  MainFrameFixture fixture;
  fixture.script(SubFrameKind::Patch, {.initialize = {0}});
  EXPECT_EQ(driveUntilDone(fixture.frame(), kPatch, 10), 0);
  EXPECT_EQ(fixture.log.front(), "k4.initialize=0");
  // One call to begin; in the next one poll makes it, and every other poll of it and of the calls
  // after it asks the initialise again.
  EXPECT_EQ(fixture.log.size(), size_t(9 * MainFrame::kPollsPerCall - 1));
  for (const std::string& line : fixture.log) EXPECT_EQ(line, "k4.initialize=0");
  EXPECT_EQ(fixture.frame().currentKind(), 0);
}

struct DriverCase {
  const char* name;
  FrameScript script;
  int expected;
  Log log;
};

void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.name; }

class SubFrameDriverResults : public ::testing::TestWithParam<DriverCase> {};

TEST_P(SubFrameDriverResults, ResultAndCallOrder) {
  const DriverCase& c = GetParam();
  MainFrameFixture fixture;
  fixture.script(SubFrameKind::Patch, c.script);
  EXPECT_EQ(driveUntilDone(fixture.frame(), kPatch), c.expected);
  EXPECT_EQ(fixture.log, c.log);
  // A failed finalise leaves the sub-frame in place (the main frame ends with it).
  EXPECT_EQ(fixture.frame().child == nullptr, c.log.back() == "k4.delete");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubFrameDriverResults,
    ::testing::Values(
        DriverCase{"InitialiseFails", {.initialize = {0, -7}}, -7, {"k4.initialize=0", "k4.initialize=-7", "k4.delete"}},
        DriverCase{"FinishesWithResult",
                   {.update = {0, 5}},
                   5,
                   {"k4.initialize=1", "k4.start", "k4.update=0", "k4.update=5", "k4.leave", "k4.stop",
                    "k4.finalize=1", "k4.delete"}},
        DriverCase{"UpdateFailsAfterTeardown",
                   {.update = {-3}},
                   -3,
                   {"k4.initialize=1", "k4.start", "k4.update=-3", "k4.leave", "k4.stop", "k4.finalize=1", "k4.delete"}},
        DriverCase{"FinaliseFails",
                   {.update = {2}, .finalize = {0, -9}},
                   -9,
                   {"k4.initialize=1", "k4.start", "k4.update=2", "k4.leave", "k4.stop", "k4.finalize=0",
                    "k4.finalize=-9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubFrameDriver, FinishingItselfWithResultZeroGivesOne) {
  MainFrameFixture fixture;
  fixture.script(SubFrameKind::Patch, {});
  MainFrame& frame = fixture.frame();
  ASSERT_EQ(frame.runSubFrame(kPatch, 0.0f), 0);
  ASSERT_EQ(frame.runSubFrame(kPatch, 0.0f), 0);
  ASSERT_EQ(frame.runSubFrame(kPatch, 0.0f), 0);  // initialised
  ASSERT_EQ(frame.runSubFrame(kPatch, 0.0f), 0);  // started
  ASSERT_NE(frame.child, nullptr);
  frame.child->finishRequested = 1;
  EXPECT_EQ(driveUntilDone(frame, kPatch), 1);
  EXPECT_EQ(fixture.log.back(), "k4.delete");
}

// A quit asked for at any step a call can end at (while the sub-frame is being made, while it runs,
// while its finalise takes more polls than a call has) ends in the quit code once the sub-frame is
// gone, also when the sub-frame was already finishing with a result of its own.
TEST(SubFrameDriver, QuitAtEveryRunStepGivesQuitCodeAfterTeardown) {
  // Each longer than a call's polls.
  std::vector<int> longInitialize(MainFrame::kPollsPerCall + 1, 0), longFinalize(MainFrame::kPollsPerCall + 1, 0);
  longInitialize.push_back(1);
  longFinalize.push_back(1);
  for (int quitStep : {1, 2, 5}) {
    SCOPED_TRACE(quitStep);
    MainFrameFixture fixture;
    fixture.script(SubFrameKind::Patch, {.initialize = longInitialize, .update = {0, 0, 3}, .finalize = longFinalize});
    MainFrame& frame = fixture.frame();
    int r = 0;
    bool asked = false;
    for (int i = 0; i < 30 && r == 0; ++i) {
      if (frame.runStep == quitStep && !frame.finishRequested) {
        frame.requestQuit();
        asked = true;
      }
      r = frame.runSubFrame(kPatch, 0.0f);
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(r, MainFrame::kQuitCode);
    EXPECT_FALSE(frame.finishRequested);
    EXPECT_EQ(frame.child, nullptr);
    ASSERT_GE(fixture.log.size(), 4u);
    EXPECT_EQ(fixture.log.back(), "k4.delete");
  }
}

// Outside a quit too the driver's steps take no frame of their own: after the call that begins it,
// one call makes, initialises and starts a sub-frame, the next updates it, and the call in which it
// finishes also leaves, stops, finalises and deletes it; a running sub-frame is updated once a call.
TEST(SubFrameDriver, OneCallMakesAndStartsAndOneTearsDown) {
  MainFrameFixture fixture;
  fixture.script(SubFrameKind::Patch, {.initialize = {0, 0, 1}, .update = {0, 0, 7}, .finalize = {0, 1}});
  MainFrame& frame = fixture.frame();
  EXPECT_EQ(frame.runSubFrame(kPatch, 0.016f), 0);
  EXPECT_TRUE(fixture.log.empty());
  EXPECT_EQ(frame.runSubFrame(kPatch, 0.016f), 0);
  EXPECT_EQ(fixture.log, (Log{"k4.initialize=0", "k4.initialize=0", "k4.initialize=1", "k4.start"}));
  EXPECT_EQ(frame.runStep, 2);
  EXPECT_EQ(frame.runSubFrame(kPatch, 0.016f), 0);
  EXPECT_EQ(frame.runSubFrame(kPatch, 0.016f), 0);
  EXPECT_EQ(fixture.log.back(), "k4.update=0");
  EXPECT_EQ(frame.runSubFrame(kPatch, 0.016f), 7);
  EXPECT_EQ(std::vector<std::string>(fixture.log.end() - 6, fixture.log.end()),
            (Log{"k4.update=7", "k4.leave", "k4.stop", "k4.finalize=0", "k4.finalize=1", "k4.delete"}));
  EXPECT_EQ(frame.child, nullptr);
}

// After a quit the driver's steps take no frame of their own: the making and initialise of a
// sub-frame still being made, its leave, stop, finalise and deletion run in one call, up to the
// call's limit of polls; only the first poll of a call is given the frame's time.
TEST(SubFrameDriver, AQuitTearsDownWithinTheCallsItsPollsNeed) {
  std::vector<int> longFinalize(MainFrame::kPollsPerCall + 1, 0);
  longFinalize.push_back(1);
  const struct {
    const char* name;
    std::vector<int> initialize;
    int callsBeforeQuit;  // 4: running
    std::vector<int> finalize;
    std::vector<int> results;  // of the calls after the quit
    int timedFinalizes;        // finalises given the frame's time
  } cases[] = {
      {"done at once", {1}, 4, {1}, {MainFrame::kQuitCode}, 0},
      {"three finalise polls", {1}, 4, {0, 0, 1}, {MainFrame::kQuitCode}, 0},
      {"finalise beyond a call", {1}, 4, longFinalize, {0, MainFrame::kQuitCode}, 1},
      {"quit while being made", {0, 0, 0, 1}, 0, {0, 1}, {MainFrame::kQuitCode}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainFrameFixture fixture;
    fixture.script(SubFrameKind::Patch, {.initialize = c.initialize, .finalize = c.finalize});
    MainFrame& frame = fixture.frame();
    for (int i = 0; i < c.callsBeforeQuit; ++i) ASSERT_EQ(frame.runSubFrame(kPatch, 0.016f), 0);
    frame.requestQuit();
    std::vector<float> times;
    testing::ScriptedFrame::finalizeTimes = &times;
    std::vector<int> results;
    for (size_t i = 0; i < c.results.size(); ++i) results.push_back(frame.runSubFrame(kPatch, 0.016f));
    testing::ScriptedFrame::finalizeTimes = nullptr;
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(frame.child, nullptr);
    EXPECT_EQ(times.size(), c.finalize.size());
    EXPECT_EQ(std::count(times.begin(), times.end(), 0.016f), c.timedFinalizes);
  }
}

TEST(SubFrameDriver, PausedMainFrameSkipsUpdateButStillTearsDown) {
  MainFrameFixture fixture;
  fixture.script(SubFrameKind::Patch, {});
  MainFrame& frame = fixture.frame();
  frame.runSubFrame(kPatch, 0.0f);  // begun
  frame.runSubFrame(kPatch, 0.0f);  // made and started
  frame.setPausedByte(true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame.runSubFrame(kPatch, 0.0f), 0);
  EXPECT_EQ(fixture.log, (Log{"k4.initialize=1", "k4.start"}));
  frame.child->finishRequested = 1;
  EXPECT_EQ(driveUntilDone(frame, kPatch), 1);
  EXPECT_EQ(fixture.log.back(), "k4.delete");
}

// A dialog (state 2) pauses the main frame but not the running sub-frame, which sees its paused byte.
TEST(SubFrameDriver, DialogPausesFrameButNotSubFrameUpdate) {
  struct DialogUp final : ClosedCommonDialog {
    int state() const override { return 1; }
  };
  MainFrameServices services = programServices();
  services.commonDialog = std::make_unique<DialogUp>();
  MainFrameFixture fixture(std::move(services));
  MainFrame& frame = fixture.frame();
  fixture.script(SubFrameKind::Standby, {});
  frame.setCommonDialogMode(2);
  EXPECT_TRUE(frame.isPaused());
  for (int i = 0; i < 6; ++i) frame.onUpdate(0.016f);
  EXPECT_NE(std::find(fixture.log.begin(), fixture.log.end(), "k0.update(paused)=0"), fixture.log.end());
}

// The whole start order with every sub-frame finishing at once, then a quit in the application.
TEST(SubFrameSwitching, StartOrderAndQuit) {
  MainFrameFixture fixture(chainServices());
  MainFrame& frame = fixture.frame();
  db::Database::create();  // as the main frame's initialise does: the logo opens it
  // The first patch frame ends with 2 and runs again, the second with 1: on to the application.
  int patchRuns = 0;
  frame.setSubFrameFactory(SubFrameKind::Patch, [&] {
    FrameScript script{.update = {++patchRuns == 1 ? 2 : 1}};
    return std::unique_ptr<FrameBase>(new testing::ScriptedFrame("k4", script, fixture.log));
  });
  fixture.script(SubFrameKind::Application, {.update = {0}});
  testing::CapturedLog captured;
  std::vector<int32_t> kinds{frame.currentKind()};
  for (int i = 0; i < 100 && frame.currentKind() != int32_t(SubFrameKind::Application); ++i) {
    ASSERT_EQ(frame.switchSubFrame(0.0f), 0);
    if (kinds.back() != frame.currentKind()) kinds.push_back(frame.currentKind());
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(patchRuns, 2);
  EXPECT_TRUE(captured.contains("appver: "));
  for (int i = 0; i < 6; ++i) frame.switchSubFrame(0.0f);
  frame.requestQuit();
  int r = 0;
  for (int i = 0; i < 10 && r == 0; ++i) r = frame.switchSubFrame(0.0f);
  EXPECT_EQ(r, MainFrame::kQuitCode);
  EXPECT_EQ(frame.resultCode(), MainFrame::kQuitCode);
  EXPECT_EQ(fixture.log.back(), "k5.delete");
}

TEST(SubFrameSwitching, ApplicationEndLeadsBackToPatch) {
  MainFrameFixture fixture(chainServices());
  MainFrame& frame = fixture.frame();
  db::Database::create();
  fixture.script(SubFrameKind::Application, {.update = {4}});
  for (int i = 0; i < 60 && frame.currentKind() != int32_t(SubFrameKind::Application); ++i) frame.switchSubFrame(0.0f);
  for (int i = 0; i < 20 && frame.currentKind() == int32_t(SubFrameKind::Application); ++i) frame.switchSubFrame(0.0f);
  EXPECT_EQ(frame.currentKind(), kPatch);
}

// The GUI system, with the cursor it is handed logged.
class CursorLoggingGui final : public mk::gui::GuiSystem {
public:
  explicit CursorLoggingGui(Log& log) : log_(log) {}
  void setCursor(uint8_t enable, std::shared_ptr<mk::gui::GuiCursor> cursor) override {
    log_.push_back(enable ? "cursor on" : "cursor off");
    GuiSystem::setCursor(enable, std::move(cursor));
  }

private:
  Log& log_;
};

struct DebugTopCase {
  int result;
  int32_t nextKind;
  const char* environment;  // "" when the entry starts nothing
  bool debugAids;
};

class DebugTopResults : public ::testing::TestWithParam<DebugTopCase> {};

TEST_P(DebugTopResults, ChooseNextKindAndEnvironment) {
  const DebugTopCase& c = GetParam();
  Log guiLog;
  MainFrameServices services = chainServices();
  services.makeGui = [&guiLog] { return new CursorLoggingGui(guiLog); };
  MainFrameFixture fixture(std::move(services));
  MainFrame& frame = fixture.frame();
  frame.setUpGui();
  guiLog.clear();
  frame.config().dispDebugMenu = true;
  frame.config().debugMode = !c.debugAids;  // the entries that set it must change it
  fixture.script(SubFrameKind::DebugTop, {.update = {c.result}});
  for (int i = 0; i < 20 && frame.currentKind() == 0; ++i) frame.switchSubFrame(0.0f);
  ASSERT_EQ(frame.currentKind(), int32_t(SubFrameKind::DebugTop));
  const std::string environmentBefore = frame.environment();
  for (int i = 0; i < 20 && frame.currentKind() == int32_t(SubFrameKind::DebugTop); ++i) frame.switchSubFrame(0.0f);
  EXPECT_EQ(frame.currentKind(), c.nextKind);
  if (*c.environment) {
    EXPECT_EQ(frame.environment(), c.environment);
    EXPECT_EQ(frame.releaseBuild(), std::string(c.environment) == "rel");
    EXPECT_EQ(frame.versionLabel().rfind("Ver ", 0) == 0, frame.releaseBuild());
    if (c.result != 1) {
      EXPECT_EQ(frame.config().debugMode, c.debugAids);
      EXPECT_EQ(frame.config().dispDebugString, c.debugAids);
      EXPECT_EQ(debugSwitch(), c.debugAids);
    }
  } else {
    EXPECT_EQ(frame.environment(), environmentBefore);
  }
  EXPECT_EQ(guiLog, c.result == 7 ? Log{"cursor off"} : Log{});
  EXPECT_EQ(frame.padHoverThisFrame(), c.result != 7);
  setDebugSwitch(false);
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugTopResults,
                         ::testing::Values(DebugTopCase{1, 2, "rel", false}, DebugTopCase{2, 2, "dev", true},
                                           DebugTopCase{3, 2, "dev", false}, DebugTopCase{4, 2, "dev", false},
                                           DebugTopCase{5, 2, "stg", false}, DebugTopCase{6, 2, "rel", false},
                                           DebugTopCase{7, 7, "", false}, DebugTopCase{8, 6, "", false},
                                           DebugTopCase{9, 1, "", false}),
                         [](const auto& info) { return "Result" + std::to_string(info.param.result); });

TEST(SubFrameSwitching, LocalizeEntryTakesTheAskedLanguage) {
  MainFrameFixture fixture(chainServices());
  MainFrame& frame = fixture.frame();
  frame.onInitialize(0.0f);  // step 0 chooses the languages
  frame.config().dispDebugMenu = true;
  fixture.script(SubFrameKind::DebugTop, {.update = {4}});
  for (int i = 0; i < 40 && frame.currentKind() != int32_t(SubFrameKind::Logo); ++i) frame.switchSubFrame(0.0f);
  EXPECT_EQ(frame.languageInUse(), frame.languageRequested());
}

TEST(SubFrameSwitching, PadConfigurationSkipsHoverWhileItRunsThenReturnsToDebugTop) {
  MainFrameFixture fixture(chainServices());
  MainFrame& frame = fixture.frame();
  frame.config().dispDebugMenu = true;
  fixture.script(SubFrameKind::DebugTop, {.update = {7}});
  fixture.script(SubFrameKind::PadConfig, {.update = {0, 0, 0, 0, 1}});
  for (int i = 0; i < 60 && frame.currentKind() != int32_t(SubFrameKind::PadConfig); ++i) frame.switchSubFrame(0.0f);
  ASSERT_EQ(frame.currentKind(), int32_t(SubFrameKind::PadConfig));
  for (int i = 0; i < 4; ++i) {
    frame.switchSubFrame(0.0f);
    EXPECT_FALSE(frame.padHoverThisFrame());
  }
  for (int i = 0; i < 20 && frame.currentKind() == int32_t(SubFrameKind::PadConfig); ++i) frame.switchSubFrame(0.0f);
  EXPECT_EQ(frame.currentKind(), int32_t(SubFrameKind::DebugTop));
  EXPECT_TRUE(frame.padHoverThisFrame());
}

// A new sub-frame gets a resolution notification (old and new size the current one) through the
// deferred calls; one that answers 0 is asked again on later frames, and "changed" waits for it.
TEST(FrameResolution, NotificationRetriesUntilEachHalfAnswers) {
  MainFrameFixture fixture;
  MainFrame& frame = fixture.frame();
  fixture.script(SubFrameKind::Standby, {.changing = {1, 0, 0, 1}, .changed = {0, 2}});
  for (int i = 0; i < 3; ++i) frame.switchSubFrame(0.0f);  // begin, make, initialise
  frame.switchSubFrame(0.0f);                                // started
  fixture.log.clear();
  frame.trackSubFrames();
  frame.runFrameCalls();
  EXPECT_EQ(fixture.log, (Log{"k0.changing 640x360=1", "k0.changed 640x360=0"}));

  // A resize: the queued request keeps its turn before the new one.
  fixture.log.clear();
  frame.applyResolution(0, 0, 800, 600);
  EXPECT_EQ(fixture.log, (Log{"k0.changing 640x360=0"}));
  for (int i = 0; i < 3; ++i) {
    frame.trackSubFrames();
    frame.runFrameCalls();
  }
  EXPECT_EQ(fixture.log, (Log{"k0.changing 640x360=0", "k0.changed 640x360=2", "k0.changing 640x360=0",
                              "k0.changing 640x360=1", "k0.changed 800x600=2"}));
}

TEST(FrameCalls, FalseKeepsTheCallAndEndsTheFrameTurnLeavingDropsThem) {
  MainFrameFixture fixture;
  MainFrame& frame = fixture.frame();
  SubFrameDoneAtOnce a, b;
  Log calls;
  int blocking = 2;
  frame.queueFrameCall(&a, [&](FrameBase*) { calls.push_back("a1"); return --blocking == 0; });
  frame.queueFrameCall(&a, [&](FrameBase*) { calls.push_back("a2"); return true; });
  frame.queueFrameCall(&b, [&](FrameBase*) { calls.push_back("b1"); return false; });
  frame.runFrameCalls();
  frame.runFrameCalls();
  frame.runFrameCalls();
  Log expected{"a1", "a1", "a2"};
  // b runs once per turn, in map order with a.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "b1"), 3);
  calls.erase(std::remove(calls.begin(), calls.end(), "b1"), calls.end());
  EXPECT_EQ(calls, expected);

  // b leaves: its calls are dropped by the bookkeeping.
  frame.child = &b;
  b.leaving = 1;
  frame.trackSubFrames();
  frame.child = nullptr;
  calls.clear();
  frame.runFrameCalls();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(b.leaving, 0);
}

}  // namespace
}  // namespace brisk::fw::frame
