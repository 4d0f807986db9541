#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mkmedia/soundresource.h"

namespace mk::sound {

// A cached sound: the whole file in memory, freed when the last holder lets go.
struct SoundResource {
  SoundResourceId name;
  uint8_t* data = nullptr;
  int size = 0;
  ~SoundResource();
};

// Reads a provider's whole sound into buffer (size bytes, offsets advancing); false on a negative
// or empty read.
bool readWholeSound(ISoundResourceProvider& provider, const SoundResourceId& id, uint8_t* buffer, int size);

// The id of the next provider object: "sndid_%08x" of a process-wide counter (1 first).
SoundResourceId nextGeneratedId();

// Loads named sounds on the file thread from the providers (last added first) into a cache, in
// request order; objects and the host look names up.
class SoundResourceManager {
public:
  static constexpr int kRingSlots = 1024;

  SoundResourceManager() = default;
  ~SoundResourceManager();

  void requestLoad(const SoundResourceId& name);
  void requestUnload(const SoundResourceId& name);
  std::shared_ptr<SoundResource> find(const SoundResourceId& name);

  void addProvider(std::shared_ptr<ISoundResourceProvider> provider);
  // An empty pointer removes the last provider.
  void removeProvider(const std::shared_ptr<ISoundResourceProvider>& provider);
  size_t providerCount();

  // Requests posted and requests handled so far (a dropped request counts as handled).
  uint64_t postedCount() const { return posted_.load(); }
  uint64_t handledCount() const { return handled_.load(); }

  // The file thread's body: waits for requests until stop().
  void fileLoop();
  // Handles every waiting request on the calling thread (manual mode).
  void handlePending();
  // Stop flag, then a wake; the file thread clears alive() when it leaves.
  void stop();
  bool alive() const { return alive_.load(); }
  void markStarted() { alive_ = 1; }

private:
  struct Request {
    int kind = 0;  // 1 load, 2 unload
    SoundResourceId name;
  };
  void post(int kind, const SoundResourceId& name);
  bool pop(Request* request);
  void load(const SoundResourceId& name);
  void unload(const SoundResourceId& name);

  std::mutex ringMutex_;
  Request ring_[kRingSlots];
  uint16_t head_ = 0, tail_ = 0, count_ = 0;
  std::mutex cacheMutex_;
  std::vector<std::shared_ptr<SoundResource>> cache_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  int wakeCount_ = 0;
  std::atomic<int> stop_{0};
  std::atomic<int> alive_{0};
  std::mutex providerMutex_;
  std::vector<std::shared_ptr<ISoundResourceProvider>> providers_;
  std::atomic<uint64_t> posted_{0};
  std::atomic<uint64_t> handled_{0};
};

}  // namespace mk::sound
