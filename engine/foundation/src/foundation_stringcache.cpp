#include "zu/foundation/stringcache.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/log.h"
#include "zu/foundation/thread.h"

zuStringCache::zuStringCache(Clock nowSeconds) : clock_(std::move(nowSeconds)) {
  zuThread::start(collector_, [this] { collectGarbage(); });
}

zuStringCache::~zuStringCache() {
  {
    std::lock_guard<std::mutex> wakeLock(wakeMutex_);
    running_ = false;
  }
  wake_.notify_all();
  if (collector_.joinable()) collector_.join();
  std::vector<zuInternedRecord*> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [hash, entry] : entries_) released.push_back(entry.string);
    entries_.clear();
  }
  for (zuInternedRecord* string : released) string->release();
  zuLogDebug("<zuStringCache> maxrecords = %d", maxrecords_);
}

int64_t zuStringCache::now() const { return clock_ ? clock_() : int64_t(std::time(nullptr)); }

zuInternedRecord* zuStringCache::find(uint32_t hash, int32_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(hash);
  if (it == entries_.end() || it->second.string->length != length) return nullptr;
  it->second.lastUse = now();
  it->second.string->grab();
  return it->second.string;
}

void zuStringCache::add(zuInternedRecord* record) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.count(record->hash)) return;
  record->grab();
  entries_.emplace(record->hash, Entry{record, now()});
  if (int32_t(entries_.size()) > maxrecords_) maxrecords_ = int32_t(entries_.size());
}

int32_t zuStringCache::entryCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return int32_t(entries_.size());
}

int32_t zuStringCache::maxRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxrecords_;
}

void zuStringCache::collectGarbage() {
  zuThreadContext* self = zuThread::current();
  zuThread::setName(self, "zuStringCache::collectGarbage");
  zuThread::setPriority(self, zuThread::PRIORITY_LOWEST);
  int64_t lastSweep = now();
  std::unique_lock<std::mutex> wakeLock(wakeMutex_);
  while (running_) {
    wake_.wait_for(wakeLock, std::chrono::milliseconds(100), [this] { return !running_; });
    if (!running_) break;
    if (now() - lastSweep >= kKeepSeconds) {
      wakeLock.unlock();
      sweep();
      lastSweep = now();
      wakeLock.lock();
    }
  }
}

void zuStringCache::sweep() {
  std::vector<zuInternedRecord*> expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t t = now();
    std::erase_if(entries_, [&](const auto& item) {
      if (t - item.second.lastUse < kKeepSeconds) return false;
      expired.push_back(item.second.string);
      return true;
    });
  }
  // A string nobody else holds is freed here.
  for (zuInternedRecord* string : expired) string->release();
}
