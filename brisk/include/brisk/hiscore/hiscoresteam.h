/*
 * Adapts Steam's callback-driven API to the polled IHiScore interface. The two receivers register
 * themselves while the object is constructed and route each Steam result to a member function of
 * it. A polled operation returns between calls, so its progress, its start time and the answers
 * that came in are members instead of locals. Time is read through a replaceable clock, which lets
 * a wait run out without real time passing.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "brisk/hiscore/hiscore.h"
#include "platform/steam/steam_api.h"

namespace hiscore::platform::windows {

// The storefront back end: sign-in by requesting the current stats, achievements unlocked and
// stored, the player's id as text, cloud files. Waits for a storefront answer end after 8 seconds.
class HiScoreWindowsSteamImpl final : public IHiScore {
public:
  // 100 ns ticks of a monotonic clock; the waits read it.
  using TickClock = std::function<int64_t()>;
  static int64_t defaultClock();

  static constexpr int kErrorInitialize = -14201;
  static constexpr int kErrorSignIn = -14046;
  static constexpr int kErrorUnlock = -14202;
  static constexpr uint64_t kMaxCloudBytes = 104857600;  // 100 MiB
  // A clock passed to the constructor must count in the same 100 ns unit: 10000000 ticks make one
  // second, so 80000000 make eight.
  static constexpr int64_t kWaitTicks = 80000000;       // 8 seconds

  explicit HiScoreWindowsSteamImpl(uint32_t applicationId, TickClock clock = defaultClock);
  ~HiScoreWindowsSteamImpl() override;

  int initialize(bool logEnabled) override;
  int finalize() override;
  void setLogEnabled(bool enabled) override;
  bool isLogEnabled() const override;
  int signIn() override;
  int unlockAchievement(const char* platformName) override;
  int submitScore(const char* platformName, int32_t value) override;
  void platformHook(const char* platformName) override;
  // The desktop's storefront shows no achievement list of its own: nothing happens.
  void showAchievements(const char* platformName) override;
  std::string getPlayerId() const override { return playerId_; }
  const char* getPlatformName() const override { return "steam"; }
  bool saveToCloud(const char* fileName, const void* data, int32_t size) override;
  int32_t loadFromCloud(const char* fileName, void* buffer, int32_t size) override;
  int64_t getCloudSize() override;

private:
  // Binds one Steam callback type to one handler. T supplies both the id that is registered and
  // the type Run casts to, so the two cannot disagree. Registration is by address: a Receiver has
  // to stay where it was built until its destructor unregisters it.
  template <typename T>
  class Receiver final : public ::platform::steam::CallbackBase {
  public:
    using Handler = void (HiScoreWindowsSteamImpl::*)(const T&);
    Receiver(HiScoreWindowsSteamImpl* owner, Handler handler) : owner_(owner), handler_(handler) {
      ::platform::steam::SteamAPI_RegisterCallback(this, T::kCallbackId);
    }
    ~Receiver() override { ::platform::steam::SteamAPI_UnregisterCallback(this); }
    void Run(void* parameter) override { (owner_->*handler_)(*static_cast<const T*>(parameter)); }

  private:
    HiScoreWindowsSteamImpl* owner_;
    Handler handler_;
  };

  void onUserStatsReceived(const ::platform::steam::UserStatsReceived_t& result);
  void onUserAchievementStored(const ::platform::steam::UserAchievementStored_t& result);
  bool waitIsOver() const;
  static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

  uint32_t applicationId_;
  uint64_t gameId_;
  TickClock clock_;
  ::platform::steam::ISteamUser* user_ = nullptr;
  ::platform::steam::ISteamUserStats* userStats_ = nullptr;
  ::platform::steam::ISteamRemoteStorage* remoteStorage_ = nullptr;
  ::platform::steam::ISteamFriends* friends_ = nullptr;
  std::string playerId_;
  uint64_t quota_ = 0;
  int signInStep_ = 0;
  int unlockStep_ = 0;
  // The object holds a single start time, so just one wait can be timed at once.
  int64_t waitStart_ = 0;
  bool statsValid_ = false;
  bool statsArrived_ = false;
  bool storedArrived_ = false;
  uint32_t storedMaxProgress_ = 0;
  // The receivers stay last: members are initialised in declaration order, so the flags and steps
  // above have their values before a callback is registered. Destruction runs in reverse and
  // unregisters both while that state still exists.
  Receiver<::platform::steam::UserStatsReceived_t> statsReceiver_;
  Receiver<::platform::steam::UserAchievementStored_t> storedReceiver_;
};

}  // namespace hiscore::platform::windows
