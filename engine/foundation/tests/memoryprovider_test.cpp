#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"

namespace {

zuMemoryBlockHeader* header(void* p) {
  return reinterpret_cast<zuMemoryBlockHeader*>(static_cast<uint8_t*>(p) - sizeof(zuMemoryBlockHeader));
}

struct AlignCase {
  size_t size;
  int alignment;
  size_t expectedAlign;
  uint32_t expectedSize;
};

class AllocatorLayout : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AllocatorLayout, HeaderSitsBelowAlignedBlock) {
  const AlignCase c = GetParam();
  void* p = zuMemoryAllocate(c.size, c.alignment);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expectedAlign, 0u);
  zuMemoryBlockHeader* h = header(p);
  EXPECT_EQ(h->tag, MEMB_s);
  EXPECT_EQ(std::memcmp(&h->tag, "MEMB", 4), 0);
  EXPECT_EQ(h->size, c.expectedSize);
  EXPECT_EQ(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(h->raw), ptrdiff_t(2 * c.expectedAlign));
  zuMemoryRelease(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocatorLayout,
                         ::testing::Values(AlignCase{0, 0, 16, 1}, AlignCase{100, 64, 64, 100},
                                           AlignCase{10, 8, 16, 10}, AlignCase{10, -4, 16, 10},
                                           AlignCase{4096, 256, 256, 4096}));

TEST(Allocator, ReleaseOfNullDoesNothing) { zuMemoryRelease(nullptr); }

TEST(Allocator, HookReportsAllocationAndReleaseOnce) {
  std::vector<int32_t> deltas;
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t delta) { deltas.push_back(delta); });
  void* p = zuMemoryAllocate(40, 0);
  zuMemoryRelease(p);
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(deltas, (std::vector<int32_t>{40, -40}));
}

TEST(Allocator, SecondReleaseIsRefused) {
  zuMemoryProvider provider;
  int failures = 0;
  zuSetAssertionHook([&](const char*, const char*, int) { ++failures; });
  void* p = zuMemoryAllocate(32, 0);
  zuMemoryRelease(p);
  zuMemoryRelease(p);
  zuSetAssertionHook(nullptr);
  EXPECT_EQ(failures, 1);
}

}  // namespace
