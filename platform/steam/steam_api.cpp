#include "platform/steam/steam_api.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/debug.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/random.h"
#include "platform/os/system.h"

namespace platform::steam {
namespace {

using Json = nlohmann::json;

// A result on its way to the callbacks of its kind.
struct PendingResult {
  int callbackId;
  std::vector<uint8_t> payload;
  int callsLeft;
};

struct Achievement {
  bool unlocked = false;
  int64_t unlockTime = 0;  // Unix seconds
};

struct Session {
  bool initialised = false;
  uint32_t appId = 0;
  std::string folder;
  std::string playerName;
  uint64_t playerId = 0;
  bool statsReceived = false;
  std::map<std::string, Achievement> achievements;
  std::set<std::string> changed;  // set since the last store
};

struct State {
  std::mutex mutex;
  StandInSettings settings;
  StandInKnobs knobs;
  Session session;
  std::vector<PendingResult> pending;
  std::vector<std::pair<CallbackBase*, int>> callbacks;
  ISteamUser user;
  ISteamFriends friends;
  ISteamUserStats userStats;
  ISteamRemoteStorage remoteStorage;
};

State& state() {
  static State instance;
  return instance;
}

void log(const std::string& text) { platform::os::debuggerOutput(("[steam] " + text + "\n").c_str()); }

template <typename T>
void queueResult(State& s, const T& result) {
  std::vector<uint8_t> payload(sizeof(T));
  std::memcpy(payload.data(), &result, sizeof(T));
  s.pending.push_back({T::kCallbackId, std::move(payload), std::max(0, s.knobs.callbackDelay)});
}

uint64_t answeringGameId(const State& s) {
  return s.knobs.answerGameId != 0 ? s.knobs.answerGameId : gameIdOf(s.session.appId);
}

std::string achievementsPath(const Session& session) { return session.folder + "/achievements.json"; }
std::string cloudFolder(const Session& session) { return session.folder + "/cloud"; }

// A file that does not hold what this layer writes is moved aside to "<name>.bad", so the next write
// does not destroy what might still be recovered by hand.
void keepAside(const std::string& path, const std::string& why) {
  const std::string aside = path + ".bad";
  platform::os::renameFile(path, aside);
  log(path + ": " + why + "; kept aside as " + aside);
}

std::map<std::string, Achievement> loadAchievements(const std::string& path) {
  std::map<std::string, Achievement> achievements;
  const std::optional<std::string> text = platform::os::readFile(path);
  if (!text) return achievements;
  const Json document = Json::parse(*text, nullptr, false);
  if (!document.is_object()) {
    keepAside(path, "not a JSON object");
    return achievements;
  }
  for (const auto& [name, entry] : document.items()) {
    if (!entry.is_object() || !entry.value("unlocked", Json(false)).is_boolean() ||
        !entry.value("time", Json(0)).is_number_integer()) {
      keepAside(path, "entry \"" + name + "\" is not {\"unlocked\": bool, \"time\": integer}");
      return {};
    }
    achievements[name] = {entry.value("unlocked", false), entry.value("time", int64_t(0))};
  }
  return achievements;
}

bool saveAchievements(const Session& session) {
  Json document = Json::object();
  for (const auto& [name, achievement] : session.achievements) {
    document[name] = {{"unlocked", achievement.unlocked}, {"time", achievement.unlockTime}};
  }
  const std::string text = document.dump(2) + "\n";
  return platform::os::replaceFile(achievementsPath(session), text.data(), text.size());
}

bool validCloudName(const char* name) {
  if (!name || !*name) return false;
  const std::string_view text(name);
  return text.find('/') == std::string_view::npos && text.find('\\') == std::string_view::npos &&
         text.find("..") == std::string_view::npos;
}

uint64_t cloudBytesUsed(const Session& session) {
  uint64_t used = 0;
  const auto entries = platform::os::listDirectory(cloudFolder(session));
  if (!entries) return 0;
  for (const auto& entry : *entries) {
    if (entry.isDirectory) continue;
    if (const auto status = platform::os::fileStatus(cloudFolder(session) + "/" + entry.name)) {
      used += uint64_t(status->size);
    }
  }
  return used;
}

// Individual account in the public universe: the account number in the low 32 bits.
constexpr uint64_t kIndividualAccountBase = 0x0110000100000000ull;

std::optional<std::vector<uint8_t>> machineId() {
  const auto text = platform::os::readFile("/etc/machine-id");
  if (!text) return std::nullopt;
  std::vector<uint8_t> id;
  for (size_t i = 0; i + 1 < text->size() && id.size() < 16; i += 2) {
    const std::string pair = text->substr(i, 2);
    char* end = nullptr;
    const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return std::nullopt;
    id.push_back(uint8_t(value));
  }
  if (id.size() != 16) return std::nullopt;
  return id;
}

}  // namespace

uint64_t defaultPlayerId() {
  // As for per-application machine ids: HMAC-SHA256 keyed by the machine id over this program's own
  // 128-bit label and the login name, so the id is stable but says nothing about the machine id.
  static const uint8_t kLabel[16] = {0x5c, 0x31, 0xa7, 0x0e, 0x94, 0x2b, 0x4f, 0xd8,
                                     0x83, 0x6a, 0x11, 0xc2, 0xe5, 0x70, 0x9d, 0x46};
  if (const auto key = machineId()) {
    std::vector<uint8_t> message(kLabel, kLabel + sizeof kLabel);
    const std::string login = platform::os::loginName();
    message.insert(message.end(), login.begin(), login.end());
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key->data(), int(key->size()), message.data(), message.size(), digest, &length)) {
      uint32_t account = uint32_t(digest[0]) << 24 | uint32_t(digest[1]) << 16 | uint32_t(digest[2]) << 8 | digest[3];
      if (account == 0) account = 1;
      return kIndividualAccountBase | account;
    }
  }
  const std::string folder = platform::os::dataHomeFolder() + "/qel/steam";
  const std::string path = folder + "/player-id";
  if (const auto text = platform::os::readFile(path)) {
    const uint64_t kept = std::strtoull(text->c_str(), nullptr, 10);
    if (kept != 0) return kept;
  }
  uint32_t account = 0;
  while (account == 0) {
    if (!platform::os::randomBytes(&account, sizeof account)) account = 1;
  }
  const uint64_t made = kIndividualAccountBase | account;
  const std::string text = std::to_string(made) + "\n";
  platform::os::createDirectories(folder);
  platform::os::replaceFile(path, text.data(), text.size());
  return made;
}

std::string standInFolder(uint32_t appId) {
  return platform::os::dataHomeFolder() + "/qel/steam/" + std::to_string(appId);
}

void setStandInSettings(const StandInSettings& settings) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().settings = settings;
}

StandInSettings standInSettings() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().settings;
}

void setStandInKnobs(const StandInKnobs& knobs) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().knobs = knobs;
}

StandInKnobs standInKnobs() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().knobs;
}

bool SteamAPI_Init() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.session.initialised) return true;
  if (s.settings.appId == 0) {
    log("no application id");
    return false;
  }
  Session session;
  session.appId = s.settings.appId;
  session.folder = standInFolder(session.appId);
  if (!platform::os::createDirectories(session.folder + "/cloud")) {
    log("cannot create " + session.folder);
    return false;
  }
  session.playerName = s.settings.playerName.empty() ? platform::os::loginName() : s.settings.playerName;
  session.playerId = s.settings.playerId != 0 ? s.settings.playerId : defaultPlayerId();
  session.initialised = true;
  s.session = std::move(session);
  s.pending.clear();
  return true;
}

void SteamAPI_Shutdown() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.session = Session();
  s.pending.clear();
}

void SteamAPI_RunCallbacks() {
  State& s = state();
  std::vector<PendingResult> due;
  std::vector<std::pair<CallbackBase*, int>> receivers;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<PendingResult> waiting;
    for (auto& result : s.pending) {
      if (result.callsLeft == 0) {
        due.push_back(std::move(result));
      } else {
        --result.callsLeft;
        waiting.push_back(std::move(result));
      }
    }
    s.pending = std::move(waiting);
    receivers = s.callbacks;
  }
  // Outside the lock: a handler may call back into this layer, also to unregister a receiver.
  for (PendingResult& result : due) {
    for (const auto& receiver : receivers) {
      if (receiver.second != result.callbackId) continue;
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (std::find(s.callbacks.begin(), s.callbacks.end(), receiver) == s.callbacks.end()) continue;
      }
      receiver.first->Run(result.payload.data());
    }
  }
}

void SteamAPI_RegisterCallback(CallbackBase* callback, int callbackId) {
  if (!callback) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  state().callbacks.emplace_back(callback, callbackId);
}

void SteamAPI_UnregisterCallback(CallbackBase* callback) {
  std::lock_guard<std::mutex> lock(state().mutex);
  auto& list = state().callbacks;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == callback; }),
             list.end());
}

HSteamUser SteamAPI_GetHSteamUser() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().session.initialised ? 1 : 0;
}

void* SteamInternal_FindOrCreateUserInterface(HSteamUser user, const char* version) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.initialised || user != 1 || !version) return nullptr;
  const std::string_view name(version);
  if (name == kSteamUserVersion) return &s.user;
  if (name == kSteamFriendsVersion) return &s.friends;
  if (name == kSteamUserStatsVersion) return &s.userStats;
  if (name == kSteamRemoteStorageVersion) return &s.remoteStorage;
  return nullptr;
}

bool ISteamUser::BLoggedOn() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().session.initialised && state().settings.loggedOn;
}

uint64_t ISteamUser::GetSteamID() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().session.playerId;
}

const char* ISteamFriends::GetPersonaName() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().session.playerName.c_str();
}

bool ISteamUserStats::RequestCurrentStats() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.initialised || !s.settings.loggedOn) return false;
  if (s.knobs.failNextStatsRequest) {
    s.knobs.failNextStatsRequest = false;
    return false;
  }
  s.session.achievements = loadAchievements(achievementsPath(s.session));
  s.session.changed.clear();
  s.session.statsReceived = true;
  UserStatsReceived_t result;
  result.gameId = answeringGameId(s);
  result.result = kResultOK;
  result.steamIdUser = s.session.playerId;
  queueResult(s, result);
  return true;
}

bool ISteamUserStats::GetAchievement(const char* name, bool* achieved) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.statsReceived || !name || !*name || !achieved) return false;
  const auto found = s.session.achievements.find(name);
  *achieved = found != s.session.achievements.end() && found->second.unlocked;
  return true;
}

bool ISteamUserStats::SetAchievement(const char* name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.statsReceived || !name || !*name || std::strlen(name) >= 128) return false;
  if (!s.knobs.progressedAchievements.count(name)) {
    Achievement& achievement = s.session.achievements[name];
    if (!achievement.unlocked) {
      achievement.unlocked = true;
      achievement.unlockTime = platform::os::unixTimeNanoseconds() / 1000000000;
    }
  }
  s.session.changed.insert(name);
  return true;
}

bool ISteamUserStats::StoreStats() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.statsReceived || !s.settings.loggedOn) return false;
  if (!saveAchievements(s.session)) {
    log("cannot write " + achievementsPath(s.session));
    return false;
  }
  for (const std::string& name : s.session.changed) {
    UserAchievementStored_t result;
    result.gameId = answeringGameId(s);
    std::memcpy(result.achievementName, name.c_str(), name.size() + 1);
    if (s.knobs.progressedAchievements.count(name)) {
      result.currentProgress = 1;
      result.maxProgress = 10;
    }
    queueResult(s, result);
  }
  s.session.changed.clear();
  return true;
}

bool ISteamRemoteStorage::FileWrite(const char* name, const void* data, int32_t size) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.initialised || size < 0 || (!data && size > 0)) return false;
  if (!validCloudName(name)) {
    log(std::string("cloud file name refused: ") + (name ? name : "(null)"));
    return false;
  }
  const std::string path = cloudFolder(s.session) + "/" + name;
  uint64_t used = cloudBytesUsed(s.session);
  if (const auto existing = platform::os::fileStatus(path)) used -= std::min(used, uint64_t(existing->size));
  if (used + uint64_t(size) > s.settings.quotaBytes) return false;
  return platform::os::replaceFile(path, data, size_t(size));
}

int32_t ISteamRemoteStorage::FileRead(const char* name, void* buffer, int32_t size) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.initialised || size <= 0 || !buffer || !validCloudName(name)) return 0;
  const auto content = platform::os::readFile(cloudFolder(s.session) + "/" + name);
  if (!content) return 0;
  const size_t count = std::min(content->size(), size_t(size));
  std::memcpy(buffer, content->data(), count);
  return int32_t(count);
}

bool ISteamRemoteStorage::GetQuota(uint64_t* totalBytes, uint64_t* availableBytes) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.session.initialised || !totalBytes || !availableBytes) return false;
  const uint64_t used = cloudBytesUsed(s.session);
  *totalBytes = s.settings.quotaBytes;
  *availableBytes = used >= s.settings.quotaBytes ? 0 : s.settings.quotaBytes - used;
  return true;
}

}  // namespace platform::steam
