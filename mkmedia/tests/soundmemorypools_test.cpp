/*
 * Exercises the two-pool allocator directly: requests under 1024 bytes go to the small pool,
 * larger ones to the large pool, and those without a matching pool to the heap. The fixture owns
 * both memory blocks, but the pools exist only once a test calls create, so requests made before
 * that are heap blocks. ownerOf tells where a block lives and usedBytes must fall back to 0 once a
 * pool's blocks are freed. Later tests cover resizing, double frees, the text report, setting up
 * and releasing pools that are in use, and concurrent use.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/util/soundmemorypools.h"

namespace {

using mk::sound::SoundMemoryPools;
using Owner = SoundMemoryPools::Owner;

constexpr int kPoolSize = 64 * 1024;

class SoundMemoryPoolsTest : public ::testing::Test {
protected:
  // pools_ is declared after the two vectors because it takes small_'s address here; that order
  // also destroys it before the memory it manages.
  SoundMemoryPoolsTest() : small_(kPoolSize), large_(kPoolSize), pools_(small_.data(), kPoolSize) {}

  bool inLargeBlock(const void* p) const {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= large_.data() && b < large_.data() + large_.size();
  }

  std::string info(int size = 128) {
    // The extra byte and the '#' filling make a report without its terminator show up as stray '#'
    // characters in the result.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
    pools_.info(buffer.data(), size);
    return buffer.data();
  }

  std::vector<unsigned char> small_;
  std::vector<unsigned char> large_;
  SoundMemoryPools pools_;
};

// withPools false skips create, so the request must fall through to the heap whatever its size.
struct RouteCase {
  int size;
  bool withPools;
  Owner expected;
};

class SoundMemoryRouting : public SoundMemoryPoolsTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(SoundMemoryRouting, SendsARequestToItsPool) {
  const RouteCase c = GetParam();
  if (c.withPools) pools_.create(large_.data(), kPoolSize);
  void* p = pools_.allocate(c.size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(pools_.ownerOf(p), c.expected);
  // Confirms the owner by address too: only a large-pool block may lie in the host's memory.
  EXPECT_EQ(inLargeBlock(p), c.expected == Owner::Large);
  std::memset(p, 0x11, static_cast<std::size_t>(c.size));
  pools_.free(p);
  EXPECT_EQ(pools_.usedBytes(Owner::Small), 0);
  EXPECT_EQ(pools_.usedBytes(Owner::Large), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SoundMemoryRouting,
                         ::testing::Values(RouteCase{1, true, Owner::Small}, RouteCase{1023, true, Owner::Small},
                                           RouteCase{1024, true, Owner::Large}, RouteCase{40000, true, Owner::Large},
                                           RouteCase{1023, false, Owner::Heap}, RouteCase{1024, false, Owner::Heap}));

TEST_F(SoundMemoryPoolsTest, WithoutALargeBlockOnlyTheSmallPoolExists) {
  pools_.create(nullptr, kPoolSize);
  EXPECT_TRUE(pools_.hasPool(Owner::Small));
  EXPECT_FALSE(pools_.hasPool(Owner::Large));
  // With no large pool at all a big request goes to the heap, whereas a large pool that exists but
  // is full answers null.
  void* p = pools_.allocate(4096);
  EXPECT_EQ(pools_.ownerOf(p), Owner::Heap);
  pools_.free(p);
}

struct CallocCase {
  int count;
  int size;
  Owner expected;
};

class SoundMemoryCalloc : public SoundMemoryPoolsTest, public ::testing::WithParamInterface<CallocCase> {};

TEST_P(SoundMemoryCalloc, RoutesByTheProductAndZeroes) {
  const CallocCase c = GetParam();
  pools_.create(large_.data(), kPoolSize);
  // Dirty the pools first so the zeroes are the allocator's doing.
  for (int size : {1000, 4000}) {
    void* dirty = pools_.allocate(size);
    std::memset(dirty, 0xCD, static_cast<std::size_t>(size));
    pools_.free(dirty);
  }
  auto* p = static_cast<unsigned char*>(pools_.allocateZeroed(c.count, c.size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pools_.ownerOf(p), c.expected);
  const std::size_t total = static_cast<std::size_t>(c.count) * static_cast<std::size_t>(c.size);
  EXPECT_TRUE(std::all_of(p, p + total, [](unsigned char b) { return b == 0; }));
  pools_.free(p);
}

// The product decides the pool, not either factor: 31 * 33 = 1023 stays small and 32 * 32 = 1024
// goes large.
INSTANTIATE_TEST_SUITE_P(Products, SoundMemoryCalloc,
                         ::testing::Values(CallocCase{1, 1023, Owner::Small}, CallocCase{31, 33, Owner::Small},
                                           CallocCase{32, 32, Owner::Large}, CallocCase{1, 3000, Owner::Large}));

TEST_F(SoundMemoryPoolsTest, RefusesNegativeAndOverflowingSizes) {
  pools_.create(large_.data(), kPoolSize);
  EXPECT_EQ(pools_.allocate(-1), nullptr);
  // INT_MAX * 2 does not fit an int; a wrapped product would yield a block far smaller than the
  // caller expects.
  EXPECT_EQ(pools_.allocateZeroed(INT_MAX, 2), nullptr);
  EXPECT_EQ(pools_.allocateZeroed(-3, 8), nullptr);
  void* p = pools_.allocate(100);
  // A refused resize leaves the old block allocated, so p still has to be freed by the caller.
  EXPECT_EQ(pools_.reallocate(p, -5), nullptr);
  pools_.free(p);
  EXPECT_EQ(pools_.usedBytes(Owner::Small), 0);
}

// The pools are the host's memory bound: a full pool does not spill to the heap.
TEST_F(SoundMemoryPoolsTest, AFullPoolAnswersNull) {
  pools_.create(large_.data(), kPoolSize);
  std::vector<void*> blocks;
  while (void* p = pools_.allocate(4000)) {
    ASSERT_EQ(pools_.ownerOf(p), Owner::Large);
    blocks.push_back(p);
  }
  // 65536 / 4000 allows 16 blocks at most; asking for 14 leaves room for the pool's own overhead.
  EXPECT_GE(blocks.size(), 14u);
  pools_.free(blocks.back());
  blocks.pop_back();
  // Freeing one block must make its space usable again at once.
  void* again = pools_.allocate(4000);
  EXPECT_EQ(pools_.ownerOf(again), Owner::Large);
  blocks.push_back(again);
  for (void* p : blocks) pools_.free(p);
  EXPECT_EQ(pools_.usedBytes(Owner::Large), 0);
}

TEST_F(SoundMemoryPoolsTest, ReallocateStaysInThePoolThatHoldsTheBlock) {
  pools_.create(large_.data(), kPoolSize);
  auto* p = static_cast<unsigned char*>(pools_.allocate(200));
  for (int i = 0; i < 200; ++i) p[i] = static_cast<unsigned char>(i);
  // A fresh request for 5000 bytes would go to the large pool, but a resize follows the block's
  // owner and not the new size.
  auto* q = static_cast<unsigned char*>(pools_.reallocate(p, 5000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(pools_.ownerOf(q), Owner::Small);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(q[i], i);
  pools_.free(q);
  EXPECT_EQ(pools_.usedBytes(Owner::Small), 0);
}

TEST_F(SoundMemoryPoolsTest, HeapBlocksResizeAndFreeOnTheHeap) {
  auto* p = static_cast<unsigned char*>(pools_.allocate(100));
  std::memset(p, 0x7E, 100);
  pools_.create(large_.data(), kPoolSize);  // pools set up while a heap block lives
  // The block was taken before the pools existed, so it must be resized and freed as heap memory
  // even though the large pool could now hold 20000 bytes.
  auto* q = static_cast<unsigned char*>(pools_.reallocate(p, 20000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(pools_.ownerOf(q), Owner::Heap);
  EXPECT_TRUE(std::all_of(q, q + 100, [](unsigned char b) { return b == 0x7E; }));
  pools_.free(q);
  // Resizing null allocates, but from the heap: no pool owns a null block. A plain allocate(64)
  // would use the small pool at this point.
  void* fresh = pools_.reallocate(nullptr, 64);
  EXPECT_EQ(pools_.ownerOf(fresh), Owner::Heap);
  pools_.free(fresh);
  pools_.free(nullptr);
}

TEST_F(SoundMemoryPoolsTest, APoolBlockFreedTwiceIsRefused) {
  pools_.create(large_.data(), kPoolSize);
  void* a = pools_.allocate(2000);
  void* b = pools_.allocate(2000);
  pools_.free(a);
  const int used = pools_.usedBytes(Owner::Large);
  // The second free must not lower the count again. b is still held, so a double subtraction would
  // show.
  pools_.free(a);
  EXPECT_EQ(pools_.usedBytes(Owner::Large), used);
  pools_.free(b);
  EXPECT_EQ(pools_.usedBytes(Owner::Large), 0);
}

TEST_F(SoundMemoryPoolsTest, ReportIsEmptyUntilEnabledAndWhileThereIsNoLargePool) {
  pools_.create(large_.data(), kPoolSize);
  EXPECT_EQ(info(), "");
  pools_.enableReport();
  // The first empty report came from reporting being off. Now it is on, but the pools are set up
  // again without a large block, and that alone keeps the report empty.
  pools_.release();
  pools_.create(nullptr, 0);
  EXPECT_EQ(info(), "");
}

TEST_F(SoundMemoryPoolsTest, ReportGivesUsedAndSizeInKiBPerPool) {
  pools_.create(large_.data(), kPoolSize);
  pools_.enableReport();
  EXPECT_EQ(info(), "SOUNDMEM:L000000/000064(0.0%) S000000/000064(0.0%)");
  void* large = pools_.allocate(10 * 1024);
  std::vector<void*> small;
  for (int i = 0; i < 8; ++i) small.push_back(pools_.allocate(1000));
  // 10 of 64 KiB is 15.625%, printed as 15.6%. The eight small blocks total 8000 bytes, about 7.8
  // KiB, but show as 8 KiB and 12.5%, which is 8 / 64.
  EXPECT_EQ(info(), "SOUNDMEM:L000010/000064(15.6%) S000008/000064(12.5%)");
  // A size of 10 leaves room for nine characters and the terminator.
  EXPECT_EQ(info(10), "SOUNDMEM:");
  pools_.free(large);
  for (void* p : small) pools_.free(p);
  EXPECT_EQ(info(), "SOUNDMEM:L000000/000064(0.0%) S000000/000064(0.0%)");
}

TEST_F(SoundMemoryPoolsTest, ReportIntoNoRoomWritesNothing) {
  pools_.create(large_.data(), kPoolSize);
  pools_.enableReport();
  char buffer[4] = {'x', 'y', 'z', '\0'};
  pools_.info(buffer, 0);
  pools_.info(nullptr, 64);
  EXPECT_STREQ(buffer, "xyz");
}

// Setting up a pool again while it holds blocks would hand those blocks out a second time.
TEST_F(SoundMemoryPoolsTest, CreateKeepsPoolsThatHoldBlocks) {
  pools_.create(large_.data(), kPoolSize);
  auto* small = static_cast<unsigned char*>(pools_.allocate(500));
  auto* large = static_cast<unsigned char*>(pools_.allocate(5000));
  std::memset(small, 0x21, 500);
  std::memset(large, 0x22, 5000);

  std::vector<unsigned char> otherLarge(kPoolSize);
  // Both pools hold blocks, so this call changes nothing and the new memory is ignored. large2
  // below still comes from the first block, and the fill patterns show that no old block was
  // handed out again.
  pools_.create(otherLarge.data(), kPoolSize);
  void* small2 = pools_.allocate(500);
  void* large2 = pools_.allocate(5000);
  EXPECT_EQ(pools_.ownerOf(small2), Owner::Small);
  EXPECT_TRUE(inLargeBlock(large2));
  EXPECT_TRUE(std::all_of(small, small + 500, [](unsigned char b) { return b == 0x21; }));
  EXPECT_TRUE(std::all_of(large, large + 5000, [](unsigned char b) { return b == 0x22; }));
  for (void* p : {static_cast<void*>(small), static_cast<void*>(large), small2, large2}) pools_.free(p);

  // Empty now: the next create takes the new block.
  pools_.create(otherLarge.data(), kPoolSize);
  void* moved = pools_.allocate(5000);
  EXPECT_FALSE(inLargeBlock(moved));
  EXPECT_EQ(pools_.ownerOf(moved), Owner::Large);
  pools_.free(moved);
}

// After release the host may free its block: nothing routes into it any more.
TEST_F(SoundMemoryPoolsTest, ReleaseDropsEmptyPoolsAndKeepsBusyOnes) {
  pools_.create(large_.data(), kPoolSize);
  // 10 bytes land in the small pool, so release finds that pool in use and the large one empty,
  // and the two are treated differently.
  void* busy = pools_.allocate(10);
  pools_.release();
  EXPECT_FALSE(pools_.hasPool(Owner::Large));
  EXPECT_TRUE(pools_.hasPool(Owner::Small));
  void* heap = pools_.allocate(2000);
  EXPECT_EQ(pools_.ownerOf(heap), Owner::Heap);
  pools_.free(heap);

  pools_.free(busy);
  // With its last block freed the small pool can go as well, and even small requests then reach
  // the heap.
  pools_.release();
  EXPECT_FALSE(pools_.hasPool(Owner::Small));
  void* p = pools_.allocate(10);
  EXPECT_EQ(pools_.ownerOf(p), Owner::Heap);
  pools_.free(p);
}

TEST_F(SoundMemoryPoolsTest, ThreadsShareThePoolsSafely) {
  std::vector<unsigned char> bigLarge(1 << 20);
  pools_.create(bigLarge.data(), static_cast<int>(bigLarge.size()));
  // A worker fills its blocks with its own seed byte and checks them before freeing, so a block
  // given to two threads at once shows the other's byte. Failures go out through the flag and are
  // asserted after the join.
  auto worker = [this](unsigned seed, bool* ok) {
    std::mt19937 rng(seed);
    std::vector<std::pair<unsigned char*, int>> mine;
    for (int step = 0; step < 3000; ++step) {
      // Below 20 held blocks about two steps in three allocate; at 20 a step always frees. Sizes
      // run from 1 to 3000, so both pools are used.
      if (mine.size() < 20 && rng() % 3 != 0) {
        const int size = static_cast<int>(rng() % 3000) + 1;
        auto* p = static_cast<unsigned char*>(pools_.allocate(size));
        // Null only means a full pool: 80 blocks of up to 1023 bytes can exceed the 64 KiB small
        // pool.
        if (p == nullptr) continue;
        std::memset(p, static_cast<int>(seed), static_cast<std::size_t>(size));
        mine.emplace_back(p, size);
      } else if (!mine.empty()) {
        auto [p, size] = mine.back();
        mine.pop_back();
        if (!std::all_of(p, p + size, [&](unsigned char b) { return b == static_cast<unsigned char>(seed); }))
          *ok = false;
        pools_.free(p);
      }
    }
    // Returns what is still held, without which the usage counts at the end could not be 0.
    for (auto [p, size] : mine) pools_.free(p);
  };
  bool ok[4] = {true, true, true, true};
  std::vector<std::thread> threads;
  // Seeds 0x41 to 0x44 give the threads distinct fill bytes, and each thread writes only its own
  // flag, so the flags need no lock.
  for (unsigned i = 0; i < 4; ++i) threads.emplace_back(worker, 0x41 + i, &ok[i]);
  for (std::thread& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
  EXPECT_EQ(pools_.usedBytes(Owner::Small), 0);
  EXPECT_EQ(pools_.usedBytes(Owner::Large), 0);
}

}  // namespace
