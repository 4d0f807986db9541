#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "zu/foundation/internedstring.h"
#include "zu/foundation/stringcache.h"

namespace {

// A cache on a clock the test moves by hand; the collector still wakes every 100 ms of real time.
class StringCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::thread::id test = std::this_thread::get_id();
    cache_ = new zuStringCache([this, test] {
      if (std::this_thread::get_id() != test) collectorReadClock_ = true;
      return now_.load();
    });
    ASSERT_EQ(zuStringCache::instance(), cache_);
    // The collector times its sweeps from its first reading; take it before the clock moves.
    for (int i = 0; i < 500 && !collectorReadClock_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(collectorReadClock_);
  }
  void TearDown() override {
    if (cache_) cache_->destroy();
  }
  // Waits (real time) until the collector has brought the cache to `count` entries. The collector
  // runs at the lowest priority, so on a busy machine its next wake can be seconds late.
  bool waitForEntries(int32_t count) {
    for (int i = 0; i < 3000; ++i) {
      if (cache_->entryCount() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::atomic<int64_t> now_{1000000};
  std::atomic<bool> collectorReadClock_{false};
  zuStringCache* cache_ = nullptr;
};

TEST_F(StringCacheTest, SameTextSharesOneRecord) {
  zuInternedString a("shared text");
  zuInternedString b("shared text");
  EXPECT_EQ(a.record(), b.record());
  EXPECT_EQ(a.referenceCount(), 3);  // two handles and the cache
  EXPECT_EQ(cache_->entryCount(), 1);
}

TEST_F(StringCacheTest, UnusedEntriesAreDroppedAfterFiveSeconds) {
  zuInternedString kept("kept");
  const zuInternedRecord* first = kept.record();
  { zuInternedString dropped("dropped"); }
  EXPECT_EQ(cache_->entryCount(), 2);
  now_ += 11;
  ASSERT_TRUE(waitForEntries(0));
  EXPECT_EQ(kept.referenceCount(), 1);  // only the handle is left
  zuInternedString again("kept");
  EXPECT_NE(again.record(), first);
  EXPECT_EQ(again.referenceCount(), 2);
}

TEST_F(StringCacheTest, ALookupKeepsTheEntryAlive) {
  zuInternedString old("old");
  zuInternedString recent("recent");
  now_ += 3;
  zuInternedString("recent");  // stamps its last use
  now_ += 3;                   // old is 6 seconds unused, recent 3
  ASSERT_TRUE(waitForEntries(1));
  EXPECT_EQ(recent.referenceCount(), 2);
  EXPECT_EQ(old.referenceCount(), 1);
}

TEST_F(StringCacheTest, SameCrcOtherLengthIsANewUncachedString) {
  const char collision[] = "node\x2b\x87\x1b\xe0";  // CRC-32 equal to that of "node"
  zuInternedString node("node");
  zuInternedString other = zuInternedString::create(collision, 8);
  ASSERT_EQ(other.hash(), node.hash());
  EXPECT_NE(other.record(), node.record());
  EXPECT_EQ(other.referenceCount(), 1);
  EXPECT_EQ(cache_->entryCount(), 1);
}

TEST_F(StringCacheTest, MaxRecordsKeepsTheHighestCount) {
  { zuInternedString a("a"), b("b"), c("c"); }
  EXPECT_EQ(cache_->maxRecords(), 3);
  now_ += 11;
  ASSERT_TRUE(waitForEntries(0));
  zuInternedString d("d");
  EXPECT_EQ(cache_->maxRecords(), 3);
  CapturedLog log;
  cache_->destroy();
  cache_ = nullptr;
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuStringCache> maxrecords = 3"), 1);
}

TEST_F(StringCacheTest, AfterShutdownStringsBypassTheCache) {
  zuInternedString before("text");
  cache_->destroy();
  cache_ = nullptr;
  EXPECT_EQ(zuStringCache::instance(), nullptr);
  EXPECT_EQ(before.referenceCount(), 1);
  zuInternedString a("text"), b("text");
  EXPECT_NE(a.record(), b.record());
}

TEST_F(StringCacheTest, ConcurrentCreationKeepsCountsRight) {
  std::vector<std::thread> threads;
  std::vector<std::vector<zuInternedString>> held(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        zuInternedString s(("name" + std::to_string(i % 50)).c_str());
        if (i % 100 == t) held[t].push_back(s);
      }
    });
  }
  for (auto& th : threads) th.join();
  held.clear();
  EXPECT_EQ(cache_->entryCount(), 50);
  for (int i = 0; i < 50; ++i) {
    zuInternedString s(("name" + std::to_string(i)).c_str());
    EXPECT_EQ(s.referenceCount(), 2) << i;  // this handle and the cache
  }
}

}  // namespace
