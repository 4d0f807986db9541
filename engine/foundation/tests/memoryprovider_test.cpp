#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/systemmemoryheap.h"

namespace {

// A provider whose leak report is kept out of the test output.
struct QuietProvider {
  std::unique_ptr<zuMemoryProvider> provider{new zuMemoryProvider};
  ~QuietProvider() { end(); }
  void end() {
    if (!provider) return;
    ::testing::internal::CaptureStderr();
    provider.reset();
    ::testing::internal::GetCapturedStderr();
  }
};

struct AlignCase {
  size_t size;
  int alignment;
  size_t expectedAlign;
  uint32_t expectedSize;
  bool withHeap;
};

class AllocatorLayout : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AllocatorLayout, HeaderSitsBelowAlignedBlock) {
  const AlignCase c = GetParam();
  std::unique_ptr<QuietProvider> provider;
  if (c.withHeap) provider = std::make_unique<QuietProvider>();
  void* p = zuMemoryAllocate(c.size, c.alignment);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expectedAlign, 0u);
  zuMemoryBlockHeader* h = zuMemoryBlockHeader::of(p);
  EXPECT_EQ(std::memcmp(&h->tag, "MEMB", 4), 0);
  EXPECT_EQ(h->size, c.expectedSize);
  EXPECT_EQ(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(h->raw), ptrdiff_t(2 * c.expectedAlign));
  if (c.withHeap) {
    EXPECT_EQ(h->heap, zuMemoryProvider::globalHeap());
    // The heap was asked for the header area plus the block.
    EXPECT_EQ(zuSystemMemoryHeap::infoOf(h->raw)->size, 2 * c.expectedAlign + c.expectedSize);
  } else {
    EXPECT_EQ(h->heap, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p)[c.expectedSize - 1], 0xDD);
  }
  zuMemoryRelease(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocatorLayout,
                         ::testing::Values(AlignCase{0, 0, 16, 1, false}, AlignCase{100, 64, 64, 100, false},
                                           AlignCase{10, 8, 16, 10, false}, AlignCase{10, -4, 16, 10, false},
                                           AlignCase{4096, 256, 256, 4096, false},
                                           AlignCase{0, 0, 16, 1, true}, AlignCase{100, 64, 64, 100, true},
                                           AlignCase{10, 8, 16, 10, true}, AlignCase{10, -4, 16, 10, true},
                                           AlignCase{7, 32, 32, 7, true}, AlignCase{4096, 256, 256, 4096, true}));

TEST(Allocator, ReleaseOfNullDoesNothing) {
  int calls = 0;
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t) { ++calls; });
  zuMemoryRelease(nullptr);
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(calls, 0);
}

TEST(Allocator, HookReportsAllocationAndReleaseOnce) {
  std::vector<int32_t> deltas;
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t delta) { deltas.push_back(delta); });
  void* p = zuMemoryAllocate(40, 0);
  zuMemoryRelease(p);
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(deltas, (std::vector<int32_t>{40, -40}));
}

// Each report kind guards only itself: the hook's own allocation while reporting an allocation is
// not reported, its release is; and the other way round while reporting a release.
TEST(Allocator, HookGuardsSkipOnlyNestedReportsOfTheSameKind) {
  std::vector<int32_t> deltas;
  void* releasedInAllocReport = zuMemoryAllocate(24, 0);
  void* madeInAllocReport = nullptr;
  void* madeInReleaseReport = nullptr;
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t delta) {
    deltas.push_back(delta);
    if (delta == 40) {
      madeInAllocReport = zuMemoryAllocate(8, 0);
      zuMemoryRelease(releasedInAllocReport);
    } else if (delta == -40) {
      madeInReleaseReport = zuMemoryAllocate(12, 0);
      zuMemoryRelease(madeInAllocReport);
    }
  });
  void* p = zuMemoryAllocate(40, 0);
  zuMemoryRelease(p);
  zuMemoryProvider::setAllocationHook(nullptr);
  zuMemoryRelease(madeInReleaseReport);
  EXPECT_EQ(deltas, (std::vector<int32_t>{40, -24, -40, 12}));
}

struct DoubleReleaseCase {
  bool withHeap;
  size_t size;
  int alignment;
};

class AllocatorDoubleRelease : public ::testing::TestWithParam<DoubleReleaseCase> {};

// Both checks read memory the block no longer owns (the released header, the bytes before a foreign
// block), which the address and thread sanitizers report by design.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReadsFreedHeaders = false;
#else
constexpr bool kReadsFreedHeaders = true;
#endif

TEST_P(AllocatorDoubleRelease, SecondReleaseIsRefused) {
  if (!kReadsFreedHeaders) GTEST_SKIP() << "reads a released header";
  const DoubleReleaseCase c = GetParam();
  std::unique_ptr<QuietProvider> provider;
  if (c.withHeap) provider = std::make_unique<QuietProvider>();
  ReturningAssertions hook;
  void* keep = zuMemoryAllocate(c.size, c.alignment);
  void* p = zuMemoryAllocate(c.size, c.alignment);
  zuMemoryRelease(p);
  zuMemoryRelease(p);
  ASSERT_EQ(hook.failures.size(), 1u);
  EXPECT_NE(hook.failures[0].find("released twice"), std::string::npos);
  zuMemoryRelease(keep);
  EXPECT_EQ(hook.failures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocatorDoubleRelease,
                         ::testing::Values(DoubleReleaseCase{false, 32, 0}, DoubleReleaseCase{false, 2000, 0},
                                           DoubleReleaseCase{false, 100, 64}, DoubleReleaseCase{true, 32, 0},
                                           DoubleReleaseCase{true, 2000, 0}, DoubleReleaseCase{true, 100, 128}));

TEST(Allocator, ForeignPointerFromTheCRuntime) {
  if (!kReadsFreedHeaders) GTEST_SKIP() << "reads below a foreign block";
  void* foreign = nullptr;
  ASSERT_EQ(posix_memalign(&foreign, 64, 256), 0);
  std::memset(foreign, 0, 256);
  int calls = 0;
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t) { ++calls; });
#ifdef TOV_RODUVA
  // Refused and left alone: the caller still owns it.
  ReturningAssertions hook;
  zuMemoryRelease(foreign);
  ASSERT_EQ(hook.failures.size(), 1u);
  EXPECT_EQ(hook.failures[0], "MEMB_s == block->tag");
  std::free(foreign);
#else
  zuMemoryRelease(foreign);
#endif
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(calls, 0);
}

struct RefusedCase {
  size_t size;
  int alignment;
  bool withHeap;
};

class AllocatorRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AllocatorRefusal, ReturnsNullAfterTheAssertion) {
  const RefusedCase c = GetParam();
  std::unique_ptr<QuietProvider> provider;
  if (c.withHeap) provider = std::make_unique<QuietProvider>();
  ReturningAssertions hook;
  EXPECT_EQ(zuMemoryAllocate(c.size, c.alignment), nullptr);
  EXPECT_EQ(hook.failures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocatorRefusal,
                         ::testing::Values(RefusedCase{size_t(1) << 33, 0, false},
                                           RefusedCase{size_t(1) << 33, 0, true}, RefusedCase{64, 48, false},
                                           RefusedCase{64, 48, true}));

TEST(Allocator, BlockFromBeforeInitializeReturnsToTheCRuntime) {
  void* early = zuMemoryAllocate(64, 0);
  ASSERT_EQ(zuMemoryBlockHeader::of(early)->heap, nullptr);
  QuietProvider provider;
  auto* heap = zuSystemMemoryHeap::instance();
  ASSERT_NE(heap, nullptr);
  const auto before = heap->totals();
  zuMemoryRelease(early);
  const auto after = heap->totals();
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  EXPECT_EQ(after.liveBytes, before.liveBytes);
}

// A block outliving finalize keeps the heap alive; its release reaches that heap, which goes with it.
TEST(Allocator, HeapIsDestroyedWithItsLastBlock) {
  ASSERT_EQ(zuSystemMemoryHeap::instance(), nullptr) << "a block of an earlier test is still alive";
  QuietProvider provider;
  void* late = zuMemoryAllocate(100, 0);
  zuSystemMemoryHeap* heap = zuSystemMemoryHeap::instance();
  ASSERT_EQ(zuMemoryBlockHeader::of(late)->heap, heap);
  // While installed, the heap's block count stands for its blocks' references.
  EXPECT_EQ(heap->heapReferenceCount(), 1);
  EXPECT_EQ(heap->blockCount(), 1u);
  provider.end();
  EXPECT_EQ(zuMemoryProvider::globalHeap(), nullptr);
  ASSERT_EQ(zuSystemMemoryHeap::instance(), heap);
  EXPECT_EQ(heap->heapReferenceCount(), 1);
  void* after = zuMemoryAllocate(16, 0);
  EXPECT_EQ(zuMemoryBlockHeader::of(after)->heap, nullptr);
  zuMemoryRelease(after);
  zuMemoryRelease(late);
  EXPECT_EQ(zuSystemMemoryHeap::instance(), nullptr);
}

TEST(Allocator, ReinstalledHeapTakesBackItsBlocksReferences) {
  ASSERT_EQ(zuSystemMemoryHeap::instance(), nullptr) << "a block of an earlier test is still alive";
  auto first = std::make_unique<QuietProvider>();
  void* survivor = zuMemoryAllocate(10, 0);
  zuSystemMemoryHeap* heap = zuSystemMemoryHeap::instance();
  first.reset();
  ASSERT_EQ(zuSystemMemoryHeap::instance(), heap);
  auto second = std::make_unique<QuietProvider>();
  EXPECT_EQ(zuMemoryProvider::globalHeap(), heap);
  EXPECT_EQ(heap->heapReferenceCount(), 1);
  zuMemoryRelease(survivor);
  EXPECT_EQ(heap->blockCount(), 0u);
  second.reset();
  EXPECT_EQ(zuSystemMemoryHeap::instance(), nullptr);
}

TEST(Allocator, SecondProviderAndSecondInitializeAreRefused) {
  QuietProvider first;
  zuMemoryHeap* heap = zuMemoryProvider::globalHeap();
  ASSERT_NE(heap, nullptr);
  ReturningAssertions hook;
  {
    zuMemoryProvider second;
  }
  zuMemoryProvider::initialize();
  ASSERT_EQ(hook.failures.size(), 3u);
  EXPECT_EQ(hook.failures[0], "nullptr == instance_s");
  EXPECT_EQ(hook.failures[1], "this == instance_s");
  EXPECT_EQ(hook.failures[2], "nullptr == memoryheap_s");
  // The first provider's heap is untouched.
  EXPECT_EQ(zuMemoryProvider::globalHeap(), heap);
  void* p = zuMemoryAllocate(8, 0);
  EXPECT_EQ(zuMemoryBlockHeader::of(p)->heap, heap);
  zuMemoryRelease(p);
}

}  // namespace
