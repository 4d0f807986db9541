// Host threads working on the world while the render thread runs unpaced frames: gravity, filters,
// activation, forces, bounds, object creation and release, ray casts and sweeps. Run under the
// ThreadSanitizer build, the checker sees every one of these against the frames.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "engine/phy/tests/phy_test_world.h"

namespace {

using namespace phy_test;

class PhyThreads : public PhysicsWorld {};

TEST_F(PhyThreads, HostThreadsChangeObjectsAndQueryDuringUnpacedFrames) {
  RecordingListener ground;
  auto box = staticBox(&ground, {40, 2, 40, 0});
  std::vector<std::unique_ptr<RecordingListener>> owners;
  std::vector<zuGrab<zuPhyObject>> balls;
  for (int i = 0; i < 16; ++i) {
    owners.push_back(std::make_unique<RecordingListener>(translation(float(i % 4) * 2 - 3, 2 + float(i / 4), 0)));
    balls.push_back(sphere(owners.back().get()));
  }
  zuGrab<zuPhyShape> probe = zuPhyCreateShape({zuPHY_SHAPE_SPHERE, {0.5f, 0.5f, 0.5f, 0}, zuMatrix::identity()});
  std::atomic<bool> running{true};
  std::atomic<int> frames{0}, rayHits{0}, sweeps{0}, made{0};
  std::atomic<int> settingsRounds{0}, forcesRounds{0}, queryRounds{0};

  // At least 400 frames, and on until every host thread has had its turns among them: on a crowded
  // machine a thread can start after 400 frames have already run.
  std::thread render([&] {
    constexpr int kRounds = 20;
    while (frames.load() < 400 || settingsRounds.load() < kRounds || forcesRounds.load() < kRounds ||
           queryRounds.load() < kRounds || made.load() < kRounds) {
      frame();
      frames.fetch_add(1);
    }
    running = false;
  });
  std::thread settings([&] {
    for (int n = 0; running; ++n) {
      zuPhySetGravity({0, n % 2 ? -10.0f : -9.0f, 0, 0});
      zuPhyObject* ball = balls[n % balls.size()].get();
      ball->setMask(n % 3 ? 1 : 3);
      ball->setGroup(1);
      ball->setActive(true);
      zuPhySetDebugDraw(n % 7 == 0);
      ball->aabb();
      settingsRounds.fetch_add(1);
    }
  });
  std::thread forces([&] {
    for (int n = 0; running; ++n) {
      zuPhyObject* ball = balls[n % balls.size()].get();
      ball->applyCentralForce({0, 5, 0});
      ball->applyForce({1, 0, 0}, {0, 0.1f, 0});
      if (n % 11 == 0) ball->clearForce();
      forcesRounds.fetch_add(1);
    }
  });
  std::thread queries([&] {
    for (int n = 0; running; ++n) {
      float x = float(n % 8) - 4;
      zuPhyRaycast({{x, 20, 0, 1}, {x, -20, 0, 1}, -1, -1}, [&](const zuPhyHitResult& hit) {
        if (hit.object) rayHits.fetch_add(1);
      });
      zuPhyAllHitRaycast({{x, 20, 0, 1}, {x, -20, 0, 1}, -1, -1}, [](const zuPhyHitResult&) {});
      if (zuPhyConvexSweepTest({probe.get(), {x, 20, 0, 1}, {x, -20, 0, 1}, -1, -1}, nullptr)) sweeps.fetch_add(1);
      zuPhyAllHitConvexSweepTest({probe.get(), {x, 20, 0, 1}, {x, -20, 0, 1}, -1, -1}, [](const zuPhyHitResult&) {});
      queryRounds.fetch_add(1);
    }
  });
  // Each made object lives through two frame starts, so a frame steps it before it is released: the
  // spheres' owner is moved by those frames.
  std::atomic<int> madeSpheresMoves{0};
  std::thread makers([&] {
    RecordingListener owner(translation(10, 5, 10));
    for (int n = 0; running; ++n) {
      zuGrab<zuPhyObject> object = n % 2 ? sphere(&owner) : staticBox(&owner, {1, 1, 1, 0});
      const int at = frames.load();
      while (running && frames.load() < at + 2) std::this_thread::yield();
      made.fetch_add(1);
      zuPhyReleaseObject(object.get());
    }
    madeSpheresMoves.store(owner.moves);
  });
  render.join();
  settings.join();
  forces.join();
  queries.join();
  makers.join();
  // The frames stepped every ball and wrote it back to its owner, and stepped the made spheres.
  for (size_t i = 0; i < owners.size(); ++i) EXPECT_GT(owners[i]->moves, 0) << i;
  EXPECT_GT(madeSpheresMoves.load(), 0);
  EXPECT_GT(rayHits.load(), 0);
  EXPECT_GT(sweeps.load(), 0);
  // The world settles: every made object left it again.
  frame();
  frame();
  EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), balls.size() + 1);
}

}  // namespace
