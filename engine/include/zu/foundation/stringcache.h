#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "zu/foundation/singleton.h"

struct zuInternedRecord;

// Keeps recently made interned strings alive for a few seconds, so that texts built again and again
// share one record. The runtime creates it at start-up and destroys it at shutdown; while it exists
// every interned string is made through it. A collector thread drops entries unused for 5 seconds.
//
// A text is recognised by its CRC-32 and length alone: two different texts with the same CRC-32 and
// length share one record while it is cached.
class zuStringCache : public zuSingleton<zuStringCache> {
public:
  // Seconds since 1970; tests pass their own clock.
  using Clock = std::function<int64_t()>;

  static constexpr int64_t kKeepSeconds = 5;

  explicit zuStringCache(Clock nowSeconds = {});
  ~zuStringCache();

  // The cached record of this hash and length with one reference added for the caller (taken under
  // the cache's lock, so a sweep cannot free it in between), and its last use stamped; null when the
  // cache has none.
  zuInternedRecord* find(uint32_t hash, int32_t length);
  // Caches the record (adding the cache's own reference) unless an entry of its hash exists.
  void add(zuInternedRecord* record);

  // Entries held now, and the most ever held.
  int32_t entryCount();
  int32_t maxRecords();

private:
  struct Entry {
    zuInternedRecord* string;
    int64_t lastUse;
  };

  void collectGarbage();
  void sweep();
  int64_t now() const;

  std::unordered_map<uint32_t, Entry> entries_;
  std::thread collector_;
  std::atomic<bool> running_{true};  // until destruction
  std::mutex mutex_;
  int32_t maxrecords_ = 0;
  Clock clock_;
  // Wakes the collector early at destruction.
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};
