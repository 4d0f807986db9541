#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/client/clientversions.h"

namespace purchase {
class IPurchaseApplication;
}

namespace brisk::fw::client {

// The worker's wake-up: a counter under a mutex.
class ClientSemaphore {
 public:
  void signal();
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  uint32_t count_ = 0;
};

// The server content client: one per process. The frame thread starts it, posts operations and polls
// their results; one worker thread does the network work, taking operation codes from a ring.
class ContentClient {
 public:
  static constexpr int kRingSlots = 16;
  // The one operation: exchange the prepared request with the server.
  static constexpr uint32_t kExchangeOperation = 0;

  // Call states of the entry points.
  static constexpr int kIdle = 0;
  static constexpr int kRunning = 1;
  static constexpr int kDone = 2;

  static ContentClient& instance();
  ContentClient() = default;
  ~ContentClient();
  ContentClient(const ContentClient&) = delete;
  ContentClient& operator=(const ContentClient&) = delete;

  // Start-up: the random value, the application, the folders, the worker, the base port, the version
  // files and the leftover patch folders. Does nothing when already started.
  void start(purchase::IPurchaseApplication* application);
  // Shutdown: stops the worker (returning only after it left), closes the socket.
  void stop();
  bool started() const { return connection_.initialised(); }

  // Queues an operation code and wakes the worker; a code posted to a full ring (15 codes) is
  // dropped.
  void postOperation(uint32_t code);
  // The request is over: no current command, the call idle; in TCP mode the connection is closed.
  void endCall();
  // The next code in the ring, taken out; -1 when it is empty.
  int64_t takeOperation();
  // The codes in the ring.
  int queuedOperations() const { return count_.load(std::memory_order_acquire); }
  bool workerFinished() const { return workerFinished_.load(std::memory_order_acquire); }

  // The request fields the entry points share (frame thread) with the worker (result).
  int32_t currentCommand = -1;
  int callState = kIdle;
  int owner = 0;  // which entry point posted the running request
  uint32_t expectedReply = 0;
  int32_t result() const { return result_.load(std::memory_order_acquire); }
  void clearResult() { result_.store(0, std::memory_order_release); }

  ClientConnection& connection() { return connection_; }
  ClientVersions& versions() { return versions_; }
  VersionFiles versionFiles() { return VersionFiles(connection_.application()); }
  // The archiver's log switch (the main frame's debug log setting).
  void setArchiverLogging(bool on) { archiverLogging_ = on; }

  // The worker's loop, and one operation (a negative value ends the loop).
  void runWorker();
  int runOperation();

 private:
  void removeLeftoverFolders();

  ClientConnection connection_;
  ClientVersions versions_;
  bool archiverLogging_ = false;

  uint32_t ring_[kRingSlots] = {};
  std::atomic<uint16_t> readIndex_{0};
  std::atomic<uint16_t> writeIndex_{0};
  std::atomic<uint16_t> count_{0};
  std::unique_ptr<ClientSemaphore> semaphore_;
  std::thread worker_;
  std::atomic<bool> workerFinished_{true};
  std::atomic<int32_t> result_{0};
};

}  // namespace brisk::fw::client
