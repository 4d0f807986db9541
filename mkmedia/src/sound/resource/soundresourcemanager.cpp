/*
 * Keeps loaded sounds in a cache that a worker thread fills and empties on request. requestLoad()
 * and requestUnload() put a request in a ring and wake fileLoop(), which drains it through
 * handlePending(); load() then reads the data from a provider, and find() hands out shared
 * pointers to it. Ring, wake count, providers and cache have separate mutexes, and provider calls
 * run with none of them held.
 */
#include "mkmedia/src/sound/resource/soundresourcemanager.h"

#include <algorithm>
#include <cstdio>

#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundthread.h"
#include "mkmedia/soundmemoryallocator.h"

namespace mk::sound {

SoundResource::~SoundResource() { SoundMemoryAllocator::freeMem(data); }

bool readWholeSound(ISoundResourceProvider& provider, const SoundResourceId& id, uint8_t* buffer, int size) {
  int done = 0;
  while (done < size) {
    const int n = provider.readData(id, done, buffer + done, size - done);
    // A provider that gives nothing more must not keep the reader waiting.
    if (n <= 0) return false;
    // Clamped, so a provider that reports more than it was asked for cannot push done past size.
    done += std::min(n, size - done);
  }
  return true;
}

SoundResourceId nextGeneratedId() {
  static std::atomic<uint32_t> counter{0};
  char text[24];
  std::snprintf(text, sizeof text, "sndid_%08x", unsigned(++counter));
  return text;
}

SoundResourceManager::~SoundResourceManager() = default;

void SoundResourceManager::post(int kind, const SoundResourceId& name) {
  {
    std::lock_guard lock(ringMutex_);
    ++posted_;
    if (count_ < kRingSlots - 1) {
      ring_[tail_] = Request{kind, name};
      tail_ = uint16_t((tail_ + 1) % kRingSlots);
      ++count_;
    } else {
      ++handled_;  // dropped: nobody waits for it
    }
  }
  std::lock_guard lock(wakeMutex_);
  ++wakeCount_;
  wake_.notify_one();
}

void SoundResourceManager::requestLoad(const SoundResourceId& name) { post(1, name); }
void SoundResourceManager::requestUnload(const SoundResourceId& name) { post(2, name); }

bool SoundResourceManager::pop(Request* request) {
  std::lock_guard lock(ringMutex_);
  if (count_ == 0) return false;
  *request = std::move(ring_[head_]);
  ring_[head_] = Request{};
  head_ = uint16_t((head_ + 1) % kRingSlots);
  --count_;
  return true;
}

std::shared_ptr<SoundResource> SoundResourceManager::find(const SoundResourceId& name) {
  std::lock_guard lock(cacheMutex_);
  for (const auto& r : cache_) {
    if (r->name == name) return r;
  }
  return nullptr;
}

void SoundResourceManager::addProvider(std::shared_ptr<ISoundResourceProvider> provider) {
  std::lock_guard lock(providerMutex_);
  providers_.push_back(std::move(provider));
}

void SoundResourceManager::removeProvider(const std::shared_ptr<ISoundResourceProvider>& provider) {
  std::lock_guard lock(providerMutex_);
  if (!provider) {
    if (!providers_.empty()) providers_.pop_back();
    return;
  }
  const auto it = std::find(providers_.begin(), providers_.end(), provider);
  if (it != providers_.end()) providers_.erase(it);
}

size_t SoundResourceManager::providerCount() {
  std::lock_guard lock(providerMutex_);
  return providers_.size();
}

void SoundResourceManager::load(const SoundResourceId& name) {
  if (std::shared_ptr<SoundResource> cached = find(name)) {
    std::lock_guard lock(cacheMutex_);
    // A second entry for the same resource acts as a use count: after two loads, one unload()
    // still leaves the sound to be found, and a second removes it.
    cache_.push_back(cached);
    return;
  }
  std::vector<std::shared_ptr<ISoundResourceProvider>> providers;
  {
    std::lock_guard lock(providerMutex_);
    // Copied so that slow reads do not hold the mutex; the shared pointers keep a provider alive
    // if it is removed meanwhile.
    providers = providers_;
  }
  // The provider added last is asked first. The first to report a size decides: if its read then
  // fails, older ones are not tried and nothing is cached.
  for (auto it = providers.rbegin(); it != providers.rend(); ++it) {
    const int size = (*it)->getSize(name);
    if (size < 1) continue;
    auto resource = std::make_shared<SoundResource>();
    resource->name = name;
    resource->data = static_cast<uint8_t*>(SoundMemoryAllocator::allocMem(size, __FILE_NAME__, __LINE__));
    if (!resource->data) return;
    resource->size = size;
    if (!readWholeSound(**it, name, resource->data, size)) return;
    std::lock_guard lock(cacheMutex_);
    cache_.push_back(std::move(resource));
    return;
  }
}

void SoundResourceManager::unload(const SoundResourceId& name) {
  std::lock_guard lock(cacheMutex_);
  const auto it = std::find_if(cache_.begin(), cache_.end(), [&](const auto& r) { return r->name == name; });
  // Drops one entry; the data is freed with the last shared pointer, so a holder from find() can
  // go on using it.
  if (it != cache_.end()) cache_.erase(it);
}

void SoundResourceManager::handlePending() {
  Request request;
  while (pop(&request)) {
    if (request.kind == 1) {
      load(request.name);
    } else {
      unload(request.name);
    }
    // Counted after the work, so a request does not show as handled while it is still loading.
    ++handled_;
  }
}

void SoundResourceManager::fileLoop() {
  setThreadName("mkmedia_file");
  while (!stop_) {
    {
      std::unique_lock lock(wakeMutex_);
      // wakeCount_ remembers wakes that came while the thread was busy. One round may drain
      // several requests, so a later round can find the ring empty.
      wake_.wait(lock, [this] { return wakeCount_ > 0; });
      --wakeCount_;
    }
    if (stop_) break;
    handlePending();
  }
  alive_ = 0;
  noteThreadEnd();
}

void SoundResourceManager::stop() {
  // Set before the count is raised, so the thread woken by it sees the flag and leaves without
  // draining the ring.
  stop_ = 1;
  std::lock_guard lock(wakeMutex_);
  ++wakeCount_;
  wake_.notify_one();
}

}  // namespace mk::sound
