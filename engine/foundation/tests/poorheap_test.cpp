#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/poorheap.h"

namespace {

TEST(PoorHeap, ReserveRoundsUpKeepsTheUsedPartAndZeroesTheRest) {
  zuPoorHeap heap;
  EXPECT_EQ(heap.buffer(), nullptr);
  ASSERT_TRUE(heap.reserve(20));
  EXPECT_EQ(heap.capacity(), 32u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.buffer()) % 16, 0u);
  std::memset(heap.buffer(), 0xAB, 32);
  ASSERT_TRUE(heap.setFillMark(5));
  ASSERT_TRUE(heap.reserve(64));
  EXPECT_EQ(heap.capacity(), 64u);
  // The fill mark rounded up to 16 is kept; everything after is zero.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(heap.buffer()[i], 0xAB) << i;
  for (int i = 16; i < 64; ++i) EXPECT_EQ(heap.buffer()[i], 0) << i;
}

struct ReserveCase {
  uint32_t fill;
  bool locked;
  uint32_t request;
  bool ok;
  uint32_t capacity;
};

class PoorHeapReserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(PoorHeapReserve, RefusesBelowFillMarkOrWhileLocked) {
  const ReserveCase c = GetParam();
  zuPoorHeap heap;
  ASSERT_TRUE(heap.reserve(64));
  const uint8_t* before = heap.buffer();
  heap.setFillMark(c.fill);
  if (c.locked) heap.lock();
  EXPECT_EQ(heap.reserve(c.request), c.ok);
  EXPECT_EQ(heap.capacity(), c.capacity);
  if (!c.ok) {
    EXPECT_EQ(heap.buffer(), before);
  }
  heap.unlock();
}

INSTANTIATE_TEST_SUITE_P(Cases, PoorHeapReserve,
                         ::testing::Values(ReserveCase{0, false, 64, true, 64},
                                           ReserveCase{0, true, 60, true, 64},  // same size: at once
                                           ReserveCase{40, false, 32, false, 64},
                                           ReserveCase{40, false, 48, true, 48},
                                           ReserveCase{0, true, 128, false, 64},
                                           ReserveCase{0, false, 0xFFFFFFF8u, false, 64}));

TEST(PoorHeap, ReleaseWhileLockedIsRefused) {
  ReturningAssertions hook;
  zuPoorHeap heap;
  heap.releaseBuffer();  // no buffer: only the fill mark
  EXPECT_TRUE(hook.failures.empty());
  ASSERT_TRUE(heap.reserve(16));
  heap.lock();
  heap.releaseBuffer();
  ASSERT_EQ(hook.failures.size(), 1u);
  EXPECT_NE(hook.failures[0].find("<zuPoorHeap> ロックされているのでバッファを解放できない"), std::string::npos);
  EXPECT_NE(heap.buffer(), nullptr);
  heap.unlock();
  heap.releaseBuffer();
  EXPECT_EQ(heap.buffer(), nullptr);
  EXPECT_EQ(heap.capacity(), 0u);
}

}  // namespace
