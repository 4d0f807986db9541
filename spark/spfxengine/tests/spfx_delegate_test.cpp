/*
 * Exercises reference-counted delegates through their whole life: creation from a function or a
 * member, calls, shared references and destruction. A delegate starts with one reference, and the
 * release that brings the count to zero gives its block back to the kit's allocator. The fixture
 * puts counting host functions under that allocator, so tests can tell when memory is really taken
 * and returned. The allocator must be set up before a delegate is made; the last test covers
 * creation without it.
 */
#include "spark/spfxengine/src/engine/common/delegate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "sprite_particles/allocator.h"

namespace {

namespace sp = sprite_particles;

// The kit's allocator over counting host functions, for one row.
int delegateTestAllocations = 0;
// SetUp zeroes both counters, so every test of the fixture counts from its own start.
int delegateTestReleases = 0;
void* delegateTestAllocate(size_t size, size_t alignment) {
  ++delegateTestAllocations;
  return spfxHostAllocate(size, alignment);
}
void delegateTestRelease(void* block) {
  ++delegateTestReleases;
  spfxHostRelease(block);
}

class SpfxDelegateTest : public testing::Test {
protected:
  void SetUp() override {
    delegateTestAllocations = delegateTestReleases = 0;
    sp::MemoryRecord record;
    record.allocate = delegateTestAllocate;
    record.release = delegateTestRelease;
    ASSERT_TRUE(sp::setUpAllocator(record));
  }
  void TearDown() override { sp::releaseAllocator(); }
};

// The user pointer is the running sum, so calls build on each other: 5 answers 5, then 2 answers
// 7. The sum must outlive the delegate that points to it.
int addToSum(void* user, int value) {
  *static_cast<int*>(user) += value;
  return *static_cast<int*>(user);
}

TEST_F(SpfxDelegateTest, TheReleaseThatReachesZeroDestroysTheDelegateAndAnswersZero) {
  int sum = 0;
  SPFXEngine::Delegate<int(int)>* delegate = SPFXEngine::makeFunctionDelegate<int(int)>(&sum, addToSum);
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->count(), 1);
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "delegate"), sizeof(SPFXEngine::FunctionDelegate<int(int)>));
  EXPECT_EQ(delegateTestAllocations, 1);

  EXPECT_EQ(delegate->invoke(5), 5);
  EXPECT_EQ(delegate->invoke(2), 7);
  EXPECT_EQ(delegate->addReference(), 2);
  EXPECT_EQ(delegate->addReference(), 3);
  EXPECT_EQ(delegate->release(), 2);
  EXPECT_EQ(delegate->release(), 1);
  // Two of the three references are gone, yet the block must still be held; only the next release
  // may free it.
  EXPECT_EQ(delegateTestReleases, 0);
  EXPECT_EQ(delegate->release(), 0);

  EXPECT_EQ(delegateTestReleases, 1);
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "delegate"), 0u);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
}

struct DelegateTestPadding {
  double padding[3] = {1, 2, 3};
};
struct DelegateTestCounter {
  int total = 0;
  const void* seenAt = nullptr;
  int add(int value) {
    seenAt = this;
    total += value;
    return total;
  }
};
// The padding comes first, so the counter lies behind three doubles, at offset 24 where a double
// takes 8 bytes. The type of &DelegateTestDerived::add names DelegateTestCounter as its class, so
// the call has to shift the object's address by that offset.
struct DelegateTestDerived : DelegateTestPadding, DelegateTestCounter {};

TEST_F(SpfxDelegateTest, AMemberOfABaseAtAnOffsetIsCalledOnTheBasesAddress) {
  DelegateTestDerived object;
  const void* base = static_cast<DelegateTestCounter*>(&object);
  // If both addresses were equal, the test would pass without any adjustment and prove nothing.
  ASSERT_NE(base, static_cast<const void*>(&object));

  SPFXEngine::Delegate<int(int)>* delegate = SPFXEngine::makeMemberDelegate(&object, &DelegateTestDerived::add);
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->invoke(4), 4);
  EXPECT_EQ(delegate->invoke(3), 7);
  EXPECT_EQ(object.seenAt, base);
  EXPECT_EQ(object.total, 7);
  EXPECT_EQ(object.padding[2], 3);
  EXPECT_EQ(delegate->release(), 0);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
}

TEST_F(SpfxDelegateTest, ReferencesTakenAndDroppedOnManyThreadsLeaveTheCountExact) {
  int sum = 0;
  SPFXEngine::Delegate<int(int)>* delegate = SPFXEngine::makeFunctionDelegate<int(int)>(&sum, addToSum);
  ASSERT_NE(delegate, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([delegate] {
      // Eight threads make 160000 pairs in total. The creator's reference keeps the count at 1 or
      // more throughout, so none of these releases can destroy the delegate; a lost update would
      // leave a count other than 1.
      for (int i = 0; i < 20000; ++i) {
        delegate->addReference();
        delegate->release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(delegate->count(), 1);
  EXPECT_EQ(delegateTestReleases, 0);

  // The last reference may go on another thread than the creator's.
  std::thread([delegate] { EXPECT_EQ(delegate->release(), 0); }).join();
  EXPECT_EQ(delegateTestReleases, 1);
}

TEST_F(SpfxDelegateTest, AReferenceHolderDropsItsReferenceAndCopiesAddOne) {
  int sum = 0;
  SPFXEngine::Delegate<int(int)>* delegate = SPFXEngine::makeFunctionDelegate<int(int)>(&sum, addToSum);
  {
    // The holder takes over the creator's reference without adding one. The copy raises the count
    // to 2, the move leaves it there, and the end of the block drops both, so the test must not
    // call release itself.
    SPFXEngine::DelegateReference<int(int)> first(delegate);
    SPFXEngine::DelegateReference<int(int)> second = first;
    EXPECT_EQ(delegate->count(), 2);
    SPFXEngine::DelegateReference<int(int)> moved = std::move(second);
    EXPECT_EQ(delegate->count(), 2);
    EXPECT_EQ(moved->invoke(1), 1);
  }
  EXPECT_EQ(delegateTestReleases, 1);
}

TEST(SpfxDelegateNoAllocator, CreationWithoutTheKitsAllocatorAnswersNull) {
  // Both creations below depend on this: an allocator left installed by another test would make
  // them succeed.
  ASSERT_EQ(sp::globalAllocator(), nullptr);
  int sum = 0;
  EXPECT_EQ(SPFXEngine::makeFunctionDelegate<int(int)>(&sum, addToSum), nullptr);
  DelegateTestDerived object;
  EXPECT_EQ(SPFXEngine::makeMemberDelegate(&object, &DelegateTestDerived::add), nullptr);
}

}  // namespace
