#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The hi-score service: achievements unlocked on the player's storefront account, sign-in and cloud
// files. The main frame initialises it, steps it every frame and shuts it down; game code unlocks
// achievements by their local names (the "achievement" section of the hi-score configuration maps
// them to storefront names). A worker keeps the table of what was already reported (the hiscoresave
// text) through the listener the main frame supplies. Everything but the worker runs on the frame
// thread.
namespace hiscore {

// Keeps the hiscoresave text for the service.
class IListener {
public:
  virtual void save(const std::string& record) = 0;
  // The text saved last, or "" when there is none (or it cannot be read).
  virtual std::string load() = 0;
  virtual ~IListener() = default;
};

// A storefront back end. Long operations are polled: 0 while waiting, then their result.
class IHiScore {
public:
  // 1, or negative when the storefront cannot be used.
  virtual int initialize(bool logEnabled) = 0;
  virtual int finalize() = 0;
  virtual void setLogEnabled(bool enabled) = 0;
  virtual bool isLogEnabled() const = 0;
  virtual int signIn() = 0;
  virtual int unlockAchievement(const char* platformName) = 0;
  virtual int submitScore(const char* platformName, int32_t value) = 0;
  virtual void platformHook(const char* platformName) = 0;
  // Shows the storefront's list of the player's achievements ("" for the whole list).
  virtual void showAchievements(const char* platformName) = 0;
  virtual std::string getPlayerId() const = 0;
  virtual const char* getPlatformName() const = 0;
  virtual bool saveToCloud(const char* fileName, const void* data, int32_t size) = 0;
  // Bytes read.
  virtual int32_t loadFromCloud(const char* fileName, void* buffer, int32_t size) = 0;
  virtual int64_t getCloudSize() = 0;
  virtual ~IHiScore() = default;
};

// What the main frame starts the service with.
struct InitializeRecord {
  std::string configText;         // the hi-score configuration file's text; may be empty
  int32_t optionValue = 0;        // the application's option value, passed along unused
  IListener* storage = nullptr;   // may be null: nothing is remembered
  uint32_t applicationId = 0;     // the storefront's application id
};

constexpr int kErrorNoInstance = -14055;    // signIn without a back end
constexpr int kErrorUnlockFailed = -14056;  // an unlock while there is no back end

// Polled until non-zero: the back end's initialisation result (1, or negative: the back end is gone).
int initialize(bool logEnabled, const InitializeRecord& record);
// Once per frame: advances the oldest request.
void update();
// Polled until non-zero: the back end's shutdown result (1 without a back end). Queued requests are
// discarded. While the worker ends, a poll waits up to `waitMs` for it before answering.
int finalize(int waitMs = 0);

void unlockAchievement(const char* localName);
// Asks the back end to show the player's achievements at the storefront name the achievement table
// gives the local name ("" for a null name or one the table does not hold). Nothing without a back end.
void showAchievements(const char* localName);
int signIn();
bool saveToCloud(const char* fileName, const void* data, int32_t size);
int32_t loadFromCloud(const char* fileName, void* buffer, int32_t size);
int64_t getCloudSize();

// The storefront name of a local name: the achievement table's, else the leaderboard table's, else
// null; "" for a null name.
const char* findPlatformName(const char* localName);
const char* callPlatformHook(const char* localName);

// The service's log lines ("> [HISCORE] " ...) go to the debugger output while this is on.
void setLogEnabled(bool enabled);
bool isLogEnabled();
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The back end while there is one (its log switch, platform name and player id), else null.
IHiScore* instance();
// Requests not yet finished.
size_t pendingRequests();

// Makes the back end `initialize` creates; null restores the storefront back end.
using BackEndFactory = std::function<std::unique_ptr<IHiScore>(uint32_t applicationId)>;
void setBackEndFactory(BackEndFactory factory);

}  // namespace hiscore
