/*
 * Reports achievements and scores to a platform back end and remembers what was reported, so that
 * the same value is not sent twice. initialize and finalize are polled: they do one step per call
 * and return 0 until they are done. Requests wait in a queue that update works through from the
 * front, while a worker thread loads and saves the records through the listener. The two threads
 * meet in the Service object, where commands go to the worker under a mutex and a semaphore wakes
 * it.
 */
#include "brisk/hiscore/hiscore.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "brisk/fw/client/configreader.h"
#include "brisk/fw/util/semaphore.h"
#include "brisk/hiscore/hiscoresteam.h"
#include "platform/os/debug.h"

namespace hiscore {
namespace {

namespace client = brisk::fw::client;

// The last value reported under a name. With error set the report failed, and the next request for
// that name goes to the back end again.
struct HiScoreRecord {
  int32_t value = 0;
  bool error = false;
};

enum RequestKind { kUnlock = 0, kScore = 1 };

// The step keeps a request's place between frames: 0 to 2 load the saved records, 3 looks for an
// earlier report, 4 calls the back end, 5 and 6 save, and 7 removes the request.
struct HiScoreRequest {
  int kind = kUnlock;
  int step = 0;
  std::string localName;
  int32_t value = 0;
  int result = 0;
};

enum Command { kLoad = 0, kSave = 1 };

struct Service {
  ~Service() {
    // A program that ends without finalize still stops its worker cleanly.
    if (worker.joinable()) {
      stopRequest = true;
      // The semaphore exists whenever the worker does: initialize creates it before the thread,
      // and finalize drops it after the join.
      semaphore->post();
      worker.join();
    }
  }

  int startStep = 0;
  int shutdownStep = 0;
  // Shared by initialize and finalize, so the two must not be polled in turns.
  int stepResult = 0;
  std::atomic<bool> logEnabled{false};
  IListener* storage = nullptr;
  std::unique_ptr<IHiScore> backEnd;
  uint32_t applicationId = 0;
  BackEndFactory factory;

  std::map<std::string, std::string> achievements;
  std::map<std::string, std::string> leaderboards;
  // Touched by the worker only while it carries out a command; the frame thread waits for it.
  std::map<std::string, HiScoreRecord> saved;
  bool savedLoaded = false;
  std::deque<HiScoreRequest> requests;

  std::mutex workerMutex;
  std::deque<Command> commands;
  std::unique_ptr<brisk::fw::Semaphore> semaphore;
  std::thread worker;
  brisk::fw::Semaphore ended;  // posted by the worker as it ends
  std::atomic<bool> stopRequest{false};
  std::atomic<bool> workerStopped{false};
  std::atomic<bool> workerBusy{false};
};

Service& service() {
  static Service instance;
  return instance;
}

constexpr char kSaveSection[] = "hiscoresave";

// Every entry of a section in the tree's scan order: buckets 0 to 7, each from head to tail.
template <typename Visit>
void forEachEntry(const client::ConfigTree* tree, const char* section, Visit visit) {
  const client::ConfigElement* element = client::findConfigElement(tree, section);
  if (!element) return;
  for (const auto& bucket : element->entries) {
    for (auto* entry = bucket.first; entry; entry = static_cast<client::ConfigDetail*>(entry->next)) {
      visit(*entry);
    }
  }
}

// The visitor returns true to end the walk.
template <typename Visit>
void forEachValue(const client::ConfigDetail& entry, Visit visit) {
  for (const auto& bucket : entry.values) {
    for (auto* value = bucket.first; value; value = static_cast<client::ConfigDetailString*>(value->next)) {
      if (visit(*value)) return;
    }
  }
}

// Takes the first value of each entry that contains an underscore as its platform name. An entry
// with the values "abc" and "ACH_WIN" registers "ACH_WIN"; one without such a value is left out.
// The tables hold their own strings, so the tree can be released at the end.
void registerNames(const char* section, const std::string& text) {
  if (text.empty()) return;
  client::ConfigTree* tree = client::createConfigFile(text.data(), int64_t(text.size()), client::heapMemory());
  if (!tree) return;
  Service& s = service();
  auto& table = std::strcmp(section, "achievement") == 0 ? s.achievements : s.leaderboards;
  forEachEntry(tree, section, [&](const client::ConfigDetail& entry) {
    log("found <%s>\n", entry.key);
    forEachValue(entry, [&](const client::ConfigDetailString& value) {
      if (!value.text || !std::strchr(value.text, '_')) return false;
      log("register <%s>\n", value.text);
      table.emplace(entry.key, value.text);  // an existing key keeps its first name
      return true;
    });
  });
  client::releaseConfigFile(tree);
}

std::string buildSaveText(const std::map<std::string, HiScoreRecord>& table) {
  std::string text = std::string(kSaveSection) + " {\n";
  char line[1100];
  for (const auto& [name, record] : table) {
    // A value of 1 that failed is written as "1E", and one that was reported as "1".
    std::snprintf(line, sizeof line, "\t%s:%d%s\n", name.c_str(), record.value, record.error ? "E" : "");
    text += line;
  }
  text += "}\n";
  return text;
}

void loadSaveText(const std::string& text, std::map<std::string, HiScoreRecord>& table) {
  if (text.empty()) return;
  client::ConfigTree* tree = client::createConfigFile(text.data(), int64_t(text.size()), client::heapMemory());
  if (!tree) return;
  forEachEntry(tree, kSaveSection, [&](const client::ConfigDetail& entry) {
    const char* value = client::firstConfigValue(&entry);
    if (!value) value = "";
    HiScoreRecord record;
    // strtol stops at the first character that is not a digit, so "1E" gives the value 1 and the E
    // is picked up as the error mark. A missing value reads as 0.
    record.value = int32_t(std::strtol(value, nullptr, 10));
    record.error = std::strchr(value, 'E') != nullptr;
    table.emplace(entry.key, record);  // a name already known keeps its record
  });
  client::releaseConfigFile(tree);
}

void runWorker() {
  Service& s = service();
  for (;;) {
    // One wake-up handles at most one command, so each queued command needs its own post. A
    // wake-up that finds the queue empty does nothing.
    s.semaphore->wait();
    // Checked before the queue is read, so commands still waiting at a stop are not carried out.
    if (s.stopRequest) break;
    // Set before the command leaves the queue. In the other order workerIdle could find an empty
    // queue and an idle worker while a command was still about to run.
    s.workerBusy = true;
    bool haveCommand = false;
    Command command = kLoad;
    {
      std::lock_guard<std::mutex> lock(s.workerMutex);
      if (!s.commands.empty()) {
        command = s.commands.front();
        s.commands.pop_front();
        haveCommand = true;
      }
    }
    if (haveCommand && command == kSave) {
      if (s.storage) s.storage->save(buildSaveText(s.saved));
    } else if (haveCommand && command == kLoad) {
      if (s.storage) loadSaveText(s.storage->load(), s.saved);
    }
    s.workerBusy = false;
  }
  // The flag goes up before the post, so that finalize sees it when the post wakes it.
  s.workerStopped = true;
  s.ended.post();
}

void queueCommand(Command command) {
  Service& s = service();
  {
    std::lock_guard<std::mutex> lock(s.workerMutex);
    s.commands.push_back(command);
  }
  // Before the first initialize there is no semaphore. The command then just waits in the queue,
  // and initialize posts for it when it starts the worker.
  if (s.semaphore) s.semaphore->post();
}

bool workerIdle() {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.workerMutex);
  return s.commands.empty() && !s.workerBusy;
}

std::unique_ptr<IHiScore> makeBackEnd(uint32_t applicationId) {
  Service& s = service();
  // A factory that was set takes precedence over the Steam back end.
  if (s.factory) return s.factory(applicationId);
  return std::make_unique<platform::windows::HiScoreWindowsSteamImpl>(applicationId);
}

// One step of the front request; false when it has to wait for a later frame.
bool stepRequest(HiScoreRequest& request) {
  Service& s = service();
  switch (request.step) {
    case 0:
      // The records are loaded once; finalize clears the flag so that they are loaded again after
      // a restart.
      request.step = s.savedLoaded ? 3 : 1;
      return true;
    case 1:
      queueCommand(kLoad);
      request.step = 2;
      return true;
    case 2:
      if (!workerIdle()) return false;
      s.savedLoaded = true;
      request.step = 3;
      return true;
    case 3: {
      const auto found = s.saved.find(request.localName);
      // Only an earlier success with the same value counts. A different score, or a record marked
      // as failed, goes to the back end.
      const bool reported =
          found != s.saved.end() && !found->second.error && found->second.value == request.value;
      if (reported) {
        request.result = 1;
        request.step = 7;
      } else {
        request.step = 4;
      }
      return true;
    }
    case 4: {
      const char* platformName = findPlatformName(request.localName.c_str());
      // A name that the configuration does not list is dropped without a record.
      if (!platformName) {
        request.step = 7;
        return true;
      }
      // Without a back end the request is saved as failed, so a later request for the same name
      // tries again.
      if (!s.backEnd) {
        log("achievement unlock error!\n");
        request.result = kErrorUnlockFailed;
        request.step = 5;
        return true;
      }
      const int result = request.kind == kUnlock ? s.backEnd->unlockAchievement(platformName)
                                                 : s.backEnd->submitScore(platformName, request.value);
      // Zero means that the back end is still working. The step stays at 4, so the next frame
      // calls it again with the same arguments.
      if (result == 0) return false;
      request.result = result;
      request.step = 5;
      return true;
    }
    case 5:
      // No lock is needed: step 2, or step 6 of the request before, has already waited for the
      // worker to go idle.
      s.saved[request.localName] = {request.value, request.result < 0};
      queueCommand(kSave);
      request.step = 6;
      return true;
    case 6:
      if (!workerIdle()) return false;
      request.step = 7;
      return true;
    default:
      // The pop destroys the object that request refers to, so nothing may use it afterwards.
      // Returning false also ends this frame's work, so one update finishes at most one request.
      s.requests.pop_front();
      return false;
  }
}

}  // namespace

// Call until the result is not 0, then stop: the step goes back to 0 at the end, and another call
// would start over. A negative result means failure.
int initialize(bool logEnabled, const InitializeRecord& record) {
  Service& s = service();
  switch (s.startStep) {
    case 0:
      // A shutdown left before its end (its caller stopped polling) has asked the worker to stop:
      // that worker is let go here, and the next finalize starts from its first step, so it asks the
      // new worker to stop instead of waiting for a flag nobody will set.
      if (s.worker.joinable() && s.stopRequest) s.worker.join();
      s.shutdownStep = 0;
      s.stopRequest = false;
      s.workerStopped = false;
      s.workerBusy = false;
      s.applicationId = record.applicationId;
      s.storage = record.storage;
      // The worker waits on the semaphore as soon as it runs, so it has to exist before the
      // thread.
      if (!s.semaphore) s.semaphore = std::make_unique<brisk::fw::Semaphore>();
      if (!s.worker.joinable()) {
        s.worker = std::thread(runWorker);
        // Commands queued by requests that came before the worker get their wake-ups now.
        std::lock_guard<std::mutex> lock(s.workerMutex);
        for (size_t i = 0; i < s.commands.size(); ++i) s.semaphore->post();
      }
      registerNames("achievement", record.configText);
      registerNames("leaderboard", record.configText);
      s.backEnd = makeBackEnd(s.applicationId);
      s.startStep = 1;
      return 0;
    case 1:
      s.stepResult = s.backEnd ? s.backEnd->initialize(logEnabled) : kErrorNoInstance;
      if (s.stepResult != 0) s.startStep = 2;
      return 0;
    default: {
      // A back end that failed to start is dropped, so later calls find none and take their
      // fallback paths.
      if (s.stepResult < 0) s.backEnd.reset();
      s.startStep = 0;
      return s.stepResult;
    }
  }
}

// Runs the front request through as many steps as it can take, until one has to wait.
void update() {
  Service& s = service();
  while (!s.requests.empty() && stepRequest(s.requests.front())) {
  }
}

// Call until the result is not 0. The wait of up to waitMs applies to each call that finds the
// worker still running, not to the whole shutdown.
int finalize(int waitMs) {
  Service& s = service();
  switch (s.shutdownStep) {
    case 0:
      s.startStep = 0;  // a start still in progress is abandoned
      s.stopRequest = true;
      if (s.semaphore) s.semaphore->post();
      s.shutdownStep = 1;
      return 0;
    case 1:
      if (s.worker.joinable()) {
        // On a time-out the step is kept, so the next call waits again.
        if (!s.ended.waitUntil(std::chrono::milliseconds(waitMs), [&s] { return s.workerStopped.load(); })) return 0;
        s.worker.join();
      }
      // Dropped only after the join, since the worker waits on it.
      s.semaphore.reset();
      s.shutdownStep = 2;
      return 0;
    case 2:
      // With no back end there is nothing to shut down, which counts as success.
      s.stepResult = s.backEnd ? s.backEnd->finalize() : 1;
      if (s.stepResult == 0) return 0;
      s.shutdownStep = 3;
      return 0;
    default: {
      if (s.stepResult > 0) s.backEnd.reset();
      // Requests not yet finished are discarded along with the names and records, so the next
      // start registers and loads everything afresh.
      s.requests.clear();
      {
        std::lock_guard<std::mutex> lock(s.workerMutex);
        s.commands.clear();
      }
      s.achievements.clear();
      s.leaderboards.clear();
      s.saved.clear();
      s.savedLoaded = false;
      s.shutdownStep = 0;
      return s.stepResult;
    }
  }
}

// Only queues the request; update does the work. An unlock is stored as the value 1, so it goes
// through the same comparison as a score.
void unlockAchievement(const char* localName) {
  HiScoreRequest request;
  request.kind = kUnlock;
  request.localName = localName ? localName : "";
  request.value = 1;
  service().requests.push_back(std::move(request));
}

int signIn() {
  Service& s = service();
  if (!s.backEnd) {
    log("signIn: no instance\n");
    return kErrorNoInstance;
  }
  const int result = s.backEnd->signIn();
  log("signIn: ret=%d\n", result);
  return result;
}

bool saveToCloud(const char* fileName, const void* data, int32_t size) {
  log("saveToCloud: %s\n", fileName ? fileName : "");
  Service& s = service();
  return s.backEnd ? s.backEnd->saveToCloud(fileName, data, size) : false;
}

int32_t loadFromCloud(const char* fileName, void* buffer, int32_t size) {
  log("loadFromCloud: %s\n", fileName ? fileName : "");
  Service& s = service();
  return s.backEnd ? s.backEnd->loadFromCloud(fileName, buffer, size) : 0;
}

int64_t getCloudSize() {
  log("getCloudSize:\n");
  Service& s = service();
  return s.backEnd ? s.backEnd->getCloudSize() : 0;
}

// A null name gives an empty string, an unknown one gives null. Achievements are searched first,
// so they win when a leaderboard has the same local name. The pointer leads into the table and is
// good until finalize clears it.
const char* findPlatformName(const char* localName) {
  if (!localName) return "";
  Service& s = service();
  if (const auto found = s.achievements.find(localName); found != s.achievements.end()) return found->second.c_str();
  if (const auto found = s.leaderboards.find(localName); found != s.leaderboards.end()) return found->second.c_str();
  return nullptr;
}

void showAchievements(const char* localName) {
  Service& s = service();
  const char* platformName = "";
  if (localName != nullptr)
    if (const auto found = s.achievements.find(localName); found != s.achievements.end()) platformName = found->second.c_str();
  log("showAchievements: <%s>\n", platformName);
  if (s.backEnd) s.backEnd->showAchievements(platformName);
}

// The name is returned even when there is no back end to call.
const char* callPlatformHook(const char* localName) {
  const char* platformName = findPlatformName(localName);
  Service& s = service();
  if (platformName && *platformName && s.backEnd) s.backEnd->platformHook(platformName);
  return platformName;
}

void setLogEnabled(bool enabled) { service().logEnabled = enabled; }
bool isLogEnabled() { return service().logEnabled; }

void log(const char* format, ...) {
  if (!service().logEnabled) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const std::string line = std::string("> [HISCORE] ") + text;
  ::platform::os::debuggerOutput(line.c_str());
}

// The service keeps ownership. The pointer goes stale when a start fails or a shutdown completes.
IHiScore* instance() { return service().backEnd.get(); }

size_t pendingRequests() { return service().requests.size(); }

// Set it before the first initialize call, because that step creates the back end.
void setBackEndFactory(BackEndFactory factory) { service().factory = std::move(factory); }

}  // namespace hiscore
