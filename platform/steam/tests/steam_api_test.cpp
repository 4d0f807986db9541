#include "platform/steam/steam_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/tests/test_support.h"
#include "platform/steam/tests/callback_recorder.h"
#include "platform/os/file.h"

namespace platform::steam {
namespace {

constexpr uint32_t kAppId = 4242;

template <typename T>
using Recorder = platform_test::CallbackRecorder<T>;

class SteamStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    StandInSettings settings;
    settings.appId = kAppId;
    setStandInSettings(settings);
    setStandInKnobs({});
    ASSERT_TRUE(SteamAPI_Init());
  }
  void TearDown() override {
    SteamAPI_Shutdown();
    setStandInKnobs({});
  }

  template <typename T>
  T* find(const char* version) {
    return static_cast<T*>(SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), version));
  }
  ISteamUserStats* stats() { return find<ISteamUserStats>(kSteamUserStatsVersion); }
  ISteamRemoteStorage* storage() { return find<ISteamRemoteStorage>(kSteamRemoteStorageVersion); }

  void restart() {
    SteamAPI_Shutdown();
    ASSERT_TRUE(SteamAPI_Init());
  }

  platform_test::TempFolder home;
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().c_str()};
};

TEST_F(SteamStandIn, InterfacesByVersionTextOnlyWhileInitialised) {
  EXPECT_NE(find<void>(kSteamUserVersion), nullptr);
  EXPECT_NE(find<void>(kSteamFriendsVersion), nullptr);
  EXPECT_NE(find<void>(kSteamUserStatsVersion), nullptr);
  EXPECT_NE(find<void>(kSteamRemoteStorageVersion), nullptr);
  EXPECT_EQ(find<void>("SteamUser019"), nullptr);
  SteamAPI_Shutdown();
  EXPECT_EQ(SteamAPI_GetHSteamUser(), 0);
  EXPECT_EQ(SteamInternal_FindOrCreateUserInterface(1, kSteamUserVersion), nullptr);

  StandInSettings settings = standInSettings();
  settings.appId = 0;
  setStandInSettings(settings);
  EXPECT_FALSE(SteamAPI_Init());
}

TEST_F(SteamStandIn, ResultsArriveThroughALaterRunCallbacks) {
  Recorder<UserStatsReceived_t> received;
  StandInKnobs knobs;
  knobs.callbackDelay = 2;
  setStandInKnobs(knobs);
  ASSERT_TRUE(stats()->RequestCurrentStats());
  SteamAPI_RunCallbacks();
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(received.results.empty());
  SteamAPI_RunCallbacks();
  ASSERT_EQ(received.results.size(), 1u);
  EXPECT_EQ(received.results[0].gameId, gameIdOf(kAppId));
  EXPECT_EQ(received.results[0].result, kResultOK);
  EXPECT_EQ(received.results[0].steamIdUser, find<ISteamUser>(kSteamUserVersion)->GetSteamID());

  knobs.callbackDelay = 0;
  knobs.answerGameId = 77;
  setStandInKnobs(knobs);
  ASSERT_TRUE(stats()->RequestCurrentStats());
  SteamAPI_RunCallbacks();
  ASSERT_EQ(received.results.size(), 2u);
  EXPECT_EQ(received.results[1].gameId, 77u);
}

TEST_F(SteamStandIn, RequestsRefusedWhenLoggedOffOrKnobbed) {
  StandInKnobs knobs;
  knobs.failNextStatsRequest = true;
  setStandInKnobs(knobs);
  EXPECT_FALSE(stats()->RequestCurrentStats());
  EXPECT_TRUE(stats()->RequestCurrentStats());  // only the next one fails

  StandInSettings settings = standInSettings();
  settings.loggedOn = false;
  setStandInSettings(settings);
  EXPECT_FALSE(find<ISteamUser>(kSteamUserVersion)->BLoggedOn());
  EXPECT_FALSE(stats()->RequestCurrentStats());
  EXPECT_TRUE(stats()->SetAchievement("TROPHY_01"));
  EXPECT_FALSE(stats()->StoreStats());
}

TEST_F(SteamStandIn, AchievementsAreStoredAndSurviveARestart) {
  bool achieved = true;
  EXPECT_FALSE(stats()->GetAchievement("TROPHY_01", &achieved));  // stats not asked for yet
  ASSERT_TRUE(stats()->RequestCurrentStats());
  ASSERT_TRUE(stats()->GetAchievement("TROPHY_01", &achieved));
  EXPECT_FALSE(achieved);

  StandInKnobs knobs;
  knobs.progressedAchievements = {"TROPHY_02"};
  setStandInKnobs(knobs);
  Recorder<UserAchievementStored_t> stored;
  ASSERT_TRUE(stats()->SetAchievement("TROPHY_01"));
  ASSERT_TRUE(stats()->SetAchievement("TROPHY_02"));
  ASSERT_TRUE(stats()->StoreStats());
  SteamAPI_RunCallbacks();
  ASSERT_EQ(stored.results.size(), 2u);
  EXPECT_STREQ(stored.results[0].achievementName, "TROPHY_01");
  EXPECT_EQ(stored.results[0].maxProgress, 0u);
  EXPECT_STREQ(stored.results[1].achievementName, "TROPHY_02");
  EXPECT_NE(stored.results[1].maxProgress, 0u);

  const uint64_t player = find<ISteamUser>(kSteamUserVersion)->GetSteamID();
  restart();
  EXPECT_EQ(find<ISteamUser>(kSteamUserVersion)->GetSteamID(), player);
  ASSERT_TRUE(stats()->RequestCurrentStats());
  ASSERT_TRUE(stats()->GetAchievement("TROPHY_01", &achieved));
  EXPECT_TRUE(achieved);
  ASSERT_TRUE(stats()->GetAchievement("TROPHY_02", &achieved));
  EXPECT_FALSE(achieved);  // only progress was recorded
  const auto file = platform::os::readFile(standInFolder(kAppId) + "/achievements.json");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find("\"TROPHY_01\""), std::string::npos);
}

TEST_F(SteamStandIn, AchievementsFileThatDoesNotParseIsKeptAside) {
  const std::string path = standInFolder(kAppId) + "/achievements.json";
  for (const std::string bad : {"{ not json", "[1, 2]", "{\"TROPHY_01\": {\"unlocked\": \"yes\"}}"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(platform::os::replaceFile(path, bad.data(), bad.size()));
    platform::os::removeFile(path + ".bad");
    ASSERT_TRUE(stats()->RequestCurrentStats());
    bool achieved = true;
    ASSERT_TRUE(stats()->GetAchievement("TROPHY_01", &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_EQ(platform::os::readFile(path + ".bad"), bad);
    EXPECT_FALSE(platform::os::isFile(path));
  }
}

TEST_F(SteamStandIn, CloudNamesThatLeaveTheFolderAreRefused) {
  const char data[] = "x";
  for (const char* name : {"a/b", "..", "..save", "a\\b", "/etc/passwd", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(storage()->FileWrite(name, data, 1));
    char buffer[4];
    EXPECT_EQ(storage()->FileRead(name, buffer, sizeof buffer), 0);
  }
  EXPECT_FALSE(storage()->FileWrite(nullptr, data, 1));
  const auto entries = platform::os::listDirectory(standInFolder(kAppId) + "/cloud");
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST_F(SteamStandIn, CloudFilesRoundTripWithinTheQuota) {
  StandInSettings settings = standInSettings();
  settings.quotaBytes = 100;
  setStandInSettings(settings);
  const std::string save(60, 's');
  ASSERT_TRUE(storage()->FileWrite("save.dat", save.data(), int32_t(save.size())));
  uint64_t total = 0, available = 0;
  ASSERT_TRUE(storage()->GetQuota(&total, &available));
  EXPECT_EQ(total, 100u);
  EXPECT_EQ(available, 40u);
  EXPECT_FALSE(storage()->FileWrite("other.dat", save.data(), 41));  // more than is left
  const std::string full(100, 'f');
  EXPECT_TRUE(storage()->FileWrite("save.dat", full.data(), 100));  // replacing frees the old size

  restart();
  std::string back(200, '\0');
  EXPECT_EQ(storage()->FileRead("save.dat", back.data(), int32_t(back.size())), 100);
  EXPECT_EQ(back.substr(0, 100), full);
  EXPECT_EQ(storage()->FileRead("save.dat", back.data(), 10), 10);  // cut to the buffer
  EXPECT_EQ(storage()->FileRead("missing.dat", back.data(), 10), 0);
}

TEST_F(SteamStandIn, PlayerIdAndNameHaveStableDefaults) {
  const uint64_t id = defaultPlayerId();
  EXPECT_EQ(defaultPlayerId(), id);
  EXPECT_EQ(id >> 32, 0x01100001u);  // an individual account
  EXPECT_NE(id & 0xFFFFFFFFu, 0u);
  EXPECT_EQ(find<ISteamUser>(kSteamUserVersion)->GetSteamID(), id);
  EXPECT_STRNE(find<ISteamFriends>(kSteamFriendsVersion)->GetPersonaName(), "");

  StandInSettings settings = standInSettings();
  settings.playerId = 76561190000000001ull;
  settings.playerName = "Tester";
  setStandInSettings(settings);
  restart();
  EXPECT_EQ(find<ISteamUser>(kSteamUserVersion)->GetSteamID(), 76561190000000001ull);
  EXPECT_STREQ(find<ISteamFriends>(kSteamFriendsVersion)->GetPersonaName(), "Tester");
}

}  // namespace
}  // namespace platform::steam
