/*
 * Checks the static allocator functions that the sound code calls, and the 128-byte aligned
 * allocation beside them. The fixture lends the allocator a 256 KiB block, and the tests tell
 * where memory came from by whether its address lies inside that block. The pools are
 * process-wide, so they are created before and released after each fixture test.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/util/soundmemory.h"
#include "mkmedia/soundmemoryallocator.h"

namespace {

using mk::sound::SoundMemoryAllocator;

// The process-wide allocator: each test sets the pools up over its own block and gives them back.
class SoundMemoryAllocatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Filled before createInstance because the pools keep using this address; resizing the vector
    // while they exist would leave them pointing at freed memory.
    large_.assign(256 * 1024, 0);
    SoundMemoryAllocator::createInstance(large_.data(), static_cast<int>(large_.size()));
  }
  void TearDown() override { SoundMemoryAllocator::releaseInstance(); }

  bool inLargeBlock(const void* p) const {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= large_.data() && b < large_.data() + large_.size();
  }

  std::vector<unsigned char> large_;
};

TEST_F(SoundMemoryAllocatorTest, SmallRequestsStayOutOfTheHostBlock) {
  void* small = SoundMemoryAllocator::allocMem(1023, __FILE__, __LINE__);
  void* large = SoundMemoryAllocator::allocMem(1024, __FILE__, __LINE__);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_FALSE(inLargeBlock(small));
  EXPECT_TRUE(inLargeBlock(large));

  SoundMemoryAllocator::onStartManage();
  char line[128];
  SoundMemoryAllocator::getInfo(line, sizeof line);
  const std::string report = line;
  // The 1024-byte request shows as 1 KiB of 256, which is 0.39% and prints as 0.4%. The second
  // figure searched for is the small pool's size, 2048 KiB.
  EXPECT_EQ(report.rfind("SOUNDMEM:L000001/000256(0.4%) S", 0), 0u) << report;
  EXPECT_NE(report.find("/002048("), std::string::npos) << report;

  SoundMemoryAllocator::freeMem(small);
  SoundMemoryAllocator::freeMem(large);
}

TEST_F(SoundMemoryAllocatorTest, WithoutPoolsEverythingComesFromTheHeap) {
  // TearDown releases again after this, so a release without pools has to be harmless.
  SoundMemoryAllocator::releaseInstance();
  void* p = SoundMemoryAllocator::allocMem(1024);
  // 4 * 512 = 2048 bytes, large enough for the host block if the pools still existed.
  void* z = SoundMemoryAllocator::callocMem(4, 512);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_FALSE(inLargeBlock(p));
  EXPECT_FALSE(inLargeBlock(z));
  p = SoundMemoryAllocator::reallocMem(p, 8192);
  ASSERT_NE(p, nullptr);
  SoundMemoryAllocator::freeMem(p);
  SoundMemoryAllocator::freeMem(z);
}

TEST_F(SoundMemoryAllocatorTest, MallocLRoutesThroughTheAllocator) {
  void* p = mk::sound::malloc_l(4096);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(inLargeBlock(p));
  mk::sound::free_l(p);
  // 2^40 does not fit an int, so the size has to be refused and not cut down to a small one.
  EXPECT_EQ(mk::sound::malloc_l(std::size_t{1} << 40), nullptr);
}

class OsMemAlloc128 : public ::testing::TestWithParam<int> {};

TEST_P(OsMemAlloc128, GivesA128ByteBoundaryWithTheBlockRecordedBelowIt) {
  const int len = GetParam();
  auto* p = static_cast<unsigned char*>(mk::sound::os_memalloc_128(len));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 128, 0u);
  void* block = nullptr;
  int stored = -1;
  // The 128 bytes below the result hold the start of the underlying block and, 8 bytes further on,
  // the requested length. A block starting 16 bytes past a boundary puts the result 240 bytes in,
  // and the distance stays below 256.
  std::memcpy(&block, p - 128, sizeof block);
  std::memcpy(&stored, p - 120, sizeof stored);
  EXPECT_EQ(stored, len);
  const auto distance = p - static_cast<unsigned char*>(block);
  EXPECT_GE(distance, 128);
  EXPECT_LT(distance, 256);
  std::memset(p, 0x6B, static_cast<std::size_t>(len));
  mk::sound::os_memfree_128(p);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OsMemAlloc128, ::testing::Values(0, 1, 127, 128, 129, 4096, 100000));

TEST(OsMemAlloc128Edge, NullAndNegativeLengths) {
  mk::sound::os_memfree_128(nullptr);
  EXPECT_EQ(mk::sound::os_memalloc_128(-1), nullptr);
}

}  // namespace
