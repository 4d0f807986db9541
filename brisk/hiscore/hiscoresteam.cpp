/*
 * Unlocks achievements and stores files through the Steam client. signIn and unlockAchievement are
 * polled: the first call sends a request, and later calls run the Steam callbacks, look at the
 * flags these set and return 0 until there is an answer or the wait runs out. initialize has to
 * come first because it fetches the interfaces, and signIn has to succeed before an achievement
 * can be unlocked.
 */
#include "brisk/hiscore/hiscoresteam.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/debug.h"

namespace hiscore::platform::windows {
namespace {

namespace steam = ::platform::steam;

// One switch for the whole process, shared by all instances.
std::atomic<bool> logSwitch{false};

}  // namespace

// kWaitTicks is compared with differences of this value, so a replacement clock has to count in
// the same unit.
int64_t HiScoreWindowsSteamImpl::defaultClock() { return ::platform::os::performanceCounter() / 100; }

void HiScoreWindowsSteamImpl::log(const char* format, ...) {
  if (!logSwitch) return;
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const std::string line = std::string("----[hiscore]: ") + text + "\n";
  ::platform::os::debuggerOutput(line.c_str());
}

// Both receivers are given this object's address to call back, so it must stay where it was built.
// An empty clock selects the default one.
HiScoreWindowsSteamImpl::HiScoreWindowsSteamImpl(uint32_t applicationId, TickClock clock)
    : applicationId_(applicationId),
      gameId_(steam::gameIdOf(applicationId)),
      clock_(clock ? std::move(clock) : TickClock(defaultClock)),
      statsReceiver_(this, &HiScoreWindowsSteamImpl::onUserStatsReceived),
      storedReceiver_(this, &HiScoreWindowsSteamImpl::onUserAchievementStored) {}

HiScoreWindowsSteamImpl::~HiScoreWindowsSteamImpl() { log("destruct HiScoreWindowsSteamImpl"); }

void HiScoreWindowsSteamImpl::setLogEnabled(bool enabled) { logSwitch = enabled; }
bool HiScoreWindowsSteamImpl::isLogEnabled() const { return logSwitch; }

int HiScoreWindowsSteamImpl::initialize(bool logEnabled) {
  logSwitch = logEnabled;
  log("begin doInitialize %u", applicationId_);
  steam::StandInSettings settings = steam::standInSettings();
  settings.appId = applicationId_;
  steam::setStandInSettings(settings);
  if (!steam::SteamAPI_Init()) {
    log("Error SteamAPI_Init");
    return kErrorInitialize;
  }
  const steam::HSteamUser player = steam::SteamAPI_GetHSteamUser();
  user_ = static_cast<steam::ISteamUser*>(steam::SteamInternal_FindOrCreateUserInterface(player, steam::kSteamUserVersion));
  userStats_ = static_cast<steam::ISteamUserStats*>(
      steam::SteamInternal_FindOrCreateUserInterface(player, steam::kSteamUserStatsVersion));
  remoteStorage_ = static_cast<steam::ISteamRemoteStorage*>(
      steam::SteamInternal_FindOrCreateUserInterface(player, steam::kSteamRemoteStorageVersion));
  friends_ = static_cast<steam::ISteamFriends*>(
      steam::SteamInternal_FindOrCreateUserInterface(player, steam::kSteamFriendsVersion));
  // All four interfaces are required; a single missing one fails the start.
  if (!user_ || !userStats_ || !remoteStorage_ || !friends_) {
    log("Don't get interface!");
    return kErrorInitialize;
  }
  playerId_ = std::to_string(user_->GetSteamID());
  log("playerId_ = %s", playerId_.c_str());
  uint64_t available = 0;
  // The quota is read once here; saveToCloud and getCloudSize work from this stored value.
  remoteStorage_->GetQuota(&quota_, &available);
  log("end doInitialize");
  return 1;
}

int HiScoreWindowsSteamImpl::finalize() {
  steam::SteamAPI_Shutdown();
  // The interfaces are not valid after the shutdown. Clearing them lets the null checks in the
  // other methods take effect.
  user_ = nullptr;
  userStats_ = nullptr;
  remoteStorage_ = nullptr;
  friends_ = nullptr;
  return 1;
}

bool HiScoreWindowsSteamImpl::waitIsOver() const { return clock_() - waitStart_ >= kWaitTicks; }

int HiScoreWindowsSteamImpl::signIn() {
  if (!user_ || !userStats_) return kErrorSignIn;
  if (signInStep_ == 0) {
    log("begin signIn()");
    if (!user_->BLoggedOn()) {
      log("Steam user is not logged in");
      return kErrorSignIn;
    }
    // Cleared before the request goes out, so an earlier answer is not taken for the new one.
    statsArrived_ = false;
    if (!userStats_->RequestCurrentStats()) {
      log("Error RequestCurrentStats");
      return kErrorSignIn;
    }
    waitStart_ = clock_();
    signInStep_ = 1;
  }
  // Steam delivers onUserStatsReceived from inside this call, so the flags are tested after it.
  steam::SteamAPI_RunCallbacks();
  int result = 0;
  if (statsArrived_) {
    if (statsValid_) {
      result = 1;
    } else {
      log("Error GeUsertStats");
      result = kErrorSignIn;
    }
  } else if (waitIsOver()) {
    log("Timeout RequestCurrentStats");
    result = kErrorSignIn;
  }
  // A final result goes back to step 0, so the next call starts a new request.
  if (result != 0) signInStep_ = 0;
  return result;
}

void HiScoreWindowsSteamImpl::onUserStatsReceived(const steam::UserStatsReceived_t& result) {
  log("begin OnUserStatsReceived");
  if (userStats_) {
    log("pCallback->m_nGameID = %d", int(result.gameId));
    if (result.gameId == gameId_) {
      log("pCallback->m_eResult = %d", int(result.result));
      if (result.result == steam::kResultOK) {
        log("Received stats and achievements from Steam\n");
        // unlockAchievement refuses to start until this is set.
        statsValid_ = true;
      } else {
        log("RequestStats - failed, %d\n", int(result.result));
      }
    }
  }
  statsArrived_ = true;
  log("end OnUserStatsReceived");
}

// Returns 1 when unlocked, 0 while waiting and a negative code on failure. Step 0 marks the
// achievement, step 1 asks Steam to store it, and step 2 waits for the confirmation.
int HiScoreWindowsSteamImpl::unlockAchievement(const char* platformName) {
  if (unlockStep_ == 0) {
    if (!statsValid_ || !userStats_) return kErrorUnlock;
    bool achieved = false;
    if (!userStats_->GetAchievement(platformName, &achieved)) {
      log("Error GetAchievement");
      return kErrorUnlock;
    }
    // Already unlocked on Steam, so there is nothing to store or wait for.
    if (achieved) return 1;
    if (!userStats_->SetAchievement(platformName)) {
      log("Error SetAchievement");
      return kErrorUnlock;
    }
    // Started once for both later steps, so the retries of StoreStats and the wait for its
    // callback share one time limit.
    waitStart_ = clock_();
    storedArrived_ = false;
    unlockStep_ = 1;
  }
  int result = 0;
  if (unlockStep_ == 1) {
    // A refused store is tried again on the next call until the time is up.
    if (userStats_->StoreStats()) {
      unlockStep_ = 2;
    } else if (waitIsOver()) {
      log("Error StoreStats");
      result = kErrorUnlock;
    }
  }
  // Not an else branch, so a store accepted just above is followed by a first look for the
  // callback in the same call.
  if (unlockStep_ == 2 && result == 0) {
    steam::SteamAPI_RunCallbacks();
    if (storedArrived_) {
      // Steam reports a maximum of 0 for a full unlock; other values mean partial progress, which
      // is treated as an error.
      if (storedMaxProgress_ == 0) {
        result = 1;
      } else {
        log("Progressed achievement unsupported.");
        result = kErrorUnlock;
      }
    } else if (waitIsOver()) {
      log("Timeout StoreStats");
      result = kErrorUnlock;
    }
  }
  if (result != 0) unlockStep_ = 0;
  return result;
}

void HiScoreWindowsSteamImpl::onUserAchievementStored(const steam::UserAchievementStored_t& result) {
  // Answers for another game must not end the wait.
  if (result.gameId != gameId_) return;
  if (result.maxProgress != 0) {
    log("Achievement '%s' progress callback, (%d,%d)\n", result.achievementName, int(result.currentProgress),
        int(result.maxProgress));
  } else {
    log("Achievement '%s' unlocked!", result.achievementName);
  }
  storedMaxProgress_ = result.maxProgress;
  storedArrived_ = true;
}

// Answers 1 at once, because a 0 would keep the request at the front of the queue and block those
// behind it.
int HiScoreWindowsSteamImpl::submitScore(const char*, int32_t) { return 1; }

void HiScoreWindowsSteamImpl::platformHook(const char*) {}

void HiScoreWindowsSteamImpl::showAchievements(const char*) {}

bool HiScoreWindowsSteamImpl::saveToCloud(const char* fileName, const void* data, int32_t size) {
  // A negative size counts as 0 here and is caught by the next test, where -1 converts to
  // 18446744073709551615 and exceeds the limit.
  if (quota_ < uint64_t(size < 0 ? 0 : size)) {
    // The value is capped at 0x7FFFFFFF because it is printed as an int.
    log("saveToCloud: Storage size over! max %d bytes", int(quota_ > 0x7FFFFFFF ? 0x7FFFFFFF : quota_));
    return false;
  }
  if (uint64_t(size) > kMaxCloudBytes) {
    log("saveToCloud: File size over! max %d bytes", int(kMaxCloudBytes));
    return false;
  }
  return remoteStorage_ && remoteStorage_->FileWrite(fileName, data, size);
}

int32_t HiScoreWindowsSteamImpl::loadFromCloud(const char* fileName, void* buffer, int32_t size) {
  return remoteStorage_ ? remoteStorage_->FileRead(fileName, buffer, size) : 0;
}

int64_t HiScoreWindowsSteamImpl::getCloudSize() {
  // Reports the smaller of the two limits that saveToCloud enforces.
  return int64_t(quota_ < kMaxCloudBytes ? quota_ : kMaxCloudBytes);
}

}  // namespace hiscore::platform::windows
