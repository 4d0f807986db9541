/*
 * Follows device objects from their last release to their destruction. A release that takes the
 * last reference queues the object on the device's collector, and a later collect calls
 * releaseNative and destroys it. Probe and Holder report their ends through global counters and an
 * optional order list, which the tests read after collecting. The remaining cases release with the
 * collector or the device gone, delete a collector that still holds objects, and release from
 * several threads during collects.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"

namespace {

using gfx::testing::GfxDeviceTest;

std::atomic<int> gDestroyed{0};
std::atomic<int> gNativeReleases{0};

// A counted object that notes its end (and its place in the order of ends).
class Probe : public zuDeviceResource {
public:
  explicit Probe(std::vector<int>* order = nullptr, int id = 0) : order_(order), id_(id) {}
  ~Probe() override {
    ++gDestroyed;
    if (order_) order_->push_back(id_);
  }
  void releaseNative() override { ++gNativeReleases; }
  uint32_t getDataSize() const override { return 0; }
  uint32_t getResourceKind() const override { return 0; }
  void* getNativeHandle() const override { return nullptr; }

private:
  // Not owned, and null records nothing. The list has to outlive the object, which may die only in
  // a later collect.
  std::vector<int>* order_;
  int id_;
};

// A single-owner object of any kind that may hold a counted one, as pipelines hold textures.
class Holder : public zuDeviceObject {
public:
  Holder(uint32_t kind, std::vector<int>* order, int id) : zuDeviceObject(kind), order_(order), id_(id) {}
  // The body runs before the members are destroyed, so a holder's id is recorded ahead of the id
  // of the probe it holds.
  ~Holder() override {
    if (order_) order_->push_back(id_);
  }
  void releaseNative() override { ++gNativeReleases; }
  zuGrab<Probe> held;

private:
  std::vector<int>* order_;
  int id_;
};

// Resets the shared counters for each test; a plain TEST doesn't get this and can't count on them
// starting at zero.
class GfxCollectorTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    gDestroyed = 0;
    gNativeReleases = 0;
  }
};

TEST_F(GfxCollectorTest, ACountedObjectIsHandedOverOnceByItsLastRelease) {
  EXPECT_FALSE(zuDeviceObject::release(nullptr));
  // The count starts at zero, so two grabs take two releases, and only the second returns true.
  auto* probe = new Probe;
  probe->grab();
  probe->grab();
  EXPECT_FALSE(zuDeviceObject::release(probe));
  EXPECT_TRUE(device_->collector()->isEmpty());
  EXPECT_TRUE(zuDeviceObject::release(probe));
  EXPECT_FALSE(device_->collector()->isEmpty());
  EXPECT_EQ(gDestroyed, 0);
  collect();
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(gNativeReleases, 1);
  EXPECT_TRUE(device_->collector()->isEmpty());
}

TEST_F(GfxCollectorTest, ReleasesMadeByDestructorsDieInTheNextPassOfTheSameCollect) {
  zuGarbageCollector* collector = device_->collector();
  collector->collect();
  ASSERT_EQ(collector->current(), 0u);  // an empty collect switches nothing

  std::vector<int> order;
  zuHandToReleaser(new Holder(0, &order, 1));
  collector->collect();
  EXPECT_EQ(collector->current(), 1u);  // one pass

  auto* holder = new Holder(0, &order, 2);
  holder->held = new Probe(&order, 3);
  zuHandToReleaser(holder);
  zuGrab<Probe> queuedAfter(new Probe(&order, 4));
  queuedAfter.reset();
  collector->collect();
  // The index went from 1 to 0 and back to 1.
  EXPECT_EQ(collector->current(), 1u);  // two passes
  // The first pass destroys 2 and 4, both queued before the collect. Probe 3 is released by holder
  // 2's destructor during that pass and waits for the second; immediate destruction would have
  // given 2, 3, 4.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
  EXPECT_TRUE(collector->isEmpty());
}

TEST_F(GfxCollectorTest, KindsSelectTheRegistryAndEveryObjectIsQueued) {
  CapturedLog log;
  zuRenderTargetGroup* group = device_->createRenderTargetGroup(0, 1.0f, {});
  const size_t groups = device_->renderTargetGroupCount();
  const size_t passes = device_->renderPassCount();
  zuHandToReleaser(group);
  // The group leaves its registry at the hand-over, before any collect.
  EXPECT_EQ(device_->renderTargetGroupCount(), groups - 1);

  struct Case {
    uint32_t kind;
    int assertLines;
  } cases[] = {{0, 0}, {2, 0}, {3, 0}, {7, 1}};  // a kind-2 object that is in no registry is still queued
  for (const Case& c : cases) {
    gDestroyed = 0;
    // The log keeps lines from earlier cases, so only the difference counts.
    const int before = log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false");
    zuHandToReleaser(new Holder(c.kind, nullptr, 0));
    EXPECT_EQ(device_->renderPassCount(), passes) << c.kind;
    EXPECT_FALSE(device_->collector()->isEmpty()) << c.kind;
    collect();
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false") - before, c.assertLines) << c.kind;
  }
}

TEST_F(GfxCollectorTest, AfterTerminateAReleaseDestroysAtOnce) {
  device_->terminate();
  CapturedLog log;
  auto* probe = new Probe;
  probe->grab();
  EXPECT_TRUE(zuDeviceObject::release(probe));
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(gNativeReleases, 1);
  EXPECT_EQ(log.startingWith("<zuDevice::releaseObject> no garbage collector").size(), 1u);
}

TEST_F(GfxCollectorTest, WithoutADeviceAReleaseStopsAtTheCheckAndLeavesTheObject) {
  // The framework calls TearDown again after the body, so the fixture has to stand a second call.
  TearDown();
  ReturningAssertions assertions;
  auto* probe = new Probe;
  probe->grab();
  zuDeviceObject::release(probe);
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"impl"}));
  EXPECT_EQ(gDestroyed, 0);
  // The release neither queued nor destroyed the probe, so the test still owns it.
  delete probe;
}

TEST(GfxCollector, DestroyingAFilledCollectorFailsTheCheck) {
  std::recursive_mutex mutex;
  auto* collector = new zuGarbageCollector(mutex);
  auto* probe = new Probe;
  collector->push(probe);
  collector->push(nullptr);
  {
    ReturningAssertions assertions;
    delete collector;
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{"!objects.size()"}));
  }
  // The collector's destructor leaves queued objects alive, so this is the probe's only delete.
  delete probe;
}

// Releases from four threads while the render thread collects: every object dies exactly once.
TEST_F(GfxCollectorTest, ReleasesFromFourThreadsDuringCollects) {
  constexpr int kThreads = 4, kPerThread = 2000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&running] {
      for (int i = 0; i < kPerThread; ++i) {
        zuGrab<Probe> probe(new Probe);
        zuGrab<Probe> second = probe;
        // The copy still holds a reference, so the last release comes from its destructor at the
        // end of the iteration, on the worker thread.
        probe.reset();
      }
      // Counted down after a thread's last release, so the collecting loop can't end while
      // releases are still to come.
      --running;
    });
  while (running > 0) device_->collector()->collect();
  for (std::thread& thread : threads) thread.join();
  // Picks up objects queued after the loop's last pass had looked.
  device_->collector()->collect();
  // 4 * 2000 = 8000; fewer would mean a lost object, more a double destruction.
  EXPECT_EQ(gDestroyed, kThreads * kPerThread);
  EXPECT_EQ(gNativeReleases, kThreads * kPerThread);
}

}  // namespace
