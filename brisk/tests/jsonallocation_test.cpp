#include "brisk/fw/json/jsonallocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "brisk/fw/client/clientallocator.h"

namespace brisk::fw::json {
namespace {

using client::ClientAllocator;

int64_t poolFreeBytes() {
  client::ClientPool* pool = ClientAllocator::createClientPool();
  std::lock_guard<std::mutex> lock(pool->mutex);
  return ClientAllocator::freeBytes(pool);
}

bool filledWith(const void* block, size_t size, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != value) return false;
  return true;
}

// Eight threads allocate, grow and free through the hooks at once: no block is handed out twice or
// torn by a move, and the pool ends as it began.
TEST(JsonAllocation, HooksServeEightThreadsAtOnce) {
  const int64_t freeBefore = poolFreeBytes();
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      const auto mark = static_cast<unsigned char>(0x10 + t);
      for (int round = 0; round < kRounds; ++round) {
        const size_t size = 16 + size_t((round * 37 + t * 11) % 300);
        void* block = jsonAllocate(size);
        if (!block) {
          ++failures;
          continue;
        }
        std::memset(block, mark, size);
        void* grown = jsonReallocate(block, size * 3);
        if (!grown || !filledWith(grown, size, mark)) {
          ++failures;
          jsonFree(grown ? grown : block);
          continue;
        }
        std::memset(grown, mark, size * 3);
        std::this_thread::yield();
        if (!filledWith(grown, size * 3, mark)) ++failures;
        jsonFree(grown);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(poolFreeBytes(), freeBefore);
}

TEST(JsonAllocation, EdgeSizes) {
  EXPECT_EQ(jsonAllocate(0), nullptr);
  void* block = jsonReallocate(nullptr, 40);  // null grows from nothing
  ASSERT_NE(block, nullptr);
  std::memset(block, 7, 40);
  EXPECT_EQ(jsonReallocate(block, 0), nullptr);  // size 0 releases
  EXPECT_EQ(jsonAllocate(size_t(4) << 20), nullptr);  // more than the pool holds
  jsonFree(nullptr);
}

}  // namespace
}  // namespace brisk::fw::json
