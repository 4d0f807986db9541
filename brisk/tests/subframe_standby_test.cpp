// The standby sub-frame's steps against scripted answers of its services, and the sign-in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "brisk/fw/frame/standby/subframestandby.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/subframe_test_support.h"

namespace brisk::fw {
namespace {

using frame::standby::SubFrameStandby;
using testing::CallLog;
using testing::SubFrameBench;

// A hi-score service whose sign-in answers from a script (the last answer repeats).
class ScriptedSignIn final : public frame::OfflineHiScoreService {
public:
  bool present() const override { return isPresent; }
  int signIn() override {
    ++calls;
    const int r = answers[std::min(next, answers.size() - 1)];
    ++next;
    return r;
  }
  bool isPresent = true;
  std::vector<int> answers{0};
  size_t next = 0;
  int calls = 0;
};

// Counts the content client's one-time set-ups and keeps its archiver log switches.
class CountingClient final : public frame::OfflineContentClient {
public:
  void initializeClient(::purchase::IPurchaseApplication&, int fileMode) override {
    ++setUps;
    mode = fileMode;
  }
  void setArchiverLogging(bool on) override { logging.push_back(on); }
  int setUps = 0, mode = -1;
  std::vector<bool> logging;
};

// Gives the bench's main frame a counting content client.
CountingClient& countSetUps(SubFrameBench& bench) {
  auto client = std::make_unique<CountingClient>();
  CountingClient& counted = *client;
  bench.frame().services().contentClient = std::move(client);
  return counted;
}

// A standby on the bench's main frame, initialised and updated once: the update's answer.
int runStandby(SubFrameBench& bench) {
  SubFrameStandby standby(bench.frame());
  standby.onInitialize(0.0f);
  return standby.onUpdate(0.0f);
}

// The debug link becomes ready at a given frame; connect answers false a number of times first.
class ScriptedLink final : public frame::NoRemoteDebugLink {
public:
  explicit ScriptedLink(CallLog& log) : log_(log) {}
  bool isReady() override { return frame >= readyAt; }
  int connect(const std::string& host, const std::string& serial) override {
    log_.push_back("vadel.connect " + host + " " + serial);
    return refusals-- <= 0 ? 1 : 0;
  }
  int frame = 0, readyAt = 0, refusals = 0;

private:
  CallLog& log_;
};

struct StandbyCase {
  const char* name;
  bool hiScore;             // the platform's service exists
  std::vector<int> signIn;  // its answers, one per frame
  int linkReadyAt;          // the frame from which the debug link manager is ready
  std::string config;       // brisk.config
  int doneAtFrame;          // the frame whose update returns 1
  bool waitingText;
};

class StandbyTest : public ::testing::TestWithParam<StandbyCase> {};

TEST_P(StandbyTest, StepsFollowTheServicesAnswers) {
  const StandbyCase& c = GetParam();
  SubFrameBench bench;
  frame::MainFrameServices& services = bench.frame().services();
  auto signIn = std::make_unique<ScriptedSignIn>();
  signIn->isPresent = c.hiScore;
  signIn->answers = c.signIn;
  ScriptedSignIn& hiScore = *signIn;
  services.hiScore = std::move(signIn);
  auto linkOwned = std::make_unique<ScriptedLink>(bench.log);
  ScriptedLink& link = *linkOwned;
  link.readyAt = c.linkReadyAt;
  link.refusals = 1;
  services.vadel = std::move(linkOwned);
  std::filesystem::create_directories(bench.frame().dataRoot());
  std::ofstream(bench.frame().dataRoot() + "/brisk.config") << c.config;
  ASSERT_TRUE(bench.frame().configFile().loadTree() || c.config.empty());

  SubFrameStandby standby(bench.frame());
  ASSERT_EQ(standby.onInitialize(0.0f), 1);
  int doneAt = -1;
  for (int frame = 0; frame < 12 && doneAt < 0; ++frame) {
    link.frame = frame;
    bench.frame().hiScoreSigner().step(*services.hiScore);  // the main frame steps it before the sub-frame
    if (standby.onUpdate(1.0f / 60) == 1) doneAt = frame;
  }
  EXPECT_EQ(doneAt, c.doneAtFrame);
  EXPECT_EQ(hiScore.calls > 0, c.hiScore);
  const auto has = [&](const std::string& line) {
    return std::find(bench.log.begin(), bench.log.end(), line) != bench.log.end();
  };
  EXPECT_EQ(has("gui.print waiting vadel <-> KRV"), c.waitingText);
  EXPECT_EQ(has("engine.clearColor(0.2,0.2,0.6,1.0)"), c.waitingText);
  EXPECT_EQ(has("vadel.connect krv.local SER1"), c.waitingText);

  const size_t mark = bench.log.size();
  while (standby.onFinalize(0.0f) == 0) {
  }
  CallLog expected{"vfx.fadeOut 0", "gui.clearDebugText", "gui.behavior(none)", "gui.terminate"};
  if (c.waitingText) expected.push_back("engine.clearColor(0.0,0.0,0.0,1.0)");
  EXPECT_EQ(bench.since(mark), expected);
  EXPECT_TRUE(SubFrameStandby::contentClientReady());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StandbyTest,
    ::testing::Values(
        // Steps 0, 2, 3 (waiting for the link manager), 4, 5, 6: done in the first ready frame.
        StandbyCase{"NoHiScoreService", false, {0}, 3, "", 3, false},
        StandbyCase{"SignInRunsFirst", true, {0, 0, 1}, 0, "", 5, false},
        StandbyCase{"OnlyTheSerial", false, {0}, 0, "brisk {\nvadel_serial: SER1\n}\n", 0, false},
        StandbyCase{"OnlyTheHost", false, {0}, 0, "brisk {\nvadel_hostname: krv.local\n}\n", 0, false},
        // The link refuses the first connect.
        StandbyCase{"BothKeys", false, {0}, 0, "brisk {\nvadel_serial: SER1\nvadel_hostname: krv.local\n}\n", 1,
                    true}),
    [](const ::testing::TestParamInfo<StandbyCase>& info) { return info.param.name; });

TEST(StandbyTest, InitialiseLoadsTheDialogsOnceTheMenusAreReady) {
  SubFrameBench bench;
  bench.menuApi->ready = false;
  SubFrameStandby standby(bench.frame());
  const size_t mark = bench.log.size();
  EXPECT_EQ(standby.onInitialize(0.0f), 0);
  EXPECT_EQ(standby.onInitialize(0.0f), 0);
  bench.menuApi->ready = true;
  EXPECT_EQ(standby.onInitialize(0.0f), 1);
  // No engine: the viewport is the 1 x 1 rectangle.
  EXPECT_EQ(bench.since(mark), (CallLog{"vfx.fadeIn 0", "gui.hashLongIds", "gui.initialize(1x1)", "gui.behavior",
                                        "gui.load dialog.xml"}));
}

TEST(StandbyTest, TheContentClientIsSetUpOncePerProcess) {
  int setUps = 0;
  for (int round = 0; round < 2; ++round) {
    SubFrameBench bench;
    CountingClient& counted = countSetUps(bench);
    EXPECT_EQ(runStandby(bench), 1);
    if (counted.setUps) {
      EXPECT_EQ(counted.mode, 0700);
    }
    setUps += counted.setUps;
    if (round == 1) {
      EXPECT_EQ(counted.setUps, 0) << "a second standby sets nothing up again";
    }
  }
  EXPECT_LE(setUps, 1);
  EXPECT_TRUE(SubFrameStandby::contentClientReady());
}

TEST(StandbyTest, AfterTheMainFrameShutsTheClientDownTheNextStandbySetsItUpAgain) {
  {
    SubFrameBench bench;
    ASSERT_EQ(bench.fixture.initialise(), 1);
    EXPECT_EQ(runStandby(bench), 1);
    EXPECT_TRUE(SubFrameStandby::contentClientReady());
    EXPECT_EQ(bench.fixture.finalise(), 1);
    EXPECT_FALSE(SubFrameStandby::contentClientReady());
  }
  SubFrameBench bench;
  CountingClient& counted = countSetUps(bench);
  EXPECT_EQ(runStandby(bench), 1);
  EXPECT_EQ(counted.setUps, 1);
}

TEST(StandbyTest, EveryStandbyPassesTheDebugLogSwitchToTheClientsArchiver) {
  for (const bool debugLog : {true, false}) {
    SubFrameBench bench;
    CountingClient& counted = countSetUps(bench);
    bench.frame().config().debugLogPrintf = debugLog;
    EXPECT_EQ(runStandby(bench), 1);
    EXPECT_EQ(counted.logging, std::vector<bool>{debugLog});
  }
}

struct SignerCase {
  const char* name;
  bool present;
  std::vector<int> answers;
  std::vector<int> results;  // step's answer per frame, the request made before the first
  int signInCalls;
};

class HiScoreSignerTest : public ::testing::TestWithParam<SignerCase> {};

TEST_P(HiScoreSignerTest, Steps) {
  const SignerCase& c = GetParam();
  ScriptedSignIn service;
  service.isPresent = c.present;
  service.answers = c.answers;
  frame::HiScoreSigner signer;
  EXPECT_EQ(signer.step(service), 0) << "nothing asked";
  signer.request();
  EXPECT_TRUE(signer.pending());
  std::vector<int> results;
  for (size_t i = 0; i < c.results.size(); ++i) results.push_back(signer.step(service));
  EXPECT_EQ(results, c.results);
  EXPECT_FALSE(signer.pending());
  EXPECT_EQ(service.calls, c.signInCalls);
}

INSTANTIATE_TEST_SUITE_P(Rows, HiScoreSignerTest,
                         ::testing::Values(SignerCase{"NoService", false, {5}, {0, 0}, 0},
                                           SignerCase{"SignedIn", true, {0, 0, 1}, {0, 0, 0, 0, 1, 0}, 3},
                                           SignerCase{"Failed", true, {-3}, {0, 0, -3, 0}, 1}),
                         [](const ::testing::TestParamInfo<SignerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brisk::fw
