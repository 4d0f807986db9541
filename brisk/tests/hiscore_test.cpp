#include "brisk/hiscore/hiscore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/steam/tests/callback_recorder.h"
#include "platform/tests/test_support.h"
#include "brisk/hiscore/hiscoresteam.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"

namespace hiscore {
namespace {

namespace steam = ::platform::steam;
using platform::windows::HiScoreWindowsSteamImpl;

constexpr uint32_t kAppId = 4243;
// Ticks are 100 ns long, so a frame of kSecond / 60 is 166666 ticks and one of kSecond / 10 is
// 1000000.
constexpr int64_t kSecond = 10000000;  // ticks

// The stand-in's state lives in a fresh local data folder for each test.
class StandInTest : public ::testing::Test {
protected:
  void SetUp() override {
    steam::StandInSettings settings;
    settings.appId = kAppId;
    steam::setStandInSettings(settings);
    steam::setStandInKnobs({});
  }
  void TearDown() override {
    steam::SteamAPI_Shutdown();
    steam::setStandInKnobs({});
    setLogEnabled(false);
  }
  // Changes a copy of the current settings, so fields the caller does not touch keep their values.
  // The parameter is a plain function pointer: only lambdas without captures fit, and tests that
  // need a loop variable copy the settings by hand.
  static void setSettings(void (*change)(steam::StandInSettings&)) {
    steam::StandInSettings settings = steam::standInSettings();
    change(settings);
    steam::setStandInSettings(settings);
  }
  static void setKnobs(void (*change)(steam::StandInKnobs&)) {
    steam::StandInKnobs knobs = steam::standInKnobs();
    change(knobs);
    steam::setStandInKnobs(knobs);
  }

  // Has to stay above dataHome, which reads its path while being constructed. Members are
  // destroyed in reverse, so the environment override ends before the folder object does.
  platform_test::TempFolder home;
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().c_str()};
};

// What the storefront stored.
using StoredRecorder = platform_test::CallbackRecorder<steam::UserAchievementStored_t>;

// Owns a back end that is already initialised but not signed in. Tests that need valid stats call
// signIn() first.
class BackEndTest : public StandInTest {
protected:
  void SetUp() override {
    StandInTest::SetUp();
    backEnd = std::make_unique<HiScoreWindowsSteamImpl>(kAppId, [this] { return now; });
    ASSERT_EQ(backEnd->initialize(true), 1);
  }
  // The back end is finalized and destroyed before the base class shuts the Steam API down, since
  // it works through that API. The null check covers a set-up that ended before the back end was
  // made.
  void TearDown() override {
    if (backEnd) {
      backEnd->finalize();
      backEnd->setLogEnabled(false);  // the switch is process-wide
    }
    backEnd.reset();
    StandInTest::TearDown();
  }
  // Polls an operation as the frame does, the clock moving `step` ticks per frame.
  template <typename Operation>
  int poll(Operation operation, int64_t step = kSecond / 60, int* frames = nullptr) {
    // The clock moves only after a pending answer, so an operation that ends on frame n has seen n
    // - 1 steps. The bound turns an operation that never ends into a result of 0, which fails the
    // caller's check instead of hanging the run.
    for (int frame = 1; frame < 100000; ++frame) {
      const int result = operation();
      if (result != 0) {
        if (frames) *frames = frame;
        return result;
      }
      now += step;
    }
    return 0;
  }
  int signIn() {
    return poll([this] { return backEnd->signIn(); });
  }
  int unlock(const char* name) {
    return poll([&] { return backEnd->unlockAchievement(name); });
  }

  // The back end's clock lambda reads this through the fixture pointer. It is declared before
  // backEnd so that it is destroyed after it, and only poll() advances it.
  int64_t now = 1000;
  std::unique_ptr<HiScoreWindowsSteamImpl> backEnd;
};

// The recorder counts store callbacks, which separates an unlock that reached the storefront from
// one answered out of the known state: both return 1, but only the first adds a result.
TEST_F(BackEndTest, SignInUnlockAndAlreadyAchieved) {
  EXPECT_STREQ(backEnd->getPlatformName(), "steam");
  EXPECT_EQ(backEnd->getPlayerId(), std::to_string(steam::defaultPlayerId()));
  StoredRecorder stored;
  ASSERT_EQ(signIn(), 1);
  EXPECT_EQ(unlock("TROPHY_01"), 1);
  EXPECT_EQ(stored.results.size(), 1u);
  EXPECT_EQ(unlock("TROPHY_01"), 1);
  EXPECT_EQ(stored.results.size(), 1u);  // already achieved: nothing stored again
  EXPECT_EQ(backEnd->submitScore("SCORE_01", 5), 1);
}

TEST_F(BackEndTest, FailuresOfSignInAndUnlock) {
  EXPECT_EQ(unlock("TROPHY_01"), HiScoreWindowsSteamImpl::kErrorUnlock);  // before sign-in: no valid stats

  // One refused request must not spoil later ones: the sign-in a few lines below succeeds on the
  // same back end.
  setKnobs([](steam::StandInKnobs& k) { k.failNextStatsRequest = true; });
  EXPECT_EQ(signIn(), HiScoreWindowsSteamImpl::kErrorSignIn);

  // An achievement with partial progress is refused even though the stats are valid, and the
  // reason goes to the log.
  setKnobs([](steam::StandInKnobs& k) { k.progressedAchievements = {"TROPHY_02"}; });
  ASSERT_EQ(signIn(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(unlock("TROPHY_02"), HiScoreWindowsSteamImpl::kErrorUnlock);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("----[hiscore]: Progressed achievement unsupported.\n"),
            std::string::npos);

  // Logs off after a successful sign-in. Signing in again has to look at the log-on state afresh
  // and not repeat the earlier success.
  setSettings([](steam::StandInSettings& s) { s.loggedOn = false; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(signIn(), HiScoreWindowsSteamImpl::kErrorSignIn);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Steam user is not logged in"), std::string::npos);
}

TEST_F(BackEndTest, AnswerForAnotherGameCountsButIsNotValid) {
  // The answer names game 4244 while the back end runs as 4243. The wait ends, but the stats stay
  // unusable, so the unlock at the end is refused as it is before any sign-in.
  setKnobs([](steam::StandInKnobs& k) { k.answerGameId = kAppId + 1; });
  testing::internal::CaptureStderr();
  int frames = 0;
  EXPECT_EQ(poll([this] { return backEnd->signIn(); }, kSecond / 60, &frames), HiScoreWindowsSteamImpl::kErrorSignIn);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error GeUsertStats"), std::string::npos);
  EXPECT_EQ(frames, 1);  // it arrived: no wait for the time-out
  EXPECT_EQ(unlock("TROPHY_01"), HiScoreWindowsSteamImpl::kErrorUnlock);
}

// The three waits share one limit. Driving them by the injected clock makes the limit exact and
// lets eight seconds pass without really waiting.
TEST_F(BackEndTest, WaitsEndAfterEightSecondsOfTheInjectedClock) {
  struct Case {
    const char* name;
    bool storeFails;  // logged off after sign-in: every store is refused
    const char* line;
  } cases[] = {
      {"no stats answer", false, "Timeout RequestCurrentStats"},
      {"store refused", true, "Error StoreStats"},
      {"no store answer", false, "Timeout StoreStats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool inSignIn = std::string(c.line) == "Timeout RequestCurrentStats";
    // Undoes the previous round: its callback delay would keep the sign-in below from completing,
    // and the refused-store case leaves the user logged off.
    steam::setStandInKnobs({});
    setSettings([](steam::StandInSettings& s) { s.loggedOn = true; });
    if (!inSignIn) {
      ASSERT_EQ(signIn(), 1);
    }
    // Both changes come after the sign-in, which needs a logged-on user and prompt callbacks. The
    // delay is large enough that no answer arrives during the wait.
    if (c.storeFails) setSettings([](steam::StandInSettings& s) { s.loggedOn = false; });
    setKnobs([](steam::StandInKnobs& k) { k.callbackDelay = 1 << 30; });

    const int64_t start = now;
    testing::internal::CaptureStderr();
    // One frame per 100 ms: pending through 7.9 s, ended at 8.0 s.
    int frames = 0;
    // The case name doubles as the achievement name, so each unlock asks for one that no earlier
    // round has touched.
    const int result = inSignIn ? poll([this] { return backEnd->signIn(); }, kSecond / 10, &frames)
                                : poll([&] { return backEnd->unlockAchievement(c.name); }, kSecond / 10, &frames);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, inSignIn ? HiScoreWindowsSteamImpl::kErrorSignIn : HiScoreWindowsSteamImpl::kErrorUnlock);
    EXPECT_EQ(now - start, 8 * kSecond);
    // Frame 1 runs at time 0 and each pending frame adds 0.1 s, so 8.0 s is reached after 80
    // steps, on the 81st call.
    EXPECT_EQ(frames, 81);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
}

// Both limits are inclusive: 1000 bytes fit a quota of 1000 and 1001 do not. The last row has a
// quota of 209715200 bytes, so the 105906176-byte file is stopped by the separate limit per file
// of 104857600.
TEST_F(BackEndTest, CloudQuotaAndFileSizeLimits) {
  struct Case {
    uint64_t quota;
    int32_t size;
    bool saved;
    const char* line;
  } cases[] = {
      {1000, 1000, true, nullptr},
      {1000, 1001, false, "saveToCloud: Storage size over! max 1000 bytes"},
      {200ull << 20, 101 << 20, false, "saveToCloud: File size over! max 104857600 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The quota is changed while the back end is down, and the new one is in force once it is
    // initialised again.
    backEnd->finalize();
    steam::StandInSettings settings = steam::standInSettings();
    settings.quotaBytes = c.quota;
    steam::setStandInSettings(settings);
    ASSERT_EQ(backEnd->initialize(true), 1);
    const std::vector<char> data(size_t(c.size), 'd');
    testing::internal::CaptureStderr();
    EXPECT_EQ(backEnd->saveToCloud("big.dat", data.data(), c.size), c.saved);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
  }
}

TEST_F(BackEndTest, CloudSizeIsCappedAt100MiB) {
  // The first element spells out its pair type so that the braces after it convert to the same
  // type. A quota below or at the cap is reported unchanged, and 209715200 comes back as
  // 104857600.
  for (const auto& [quota, reported] : {std::pair<uint64_t, int64_t>{1000, 1000},
                                        {104857600, 104857600},
                                        {200ull << 20, 104857600}}) {
    SCOPED_TRACE(quota);
    backEnd->finalize();
    steam::StandInSettings settings = steam::standInSettings();
    settings.quotaBytes = quota;
    steam::setStandInSettings(settings);
    ASSERT_EQ(backEnd->initialize(false), 1);
    EXPECT_EQ(backEnd->getCloudSize(), reported);
  }
}

TEST_F(BackEndTest, CloudRoundTripAndRefusedNames) {
  const std::string save = "slot 1: chapter 3";
  ASSERT_TRUE(backEnd->saveToCloud("save01.dat", save.data(), int32_t(save.size())));
  // A name that climbs out of the storage folder is refused, although the same bytes were accepted
  // under a plain name.
  EXPECT_FALSE(backEnd->saveToCloud("../save01.dat", save.data(), int32_t(save.size())));
  // Zero-filled because the comparison below reads it as a C string: the 17 bytes of the save must
  // be followed by a terminator.
  char buffer[64] = {};
  EXPECT_EQ(backEnd->loadFromCloud("save01.dat", buffer, sizeof buffer), int32_t(save.size()));
  EXPECT_EQ(std::string(buffer), save);
}

TEST_F(BackEndTest, StateAndPlayerIdSurviveARestart) {
  ASSERT_EQ(signIn(), 1);
  ASSERT_EQ(unlock("TROPHY_01"), 1);
  const std::string player = backEnd->getPlayerId();
  // Finalize comes first because the assignment builds the new back end before it destroys the old
  // one.
  backEnd->finalize();
  backEnd = std::make_unique<HiScoreWindowsSteamImpl>(kAppId, [this] { return now; });
  ASSERT_EQ(backEnd->initialize(false), 1);
  EXPECT_EQ(backEnd->getPlayerId(), player);
  // Created after the restart, so it counts only what the second back end stores. Zero results
  // with a successful unlock mean the achievement was already known.
  StoredRecorder stored;
  ASSERT_EQ(signIn(), 1);
  EXPECT_EQ(unlock("TROPHY_01"), 1);
  EXPECT_EQ(stored.results.size(), 0u);
}

TEST_F(StandInTest, BackEndWithoutApplicationIdFailsToInitialise) {
  HiScoreWindowsSteamImpl backEnd(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(backEnd.initialize(true), HiScoreWindowsSteamImpl::kErrorInitialize);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("----[hiscore]: Error SteamAPI_Init\n"), std::string::npos);
}

// The service's front end.

class MemoryListener final : public IListener {
public:
  // Keeps only the latest record and counts the writes. The worker drives loading and saving, so
  // tests look at these fields after settle() has seen the queue empty.
  void save(const std::string& record) override {
    text = record;
    ++saves;
  }
  std::string load() override { return text; }
  std::string text;
  int saves = 0;
};

// A back end that answers unlocks at once with `unlockResult` and counts them.
class FakeBackEnd final : public IHiScore {
public:
  int initialize(bool) override { return initializeResult; }
  int finalize() override { return 1; }
  void setLogEnabled(bool) override {}
  bool isLogEnabled() const override { return false; }
  int signIn() override { return 1; }
  int unlockAchievement(const char* name) override {
    unlocked.push_back(name);
    return unlockResult;
  }
  int submitScore(const char*, int32_t) override { return 1; }
  void platformHook(const char* name) override { hooked.push_back(name); }
  void showAchievements(const char* name) override { shown.push_back(name); }
  std::string getPlayerId() const override { return "1"; }
  const char* getPlatformName() const override { return "fake"; }
  bool saveToCloud(const char*, const void*, int32_t) override { return true; }
  int32_t loadFromCloud(const char*, void*, int32_t) override { return 0; }
  int64_t getCloudSize() override { return 0; }

  // Static because the service creates the back end through the factory and the tests hold no
  // pointer to it. The lists also outlive the object, so they can be read after a shutdown, and
  // ServiceTest clears them before each test.
  static inline int initializeResult = 1;
  static inline int unlockResult = 1;
  static inline std::vector<std::string> unlocked;
  static inline std::vector<std::string> hooked;
  static inline std::vector<std::string> shown;
};

// Each line maps a local name to one or more platform names. TROPHY_01 stands in both tables to
// show which one wins, TROPHY_02 lists a value without an underscore first, and TROPHY_03 has no
// usable value.
const char kConfig[] =
    "achievement {\n"
    "  TROPHY_01: ACH_FIRST_STEPS\n"
    "  TROPHY_02: nounderscore, ACH_SECOND\n"
    "  TROPHY_03: plain\n"
    "}\n"
    "leaderboard {\n"
    "  TROPHY_01: LB_SHADOWED\n"
    "  SCORE_01: LB_TIME_ATTACK\n"
    "}\n";

class ServiceTest : public StandInTest {
protected:
  void SetUp() override {
    StandInTest::SetUp();
    FakeBackEnd::initializeResult = 1;
    FakeBackEnd::unlockResult = 1;
    FakeBackEnd::unlocked.clear();
    FakeBackEnd::hooked.clear();
    FakeBackEnd::shown.clear();
    setBackEndFactory([](uint32_t) { return std::make_unique<FakeBackEnd>(); });
  }
  void TearDown() override {
    if (started) shutDown();
    setBackEndFactory(nullptr);
    StandInTest::TearDown();
  }
  int start(const char* config = kConfig) {
    InitializeRecord record;
    record.configText = config;
    record.storage = &listener;
    record.applicationId = kAppId;
    int result = 0;
    // Initialisation is stepped until it answers something other than 0. An error also ends the
    // loop and still sets started, so that tear-down shuts down a service whose back end failed.
    while ((result = initialize(false, record)) == 0) {
    }
    started = true;
    return result;
  }
  int shutDown() {
    int result = 0;
    while ((result = finalize()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    started = false;
    return result;
  }
  // Steps the service until its requests are done (the worker runs meanwhile).
  void settle() {
    // Allows at least five seconds in all. Each update() moves the queue one step and the sleep
    // gives the worker time to load or save.
    for (int i = 0; i < 5000 && pendingRequests() > 0; ++i) {
      update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT returns from this helper only. The calling test goes on, so its later checks
    // may fail as well.
    ASSERT_EQ(pendingRequests(), 0u);
  }

  MemoryListener listener;
  bool started = false;
};

TEST_F(ServiceTest, NamesFromTheConfiguration) {
  // Tear-down in StandInTest switches the log off again.
  setLogEnabled(true);
  testing::internal::CaptureStderr();
  ASSERT_EQ(start(), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("> [HISCORE] found <TROPHY_03>\n"), std::string::npos);
  // TROPHY_03 is found in the table but has no value with an underscore, so no registration line
  // may follow.
  EXPECT_EQ(log.find("register <plain>"), std::string::npos);
  EXPECT_NE(log.find("> [HISCORE] register <ACH_SECOND>\n"), std::string::npos);

  struct Case {
    const char* local;
    const char* platform;
  } cases[] = {
      {"TROPHY_01", "ACH_FIRST_STEPS"},  // the achievement table comes first
      {"TROPHY_02", "ACH_SECOND"},       // the first value holding an underscore
      {"TROPHY_03", nullptr},            // no such value: not registered
      {"SCORE_01", "LB_TIME_ATTACK"},
      {"UNKNOWN", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    if (c.platform) {
      EXPECT_STREQ(findPlatformName(c.local), c.platform);
    } else {
      EXPECT_EQ(findPlatformName(c.local), nullptr);
    }
  }
  // Null and unknown names differ: null gives an empty string, an unknown name gives a null
  // pointer.
  EXPECT_STREQ(findPlatformName(nullptr), "");
  EXPECT_STREQ(callPlatformHook("SCORE_01"), "LB_TIME_ATTACK");
  EXPECT_EQ(FakeBackEnd::hooked, std::vector<std::string>{"LB_TIME_ATTACK"});
}

// The achievement list is shown at the achievement table's name: a leaderboard name, an unknown one
// and none all show the whole list.
TEST_F(ServiceTest, ShowAchievementsMapsTheNameThroughTheAchievementTable) {
  ASSERT_EQ(start(), 1);
  // Nothing is settled here: the call reaches the back end at once, unlike unlockAchievement(),
  // which queues a request.
  for (const char* local : {"TROPHY_02", "SCORE_01", "UNKNOWN", static_cast<const char*>(nullptr)}) showAchievements(local);
  EXPECT_EQ(FakeBackEnd::shown, (std::vector<std::string>{"ACH_SECOND", "", "", ""}));
}

TEST_F(ServiceTest, UnlockIsReportedOnceAndRemembered) {
  ASSERT_EQ(start(), 1);
  unlockAchievement("TROPHY_01");
  unlockAchievement("UNKNOWN");  // neither table knows it: dropped without the back end
  settle();
  EXPECT_EQ(FakeBackEnd::unlocked, std::vector<std::string>{"ACH_FIRST_STEPS"});
  // The record keeps the local name while the back end was given the platform name, so a changed
  // mapping does not invalidate saved records.
  EXPECT_EQ(listener.text, "hiscoresave {\n\tTROPHY_01:1\n}\n");
  EXPECT_EQ(listener.saves, 1);

  unlockAchievement("TROPHY_01");
  settle();
  EXPECT_EQ(FakeBackEnd::unlocked.size(), 1u);  // already reported
  EXPECT_EQ(listener.saves, 1);
}

TEST_F(ServiceTest, SavedRecordsDecideWhatIsSentAgain) {
  // Set before the start so that the worker finds it when it loads. A plain 1 means reported, and
  // 1E means tried and failed.
  listener.text = "hiscoresave {\n\tTROPHY_01:1\n\tTROPHY_02:1E\n}\n";
  ASSERT_EQ(start(), 1);
  unlockAchievement("TROPHY_01");
  unlockAchievement("TROPHY_02");
  settle();
  EXPECT_EQ(FakeBackEnd::unlocked, std::vector<std::string>{"ACH_SECOND"});  // the failed one is retried
  EXPECT_EQ(listener.text, "hiscoresave {\n\tTROPHY_01:1\n\tTROPHY_02:1\n}\n");
}

// A failure is saved too, so the wish to unlock is not lost. The second request sends the same
// achievement again, and success replaces 1E with 1.
TEST_F(ServiceTest, FailedUnlockIsMarkedForRetry) {
  FakeBackEnd::unlockResult = HiScoreWindowsSteamImpl::kErrorUnlock;
  ASSERT_EQ(start(), 1);
  unlockAchievement("TROPHY_01");
  settle();
  EXPECT_EQ(listener.text, "hiscoresave {\n\tTROPHY_01:1E\n}\n");
  FakeBackEnd::unlockResult = 1;
  unlockAchievement("TROPHY_01");
  settle();
  EXPECT_EQ(FakeBackEnd::unlocked.size(), 2u);
  EXPECT_EQ(listener.text, "hiscoresave {\n\tTROPHY_01:1\n}\n");
}

TEST_F(ServiceTest, WithoutABackEnd) {
  // A back end that cannot start leaves the service usable: direct calls answer with an error or a
  // neutral value, and unlocks are recorded as 1E to be sent in a later run.
  FakeBackEnd::initializeResult = HiScoreWindowsSteamImpl::kErrorInitialize;
  EXPECT_EQ(start(), HiScoreWindowsSteamImpl::kErrorInitialize);
  EXPECT_EQ(instance(), nullptr);
  EXPECT_EQ(signIn(), kErrorNoInstance);
  EXPECT_FALSE(saveToCloud("a.dat", "x", 1));
  EXPECT_EQ(getCloudSize(), 0);
  unlockAchievement("TROPHY_01");
  settle();
  EXPECT_EQ(listener.text, "hiscoresave {\n\tTROPHY_01:1E\n}\n");
  EXPECT_EQ(shutDown(), 1);
}

TEST_F(ServiceTest, FinalizeDiscardsQueuedRequests) {
  unlockAchievement("TROPHY_01");  // before the service runs: it waits
  update();
  ASSERT_EQ(start(), 1);
  unlockAchievement("TROPHY_02");
  // No update() runs after the start, so both requests are still queued when the shutdown begins.
  // Neither may reach the back end.
  EXPECT_EQ(pendingRequests(), 2u);
  EXPECT_EQ(shutDown(), 1);
  EXPECT_EQ(pendingRequests(), 0u);
  EXPECT_TRUE(FakeBackEnd::unlocked.empty());
  EXPECT_EQ(findPlatformName("TROPHY_01"), nullptr);  // the tables are cleared too
}

// A shutdown its caller stopped polling after the first step (the worker was asked to stop) leaves
// nothing that stops the next start and shutdown.
TEST_F(ServiceTest, AShutdownLeftHalfwayDoesNotHoldUpTheNextOne) {
  ASSERT_EQ(start(), 1);
  ASSERT_EQ(finalize(), 0);
  ASSERT_EQ(start(), 1);
  unlockAchievement("TROPHY_01");
  settle();  // loading and saving the record need a running worker
  EXPECT_EQ(listener.saves, 1);
  // Cleared before the bounded loop. If the shutdown never ended, tear-down would otherwise enter
  // shutDown(), which loops without a limit.
  started = false;
  int result = 0;
  for (int i = 0; i < 5000 && (result = finalize()) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(result, 1);
}

// A shutdown polled with a wait goes on as soon as the worker has ended: each poll is one step of
// the shutdown, whenever the worker gets to run.
TEST_F(ServiceTest, FinalizeWaitsForTheWorkersEndWithinAPoll) {
  ASSERT_EQ(start(), 1);
  unlockAchievement("TROPHY_01");
  settle();  // the worker has loaded and saved the record
  // Counts the answers of 0 only: three steps report pending and the fourth call returns 1. The
  // long wait makes the number independent of thread scheduling.
  int polls = 0, result = 0;
  while ((result = finalize(60000)) == 0 && polls < 100) ++polls;
  started = false;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(polls, 3) << "the stop asked, the worker's end, the back end's shutdown";
}

// The service over the storefront stand-in, as the main frame runs it.
TEST_F(ServiceTest, StorefrontUnlockSurvivesARestart) {
  setBackEndFactory(nullptr);
  ASSERT_EQ(start(), 1);
  ASSERT_NE(instance(), nullptr);
  const std::string player = instance()->getPlayerId();
  int signedIn = 0;
  while ((signedIn = signIn()) == 0) {
  }
  ASSERT_EQ(signedIn, 1);
  // Stays alive across the restart below, so its count covers both runs.
  StoredRecorder stored;
  unlockAchievement("TROPHY_01");
  settle();
  EXPECT_EQ(stored.results.size(), 1u);
  EXPECT_NE(listener.text.find("\tTROPHY_01:1\n"), std::string::npos);
  const auto file = ::platform::os::readFile(steam::standInFolder(kAppId) + "/achievements.json");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find("ACH_FIRST_STEPS"), std::string::npos);

  ASSERT_EQ(shutDown(), 1);
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(instance()->getPlayerId(), player);
  while ((signedIn = signIn()) == 0) {
  }
  // The listener still holds TROPHY_01:1 from the first run, so the request is settled without
  // another store.
  unlockAchievement("TROPHY_01");
  settle();
  EXPECT_EQ(stored.results.size(), 1u);  // the store was not asked again
}

}  // namespace
}  // namespace hiscore
