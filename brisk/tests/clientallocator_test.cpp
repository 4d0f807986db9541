#include "brisk/fw/client/clientallocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace brisk::fw::client {
namespace {

constexpr size_t kArena = 64 * 1024;
constexpr int32_t kInitialFree = int32_t(kArena - ClientAllocator::kArenaOverhead);

class ClientAllocatorTest : public ::testing::Test {
protected:
  void SetUp() override { pool_ = ClientAllocator::createPool(arena_.get(), kArena); }
  int32_t sizeOf(void* payload) { return ClientAllocator::headerOf(payload)->size; }

  struct alignas(16) Arena {
    unsigned char bytes[kArena];
  };
  std::unique_ptr<Arena> arena_ = std::make_unique<Arena>();
  ClientPool* pool_ = nullptr;
};

TEST_F(ClientAllocatorTest, FreshPoolHoldsOneBlockOfTheArenaLessItsOverhead) {
  EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 1);
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), kInitialFree);
  EXPECT_EQ(1048416, int64_t(ClientAllocator::kClientArenaSize - ClientAllocator::kArenaOverhead));
}

TEST_F(ClientAllocatorTest, SizesRoundToGranulesAndBadSizesGiveNull) {
  const struct {
    int64_t request;
    int32_t size;  // 0: null
  } rows[] = {
      {1, 24}, {24, 24}, {25, 48}, {100, 120}, {0, 0}, {-1, 0},
      {int64_t(kArena), 0},               // larger than the pool
      {int64_t(INT32_MAX), 0},            // rounding would overflow the size field
      {int64_t(SIZE_MAX / 2), 0},         // an unsigned size from a caller, seen as huge
      {-int64_t(SIZE_MAX / 2), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.request);
    void* p = ClientAllocator::allocate(pool_, row.request);
    if (row.size == 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(sizeOf(p), row.size);
    ClientAllocator::free(pool_, p);
  }
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), kInitialFree);
}

TEST_F(ClientAllocatorTest, SmallRemainderIsHandedOutWhole) {
  // Leave one free block of 120 bytes: 96 takes it whole (24 would remain, under 48); once it is
  // back, 48 splits it (72 would remain).
  void* a = ClientAllocator::allocate(pool_, kInitialFree - 24 - 120);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), 120);
  void* b = ClientAllocator::allocate(pool_, 96);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sizeOf(b), 120);
  EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 0);
  EXPECT_EQ(ClientAllocator::allocate(pool_, 1), nullptr);
  ClientAllocator::free(pool_, b);
  void* c = ClientAllocator::allocate(pool_, 48);
  EXPECT_EQ(sizeOf(c), 48);
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), 48);
}

TEST_F(ClientAllocatorTest, ReleasingAdjacentBlocksInAnyOrderMergesThem) {
  std::array<int, 3> order = {0, 1, 2};
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    pool_ = ClientAllocator::createPool(arena_.get(), kArena);
    void* blocks[3];
    for (void*& b : blocks) b = ClientAllocator::allocate(pool_, 100);
    void* tail = ClientAllocator::allocate(pool_, 100);  // keeps the rest apart
    for (int i : order) ClientAllocator::free(pool_, blocks[i]);
    EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 2);
    EXPECT_EQ(ClientAllocator::headerOf(blocks[0])->size, 3 * 120 + 2 * 24);
    ClientAllocator::free(pool_, tail);
    EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 1);
    EXPECT_EQ(ClientAllocator::freeBytes(pool_), kInitialFree);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ClientAllocatorTest, RandomSequenceReleasedFullyGivesTheInitialBlock) {
  std::mt19937 random(7);
  std::vector<void*> live;
  for (int step = 0; step < 4000; ++step) {
    if (live.empty() || random() % 3 != 0) {
      if (void* p = ClientAllocator::allocate(pool_, 1 + random() % 700)) live.push_back(p);
    } else {
      const size_t i = random() % live.size();
      ClientAllocator::free(pool_, live[i]);
      live.erase(live.begin() + long(i));
    }
  }
  std::shuffle(live.begin(), live.end(), random);
  for (void* p : live) ClientAllocator::free(pool_, p);
  EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 1);
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), kInitialFree);
}

TEST_F(ClientAllocatorTest, Resize) {
  std::lock_guard<std::mutex> lock(pool_->mutex);
  // Null allocates; a smaller size keeps the block.
  auto* p = static_cast<unsigned char*>(ClientAllocator::reallocate(pool_, nullptr, 100));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 100);
  EXPECT_EQ(ClientAllocator::reallocate(pool_, p, 10), p);
  EXPECT_EQ(sizeOf(p), 120);
  // Growth in place from the free block right after it: by the missing bytes and one header.
  EXPECT_EQ(ClientAllocator::reallocate(pool_, p, 200), p);
  EXPECT_EQ(sizeOf(p), 120 + 96 + 24);
  // Growth that must move copies the payload and releases the old block.
  void* blocker = ClientAllocator::allocateTracked(pool_, 24);
  auto* q = static_cast<unsigned char*>(ClientAllocator::reallocate(pool_, p, 1000));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_TRUE(std::all_of(q, q + 100, [](unsigned char c) { return c == 0x5A; }));
  // A failed resize leaves the block as it was.
  EXPECT_EQ(ClientAllocator::reallocate(pool_, q, kArena), nullptr);
  EXPECT_EQ(q[0], 0x5A);
  EXPECT_GE(sizeOf(q), 1000);
  // Size 0 releases.
  EXPECT_EQ(ClientAllocator::reallocate(pool_, q, 0), nullptr);
  ClientAllocator::insertFreeBlock(pool_, ClientAllocator::headerOf(blocker));
  EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 1);
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), kInitialFree);
}

TEST_F(ClientAllocatorTest, LowWaterMarkNeverRises) {
  std::lock_guard<std::mutex> lock(pool_->mutex);
  void* a = ClientAllocator::allocateTracked(pool_, 1000);
  const int64_t afterFirst = pool_->lowWaterMark;
  EXPECT_EQ(afterFirst, ClientAllocator::freeBytes(pool_));
  ClientAllocator::insertFreeBlock(pool_, ClientAllocator::headerOf(a));
  void* b = ClientAllocator::allocateTracked(pool_, 24);
  EXPECT_EQ(pool_->lowWaterMark, afterFirst);
  ClientAllocator::insertFreeBlock(pool_, ClientAllocator::headerOf(b));
}

TEST(ClientPool, SecondCreateReturnsTheLivePoolUntouched) {
  ClientPool* pool = ClientAllocator::createClientPool();
  ASSERT_NE(pool, nullptr);
  void* live = ClientAllocator::allocate(pool, 64);
  ASSERT_NE(live, nullptr);
  std::memset(live, 0x11, 64);
  const int64_t freeBefore = ClientAllocator::freeBytes(pool);
  EXPECT_EQ(ClientAllocator::createClientPool(), pool);
  EXPECT_EQ(ClientAllocator::clientPool(), pool);
  EXPECT_EQ(ClientAllocator::freeBytes(pool), freeBefore);
  EXPECT_EQ(static_cast<unsigned char*>(live)[63], 0x11);
  clientFree(live);
}

TEST_F(ClientAllocatorTest, ThreadedStress) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::atomic<int> corrupted{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &corrupted] {
      std::mt19937 random(t);
      std::vector<std::pair<unsigned char*, size_t>> mine;
      for (int step = 0; step < 20000; ++step) {
        if (mine.size() < 20 && random() % 2) {
          const size_t size = 1 + random() % 300;
          auto* p = static_cast<unsigned char*>(ClientAllocator::allocate(pool_, int64_t(size)));
          if (!p) continue;
          std::memset(p, t + 1, size);
          mine.emplace_back(p, size);
        } else if (!mine.empty()) {
          auto [p, size] = mine.back();
          mine.pop_back();
          if (!std::all_of(p, p + size, [t](unsigned char c) { return c == t + 1; })) ++corrupted;
          ClientAllocator::free(pool_, p);
        }
      }
      for (auto [p, size] : mine) ClientAllocator::free(pool_, p);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(ClientAllocator::freeBlockCount(pool_), 1);
  EXPECT_EQ(ClientAllocator::freeBytes(pool_), kInitialFree);
}

}  // namespace
}  // namespace brisk::fw::client
