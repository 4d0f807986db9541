#pragma once

#include <cstdint>
#include <set>
#include <string>

// The storefront's client interface as the hi-score back end calls it: initialisation, callbacks
// delivered by RunCallbacks, the user, user-statistics, remote-storage and friends interfaces.
// This build has no storefront client: the layer keeps a player's achievements and cloud files in
// files under <local data>/qel/steam/<app id>/ (achievements.json, cloud/<name>), each written by
// replacing the whole file. No leaderboards, no overlay.
namespace platform::steam {

using HSteamUser = int32_t;

inline constexpr char kSteamUserVersion[] = "SteamUser020";
inline constexpr char kSteamFriendsVersion[] = "SteamFriends017";
inline constexpr char kSteamRemoteStorageVersion[] = "STEAMREMOTESTORAGE_INTERFACE_VERSION014";
inline constexpr char kSteamUserStatsVersion[] = "STEAMUSERSTATS_INTERFACE_VERSION011";

enum Result : int32_t { kResultOK = 1, kResultFail = 2 };

// The game id of an application: its id in the low 24 bits.
constexpr uint64_t gameIdOf(uint32_t appId) { return appId & 0xFFFFFFu; }

// Answer to RequestCurrentStats.
struct UserStatsReceived_t {
  static constexpr int kCallbackId = 1101;
  uint64_t gameId = 0;
  int32_t result = 0;
  uint64_t steamIdUser = 0;
};

// Answer to StoreStats, one per achievement set since the previous store.
struct UserAchievementStored_t {
  static constexpr int kCallbackId = 1103;
  uint64_t gameId = 0;
  bool groupAchievement = false;
  char achievementName[128] = {};
  uint32_t currentProgress = 0;
  uint32_t maxProgress = 0;  // not 0: a progressed achievement
};

// A registered receiver of one callback kind; Run gets a pointer to the kind's struct.
class CallbackBase {
public:
  virtual ~CallbackBase() = default;
  virtual void Run(void* parameter) = 0;
};

bool SteamAPI_Init();
void SteamAPI_Shutdown();
// Delivers the results that are due to their registered callbacks, on the calling thread.
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(CallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(CallbackBase* callback);
// 0 while not initialised.
HSteamUser SteamAPI_GetHSteamUser();
// The interface of the version text, or null (unknown version, not initialised).
void* SteamInternal_FindOrCreateUserInterface(HSteamUser user, const char* version);

class ISteamUser {
public:
  bool BLoggedOn();
  uint64_t GetSteamID();
};

class ISteamFriends {
public:
  const char* GetPersonaName();
};

class ISteamUserStats {
public:
  // Asks for the player's stats; the answer is a UserStatsReceived_t. False when not logged on.
  bool RequestCurrentStats();
  // False until the stats have arrived, or for an empty name.
  bool GetAchievement(const char* name, bool* achieved);
  bool SetAchievement(const char* name);
  // Writes what was set and answers with one UserAchievementStored_t per achievement. False when not
  // logged on or the stats have not arrived.
  bool StoreStats();
};

class ISteamRemoteStorage {
public:
  // Refuses names holding '/', '\' or "..", and sizes beyond the space left.
  bool FileWrite(const char* name, const void* data, int32_t size);
  // The bytes read (at most size); 0 for a missing file or a refused name.
  int32_t FileRead(const char* name, void* buffer, int32_t size);
  bool GetQuota(uint64_t* totalBytes, uint64_t* availableBytes);
};

// Settings of this layer, read at SteamAPI_Init.
struct StandInSettings {
  uint32_t appId = 0;            // the application's own setting; 0: SteamAPI_Init fails
  std::string playerName;        // empty: the login name
  uint64_t playerId = 0;         // 0: stable id of this machine and login name
  uint64_t quotaBytes = 100ull * 1024 * 1024;
  bool loggedOn = true;
};

// Switches for tests, read when they matter.
struct StandInKnobs {
  bool failNextStatsRequest = false;  // the next RequestCurrentStats returns false
  int callbackDelay = 0;              // RunCallbacks calls a result waits before it is delivered
  uint64_t answerGameId = 0;          // not 0: results name this game id instead of the app's
  std::set<std::string> progressedAchievements;  // SetAchievement only records progress for these
};

void setStandInSettings(const StandInSettings& settings);
StandInSettings standInSettings();
void setStandInKnobs(const StandInKnobs& knobs);
StandInKnobs standInKnobs();
// Where the application's state lies: <local data>/qel/steam/<app id>.
std::string standInFolder(uint32_t appId);
// The id used when the settings give none: from /etc/machine-id and the login name, else one made
// once and kept in <local data>/qel/steam/player-id.
uint64_t defaultPlayerId();

}  // namespace platform::steam
