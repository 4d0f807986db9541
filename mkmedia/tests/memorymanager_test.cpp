/*
 * Exercises an allocator that hands out 16-byte aligned blocks from one buffer owned by the
 * caller. The tests watch it through two figures, used bytes and the number of free nodes: once
 * everything is freed, these must be back at 0 and 1, which shows that no byte was lost and all
 * neighbours merged. Fixed cases cover splitting, merging, alignment, refusals and reallocation,
 * and a long random run then mixes these operations.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/util/memorymanager.h"

namespace {

using mk::sound::MemoryManager;

// Addresses are compared as integers because ordering pointers into different objects has no
// specified result, and the alignment checks need a remainder.
std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Each test gets a fresh arena over its own buffer. The buffer must outlive the manager and must
// not be resized, since the blocks handed out are its bytes.
class MemoryManagerTest : public ::testing::Test {
protected:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  void SetUp() override {
    // A non-zero fill makes it show when the manager relies on memory that it has not set itself.
    block_.assign(kBlockSize, 0xEE);
    manager_ = MemoryManager::create(block_.data(), block_.size());
    ASSERT_NE(manager_, nullptr);
  }

  unsigned char* blockEnd() { return block_.data() + block_.size(); }

  std::vector<unsigned char> block_;
  MemoryManager* manager_ = nullptr;
};

TEST_F(MemoryManagerTest, StartsAsOneFreeNodeBehindTheBookkeeping) {
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
  EXPECT_EQ(manager_->usedBytes(), 0u);
  EXPECT_LE(manager_->capacity(), kBlockSize - MemoryManager::kBookkeeping);
  // Up to two granules may go to aligning the ends of the arena, hence a range and not an exact
  // figure.
  EXPECT_GE(manager_->capacity(), kBlockSize - MemoryManager::kBookkeeping - 2 * MemoryManager::kGranule);
  // The bookkeeping at the front does not count as part of the arena, and the end is exclusive.
  EXPECT_TRUE(manager_->contains(block_.data() + MemoryManager::kBookkeeping + 32));
  EXPECT_FALSE(manager_->contains(block_.data()));
  EXPECT_FALSE(manager_->contains(blockEnd()));
}

TEST(MemoryManager, RefusesABlockTooSmallForOneNode) {
  std::vector<unsigned char> tiny(MemoryManager::kBookkeeping + 16);
  EXPECT_EQ(MemoryManager::create(tiny.data(), tiny.size()), nullptr);
  EXPECT_EQ(MemoryManager::create(nullptr, 4096), nullptr);
}

// Odd starts of the caller's block still give 16-byte aligned blocks.
TEST(MemoryManager, AlignsBlocksWhateverTheBlockStart) {
  // The 64 spare bytes leave room for the largest shift, 13. Each round builds a new manager over
  // the same memory; the previous one needs no teardown.
  std::vector<unsigned char> raw(8192 + 64);
  for (std::size_t shift : {0u, 1u, 7u, 8u, 13u}) {
    MemoryManager* m = MemoryManager::create(raw.data() + shift, 8192);
    ASSERT_NE(m, nullptr) << shift;
    for (std::size_t size : {1u, 24u, 100u}) {
      void* p = m->allocate(size);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(address(p) % 16, 0u) << shift << " " << size;
    }
  }
}

class MemoryManagerSizes : public MemoryManagerTest, public ::testing::WithParamInterface<std::size_t> {};

// A request of 0 is valid too and gives a real block that has to be freed. Writing the whole
// request before the free shows that the block's bytes do not reach into the nodes the merge
// depends on.
TEST_P(MemoryManagerSizes, GivesAnAlignedBlockAtLeastAsLargeAsAsked) {
  const std::size_t request = GetParam();
  void* p = manager_->allocate(request);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(address(p) % 16, 0u);
  EXPECT_GE(MemoryManager::blockCapacity(p), request);
  EXPECT_GE(manager_->usedBytes(), request + MemoryManager::kHeader);
  EXPECT_LE(address(p) + request, address(blockEnd()));
  std::memset(p, 0x5A, request);
  EXPECT_TRUE(manager_->free(p));
  EXPECT_EQ(manager_->usedBytes(), 0u);
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
}

// The sizes sit on and beside likely rounding steps, such as 7, 8, 9 and 23, 24, 25, where an
// off-by-one in the rounding would give too small a block.
INSTANTIATE_TEST_SUITE_P(Requests, MemoryManagerSizes, ::testing::Values(0, 1, 7, 8, 9, 16, 23, 24, 25, 40, 1000, 1023, 1024, 4097));

TEST_F(MemoryManagerTest, FromTheEndCutsTheBlockOffTheLastNode) {
  void* low = manager_->allocate(100);
  void* high = manager_->allocate(100, /*fromEnd=*/true);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_GT(address(high), address(low));
  EXPECT_LE(address(high) + MemoryManager::blockCapacity(high), address(blockEnd()));
  // Rounding may leave a few bytes behind the block, but fewer than 48.
  EXPECT_GT(address(high) + MemoryManager::blockCapacity(high), address(blockEnd()) - 48);
  // The free space stays in one piece between the low and the high block.
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
}

TEST_F(MemoryManagerTest, ASmallRemainderIsTakenWithTheBlock) {
  // Leaves less than a split's worth behind: the whole node goes, no free node is left.
  void* p = manager_->allocate(manager_->capacity() - MemoryManager::kHeader - 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(manager_->freeNodeCount(), 0u);
  // The 40 spare bytes and the header count as used, so the figure reaches the full capacity.
  EXPECT_EQ(manager_->usedBytes(), manager_->capacity());
  EXPECT_EQ(manager_->allocate(1), nullptr);
  EXPECT_TRUE(manager_->free(p));
  EXPECT_NE(manager_->allocate(1), nullptr);
}

TEST_F(MemoryManagerTest, AnExhaustedArenaAnswersNull) {
  // The buffer's full size can never fit, because the bookkeeping comes out of the same buffer.
  EXPECT_EQ(manager_->allocate(kBlockSize), nullptr);
  // Adding a header to SIZE_MAX would wrap to a small number, so a size check made after the
  // addition would wrongly pass.
  EXPECT_EQ(manager_->allocate(SIZE_MAX), nullptr);
  // The product wraps to SIZE_MAX - 3, so count and size cannot just be multiplied and passed on.
  EXPECT_EQ(manager_->allocateZeroed(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(manager_->usedBytes(), 0u);
}

TEST_F(MemoryManagerTest, FreedNeighboursMerge) {
  void* a = manager_->allocate(200);
  void* b = manager_->allocate(200);
  void* c = manager_->allocate(200);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(manager_->freeNodeCount(), 1u);  // the rest after c
  EXPECT_TRUE(manager_->free(a));
  EXPECT_EQ(manager_->freeNodeCount(), 2u);
  EXPECT_TRUE(manager_->free(c));  // merges with the rest
  EXPECT_EQ(manager_->freeNodeCount(), 2u);
  EXPECT_TRUE(manager_->free(b));  // joins both sides
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
  EXPECT_EQ(manager_->usedBytes(), 0u);
}

// Three wrong pointers are tried: a block already freed, an address inside a live block and the
// start of the bookkeeping. Each must be answered with false and leave the used bytes alone.
TEST_F(MemoryManagerTest, ABlockFreedTwiceIsRefused) {
  void* a = manager_->allocate(64);
  void* b = manager_->allocate(64);
  ASSERT_TRUE(manager_->free(a));
  const std::size_t used = manager_->usedBytes();
  EXPECT_FALSE(manager_->free(a));
  EXPECT_FALSE(manager_->free(static_cast<unsigned char*>(b) + 16));
  EXPECT_FALSE(manager_->free(block_.data()));
  EXPECT_EQ(manager_->usedBytes(), used);
  // The list is intact: a new block does not overlap b.
  void* c = manager_->allocate(64);
  ASSERT_NE(c, nullptr);
  // Two ranges are apart when one ends at or before the start of the other; the freed block's
  // place may lie on either side.
  EXPECT_TRUE(address(c) + 64 <= address(b) || address(b) + 64 <= address(c));
}

struct AlignmentCase {
  std::size_t alignment;
  bool fromEnd;
};

class MemoryManagerAlignment : public MemoryManagerTest, public ::testing::WithParamInterface<AlignmentCase> {};

// Moving a block up to its boundary leaves a gap in front of it. The gap must stay known to the
// arena, or the final counts could not return to 0 used bytes and one free node.
TEST_P(MemoryManagerAlignment, MovesTheBlockUpAndGivesTheRestBack) {
  const AlignmentCase c = GetParam();
  void* pad = manager_->allocate(40);  // shifts the arena off any large boundary
  std::vector<void*> blocks;
  for (std::size_t size : {1u, 100u, 1000u}) {
    void* p = manager_->allocate(size, c.fromEnd, c.alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(address(p) % c.alignment, 0u);
    EXPECT_GE(MemoryManager::blockCapacity(p), size);
    std::memset(p, 0x33, size);
    blocks.push_back(p);
  }
  for (void* p : blocks) EXPECT_TRUE(manager_->free(p));
  EXPECT_TRUE(manager_->free(pad));
  EXPECT_EQ(manager_->usedBytes(), 0u);
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
}

// The values start at 32 because 16 is already the normal alignment. Both directions are covered,
// as a block cut from the end has to move to a boundary as well.
INSTANTIATE_TEST_SUITE_P(Alignments, MemoryManagerAlignment,
                         ::testing::Values(AlignmentCase{32, false}, AlignmentCase{64, false},
                                           AlignmentCase{256, false}, AlignmentCase{4096, false},
                                           AlignmentCase{64, true}, AlignmentCase{4096, true}));

// 48 is a multiple of 16, so a check for multiples alone would let it through.
TEST_F(MemoryManagerTest, RefusesAnAlignmentThatIsNoPowerOfTwo) { EXPECT_EQ(manager_->allocate(8, false, 48), nullptr); }

TEST_F(MemoryManagerTest, AllocateZeroedClearsReusedMemory) {
  void* dirty = manager_->allocate(512);
  std::memset(dirty, 0xAB, 512);
  manager_->free(dirty);
  // 16 times 32 is the 512 bytes just freed, so the allocator can hand the dirty memory out again
  // and has to clear it.
  auto* p = static_cast<unsigned char*>(manager_->allocateZeroed(16, 32));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::all_of(p, p + 512, [](unsigned char b) { return b == 0; }));
}

TEST_F(MemoryManagerTest, ReallocateToZeroFreesAndFromNullAllocates) {
  void* p = manager_->reallocate(nullptr, 300);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(manager_->usedBytes(), 0u);
  // Null here means the block was freed, not that the call failed; the used bytes tell the two
  // apart.
  EXPECT_EQ(manager_->reallocate(p, 0), nullptr);
  EXPECT_EQ(manager_->usedBytes(), 0u);
}

// Shrinking gives nothing back: the block keeps its place and its full size, so the used bytes
// stay the same.
TEST_F(MemoryManagerTest, ReallocateKeepsABlockThatIsLargeEnough) {
  void* p = manager_->allocate(500);
  const std::size_t used = manager_->usedBytes();
  EXPECT_EQ(manager_->reallocate(p, 400), p);
  EXPECT_EQ(manager_->reallocate(p, 500), p);
  EXPECT_EQ(manager_->usedBytes(), used);
}

// Nothing was allocated behind the block, so it can take bytes from the free node there without a
// copy. What it does not need stays a single free node.
TEST_F(MemoryManagerTest, ReallocateGrowsInPlaceIntoAFreeNeighbour) {
  auto* p = static_cast<unsigned char*>(manager_->allocate(100));
  for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
  void* grown = manager_->reallocate(p, 3000);
  EXPECT_EQ(grown, p);
  EXPECT_GE(MemoryManager::blockCapacity(p), 3000u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i);
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
  manager_->free(p);
  EXPECT_EQ(manager_->usedBytes(), 0u);
}

TEST_F(MemoryManagerTest, ReallocateMovesWhenTheNeighbourIsTaken) {
  auto* p = static_cast<unsigned char*>(manager_->allocate(100));
  // This small block sits right behind the first one and stops it from growing in place.
  void* fence = manager_->allocate(16);
  for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(255 - i);
  auto* moved = static_cast<unsigned char*>(manager_->reallocate(p, 2000));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], 255 - i);
  manager_->free(fence);
  // The old block is not freed here, because reallocate did so when it moved the data. The 0 used
  // bytes below confirm it.
  manager_->free(moved);
  EXPECT_EQ(manager_->usedBytes(), 0u);
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
}

// After a failed call the caller still owns the old block with its contents, and must still free
// it.
TEST_F(MemoryManagerTest, ReallocateThatCannotGrowLeavesTheBlock) {
  auto* p = static_cast<unsigned char*>(manager_->allocate(100));
  std::memset(p, 0x42, 100);
  EXPECT_EQ(manager_->reallocate(p, kBlockSize), nullptr);
  EXPECT_EQ(p[99], 0x42);
  EXPECT_TRUE(manager_->free(p));
}

// Random traffic: blocks never overlap (each keeps its own fill) and everything merges back at the end.
TEST_F(MemoryManagerTest, RandomTrafficKeepsBlocksApartAndMergesBack) {
  struct Live {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
  };
  // The fixed seed gives the same traffic on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  std::vector<Live> live;
  auto check = [](const Live& l) {
    return std::all_of(l.p, l.p + l.size, [&](unsigned char b) { return b == l.fill; });
  };
  for (int step = 0; step < 4000; ++step) {
    const int action = static_cast<int>(rng() % 3);
    // Two thirds of the steps allocate, and the rest are split between reallocating and freeing.
    // An empty list forces an allocation, which also keeps the remainders by live.size() below
    // from dividing by zero.
    if (action < 2 || live.empty()) {
      const std::size_t size = rng() % 700;
      const bool fromEnd = (rng() & 1) != 0;
      auto* p = static_cast<unsigned char*>(manager_->allocate(size, fromEnd, (rng() % 5 == 0) ? 64 : 16));
      // A full arena is an expected outcome here, not a failure.
      if (p == nullptr) continue;
      const auto fill = static_cast<unsigned char>(step);
      std::memset(p, fill, size);
      live.push_back({p, size, fill});
    } else if (action == 2 && rng() % 2 == 0) {
      Live& l = live[rng() % live.size()];
      ASSERT_TRUE(check(l));
      // The 1 added keeps the size between 1 and 900. A size of 0 would free the block and answer
      // null, leaving a dead pointer in the list.
      const std::size_t size = rng() % 900 + 1;
      auto* q = static_cast<unsigned char*>(manager_->reallocate(l.p, size));
      // On null the old block is still valid, so its entry stays as it is.
      if (q == nullptr) continue;
      // Only the bytes common to both sizes must survive: growing from 300 to 800 checks 300. The
      // refill then covers the whole new size for later checks.
      const std::size_t kept = std::min(size, l.size);
      ASSERT_TRUE(std::all_of(q, q + kept, [&](unsigned char b) { return b == l.fill; }));
      std::memset(q, l.fill, size);
      l.p = q;
      l.size = size;
    } else {
      const std::size_t i = rng() % live.size();
      ASSERT_TRUE(check(live[i]));
      ASSERT_TRUE(manager_->free(live[i].p));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (const Live& l : live) {
    ASSERT_TRUE(check(l));
    ASSERT_TRUE(manager_->free(l.p));
  }
  EXPECT_EQ(manager_->usedBytes(), 0u);
  EXPECT_EQ(manager_->freeNodeCount(), 1u);
}

}  // namespace
