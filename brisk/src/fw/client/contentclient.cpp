#include "brisk/fw/client/contentclient.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/client/purchaseapplication.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "platform/os/thread.h"

namespace brisk::fw::client {

void ClientSemaphore::signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  ready_.notify_one();
}

void ClientSemaphore::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return count_ != 0; });
  --count_;
}

ContentClient& ContentClient::instance() {
  static ContentClient client;
  return client;
}

ClientConnection& processClientConnection() { return ContentClient::instance().connection(); }

ContentClient::~ContentClient() { stop(); }

void ContentClient::start(purchase::IPurchaseApplication* application) {
  if (started()) return;
  uint8_t random[8] = {};
  uint32_t value = 0;
  if (platform::os::randomBytes(random, sizeof random)) std::memcpy(&value, random, sizeof value);
  connection_.setRandomValue(value);
  connection_.forgetServer();
  connection_.setApplication(application);
  connection_.clearHeaders();
  clearResult();

  VersionFiles files(application);
  clientMakeParentFolders(files.versionFilePath().c_str(), purchase::fileModeOf(application));
  std::string accountPath;
  if (connection_.accountFilePath(accountPath) == 0)
    clientMakeParentFolders(accountPath.c_str(), purchase::fileModeOf(application));

  if (!semaphore_) semaphore_ = std::make_unique<ClientSemaphore>();
  workerFinished_.store(false, std::memory_order_release);
  worker_ = std::thread([this] {
    platform::os::setCurrentThreadName("ContentClient");
    runWorker();
  });

  connection_.readBasePort();
  files.start(versions_);
  removeLeftoverFolders();
  connection_.setInitialised(true);
}

void ContentClient::removeLeftoverFolders() {
  purchase::IPurchaseApplication* application = connection_.application();
  if (application == nullptr) return;
  char work[1024];
  application->getWorkDirectory(work, sizeof work);
  common::FileArchiver archiver([this](const char* line) { connection_.log("%s", line); }, archiverLogging_);
  // Whatever an interrupted patch left behind; a folder that is not there only logs.
  for (const char* leftover : {"%s/patch_tmp2", "%s/patch_tmp"}) {
    char path[1100];
    std::snprintf(path, sizeof path, leftover, work);
    archiver.removeDirectory(path);
  }
}

void ContentClient::stop() {
  if (!started()) return;
  connection_.setInitialised(false);
  // Operation 0 finds the client stopped and ends the worker.
  while (!workerFinished()) {
    postOperation(kExchangeOperation);
    platform::os::sleepNanoseconds(10'000'000);
  }
  connection_.closeSocket();
  if (worker_.joinable()) worker_.join();
  semaphore_.reset();
  readIndex_.store(0, std::memory_order_release);
  writeIndex_.store(0, std::memory_order_release);
  count_.store(0, std::memory_order_release);
  currentCommand = -1;
  callState = kIdle;
  owner = 0;
}

void ContentClient::postOperation(uint32_t code) {
  const uint16_t write = writeIndex_.load(std::memory_order_acquire);
  const uint16_t next = uint16_t((write + 1) % kRingSlots);
  if (next != readIndex_.load(std::memory_order_acquire)) {
    ring_[write] = code;
    count_.fetch_add(1, std::memory_order_acq_rel);
    writeIndex_.store(next, std::memory_order_release);
  }
  if (semaphore_) semaphore_->signal();
}

void ContentClient::endCall() {
  currentCommand = -1;
  callState = kIdle;
  owner = 0;
  if (connection_.tcpMode()) connection_.closeSocket();
}

int64_t ContentClient::takeOperation() {
  const uint16_t read = readIndex_.load(std::memory_order_acquire);
  if (read == writeIndex_.load(std::memory_order_acquire)) return -1;
  const uint32_t code = ring_[read];
  count_.fetch_sub(1, std::memory_order_acq_rel);
  readIndex_.store(uint16_t((read + 1) % kRingSlots), std::memory_order_release);
  return code;
}

int ContentClient::runOperation() {
  semaphore_->wait();
  // A wake-up that finds the ring empty goes back to waiting; unknown codes are passed over.
  if (takeOperation() != kExchangeOperation) return 0;
  const int outcome = connection_.exchangeRequest(expectedReply);
  result_.store(outcome, std::memory_order_release);
  return outcome == kErrorNotInitialised && !started() ? -1 : 0;
}

void ContentClient::runWorker() {
  workerFinished_.store(false, std::memory_order_release);
  while (runOperation() >= 0) {
  }
  workerFinished_.store(true, std::memory_order_release);
}

void startClient(purchase::IPurchaseApplication* application) { ContentClient::instance().start(application); }

void stopClient() { ContentClient::instance().stop(); }

}  // namespace brisk::fw::client
