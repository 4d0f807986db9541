/*
 * Checks the engine's counted pointers, shared text, owned blocks and custom deleter against two
 * observable facts: how often a destructor ran, and which sizes went through the engine allocator.
 * Tracked bumps an int of the test when it dies, and AllocationRecorder collects signed byte
 * deltas from the allocator hook. Tests that use the recorder let their objects die in an inner
 * block, so that the deltas are complete before they are compared.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zu/foundation/memory.h"
#include "zu/foundation/reference.h"

namespace {

// Counts engine-allocator traffic while alive.
struct AllocationRecorder {
  std::vector<int32_t> deltas;
  AllocationRecorder() {
    // The hook captures this, so the recorder has to stay at one address for as long as it is
    // installed.
    zuMemoryProvider::setAllocationHook([this](zuMemoryHeap*, void*, int32_t delta) { deltas.push_back(delta); });
  }
  ~AllocationRecorder() { zuMemoryProvider::setAllocationHook(nullptr); }
};

// The int behind destroyed_ belongs to the test and must outlive the last reference.
struct Tracked : zuGrabbable<Tracked> {
  explicit Tracked(int* destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(Reference, CopiesOfGrabLeaveTheCountWhereItStarted) {
  int destroyed = 0;
  zuGrab<Tracked> owner(new Tracked(&destroyed));
  ASSERT_EQ(owner->referenceCount(), 1);
  {
    zuGrab<Tracked> a = owner;
    zuGrab<Tracked> b(a);
    // Owner, a and b hold one reference each, which makes 3; leaving the block drops two of them.
    EXPECT_EQ(owner->referenceCount(), 3);
  }
  EXPECT_EQ(owner->referenceCount(), 1);
  EXPECT_EQ(destroyed, 0);
  owner.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(Reference, MoveTakesThePointerWithoutCounting) {
  int destroyed = 0;
  zuGrab<Tracked> a(new Tracked(&destroyed));
  zuGrab<Tracked> b(std::move(a));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b->referenceCount(), 1);
  zuGrab<Tracked> c;
  c = std::move(b);
  EXPECT_EQ(c->referenceCount(), 1);
  c = c;  // self-assignment keeps the object alive
  EXPECT_EQ(c->referenceCount(), 1);
  EXPECT_EQ(destroyed, 0);
}

TEST(Reference, ReleaseOfNullReportsFalse) {
  Tracked* none = nullptr;
  EXPECT_FALSE(zuRelease(none));
  int destroyed = 0;
  auto* t = new Tracked(&destroyed);
  t->grab();
  t->grab();
  // Two grabs need two releases: the first leaves a count of 1 and reports false, the second
  // destroys the object and reports true.
  EXPECT_FALSE(zuRelease(t));
  EXPECT_TRUE(zuRelease(t));
  EXPECT_EQ(destroyed, 1);
}

TEST(Reference, ConcurrentGrabAndReleaseDestroyOnce) {
  int destroyed = 0;
  zuGrab<Tracked> owner(new Tracked(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([object = owner.get()] {
      // Each pass takes and drops one reference. The owner keeps its own throughout, so the count
      // cannot reach zero inside a thread, and the plain int is written only after the joins.
      for (int i = 0; i < 10000; ++i) zuGrab<Tracked> local(object);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(owner->referenceCount(), 1);
  owner.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(Reference, CountedObjectsAllocateThroughTheEngine) {
  int destroyed = 0;
  AllocationRecorder recorder;
  { zuGrab<Tracked> g(new Tracked(&destroyed)); }
  ASSERT_EQ(recorder.deltas.size(), 2u);
  EXPECT_EQ(recorder.deltas[0], int32_t(sizeof(Tracked)));
  EXPECT_EQ(recorder.deltas[1], -int32_t(sizeof(Tracked)));
}

TEST(Reference, SharedTextFreesItsBlockWithTheLastReference) {
  AllocationRecorder recorder;
  zuSharedText* text = zuSharedText::create(std::string(100, 'x'));
  ASSERT_NE(text, nullptr);
  // A new text starts at 0, so the first zuGrab is what makes it owned.
  EXPECT_EQ(text->referenceCount(), 0);
  {
    zuGrab<zuSharedText> a(text);
    zuGrab<zuSharedText> b(text);
    EXPECT_EQ(a->text(), std::string(100, 'x'));
    EXPECT_EQ(text->referenceCount(), 2);
  }
  ASSERT_EQ(recorder.deltas.size(), 2u);
  int32_t sum = 0;
  for (int32_t d : recorder.deltas) sum += d;
  EXPECT_EQ(sum, 0);
}

TEST(Reference, OwnedBlockFreesThroughTheEngine) {
  AllocationRecorder recorder;
  {
    auto block = zuOwnedBlock<>::allocate(64);
    ASSERT_TRUE(block);
    zuOwnedBlock<> moved = std::move(block);
    // The move empties the source, so only one of the two blocks frees and the deltas are exactly
    // 64 and -64.
    EXPECT_FALSE(block);
  }
  EXPECT_EQ(recorder.deltas, (std::vector<int32_t>{64, -64}));
}

struct Base {
  virtual ~Base() = default;
  int base = 1;
};
struct Side {
  virtual ~Side() = default;
  int side = 2;
};
struct Derived : Base, Side {
  explicit Derived(int* destroyed) : destroyed_(destroyed) {}
  ~Derived() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(Reference, OwnsDefaultDeleteFreesAtTheMostDerivedAddress) {
  int destroyed = 0;
  void* block = zuMemoryAllocate(sizeof(Derived), 0);
  Side* side = new (block) Derived(&destroyed);
  // Side is the second base, so its pointer lies past the start of the block. The deleter has to
  // return to the Derived address before it frees; this assertion makes sure the two addresses
  // really differ.
  ASSERT_NE(static_cast<void*>(side), block);
  std::unique_ptr<Side, zuOwnsDefaultDelete<Side>> owner(side);
  owner.reset();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
