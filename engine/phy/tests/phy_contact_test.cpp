// Contact reports: begin, stay and end per pair of objects, their points, released and inactive
// objects, triggers, a compound's two manifolds in one frame, the pair's key, and owners that make
// and release objects from inside a report.

#include <gtest/gtest.h>

#include <functional>

#include "engine/phy/src/bullet/phy_bullet_contacts.h"
#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "engine/phy/tests/phy_test_world.h"
#include "zu/foundation/crc.h"

namespace {

using namespace phy_test;

class PhyContact : public PhysicsWorld {};

using Calls = std::vector<std::string>;

TEST_F(PhyContact, ABallOnTheBoxBeginsAndStaysInOneFrameStaysThenEndsWhenLifted) {
  RecordingListener ground, ball(translation(0, 1.49f, 0));
  auto box = staticBox(&ground);
  auto body = sphere(&ball);
  // A frame of no ticks steps nothing, and still gathers and reports the contacts.
  frame(0);
  EXPECT_EQ(ground.take(), (Calls{"resolve", "begin", "stay"}));
  EXPECT_EQ(ball.take(), (Calls{"resolve", "begin", "stay"}));
  EXPECT_FLOAT_EQ(ball.y(), 1.49f);
  for (int n = 0; n < 3; ++n) {
    frame();
    EXPECT_EQ(ground.take(), (Calls{"stay"}));
    EXPECT_EQ(ball.take(), (Calls{"stay"}));
  }
  // Each side's report names itself first; the points lie on its own surface (the ball's lowest
  // point and the box top, both at y = 1).
  const zuPhyContactInfo& mine = ball.contacts.back();
  EXPECT_EQ(mine.self, body.get());
  EXPECT_EQ(mine.other, box.get());
  EXPECT_NEAR(mine.pointOnSelf.y, 1.0f, 0.02f);
  EXPECT_NEAR(mine.pointOnOther.y, 1.0f, 0.02f);
  EXPECT_EQ(mine.pointOnSelf.w, 1.0f);
  const zuPhyContactInfo& theirs = ground.contacts.back();
  EXPECT_EQ(theirs.self, box.get());
  EXPECT_EQ(theirs.pointOnSelf.y, mine.pointOnOther.y);
  EXPECT_EQ(theirs.pointOnOther.y, mine.pointOnSelf.y);
  body->setWorldMatrix(translation(0, 10, 0));
  frame();
  EXPECT_EQ(ground.take(), (Calls{"end"}));
  EXPECT_EQ(ball.take(), (Calls{"end"}));
  frame();
  EXPECT_TRUE(ball.take().empty());
  EXPECT_EQ(zuPhyCurrentWorld()->contacts()->pairCount(), 0u);
}

TEST_F(PhyContact, ReleasedAndInactiveObjectsEndTheirPairsAndMakeNone) {
  RecordingListener ground, left(translation(-0.6f, 1.49f, 0)), right(translation(0.6f, 1.49f, 0));
  auto box = staticBox(&ground);
  auto leaving = sphere(&left);
  auto resting = sphere(&right);
  frame();
  ground.take();
  left.take();
  right.take();
  // Released: the owner is forgotten at once, so only the box hears the end.
  zuPhyReleaseObject(leaving.get());
  // Switched off: its simulation stops and its pair ends.
  resting->setActive(false);
  EXPECT_EQ(static_cast<zuPhyRigidBody*>(resting.get())->body()->getActivationState(), DISABLE_SIMULATION);
  frame();
  EXPECT_EQ(ground.take(), (Calls{"end", "end"}));
  EXPECT_TRUE(left.take().empty());
  EXPECT_EQ(right.take(), (Calls{"end"}));
  frame();
  EXPECT_TRUE(ground.take().empty());
  EXPECT_TRUE(right.take().empty());
  // An object made inactive never begins.
  RecordingListener idle(translation(-0.6f, 1.49f, -0.6f));
  auto quiet = sphere(&idle);
  quiet->setActive(false);
  frame();
  frame();
  EXPECT_EQ(idle.take(), (Calls{"resolve"}));
  EXPECT_TRUE(ground.take().empty());
}

TEST_F(PhyContact, ATriggerLetsABodyThroughAndBothHearTheContact) {
  RecordingListener zone, ball(translation(0, 3, 0));
  zuPhyCreateObjectArgs trigger;
  auto volume = makeObject(trigger, &zone, zuPHY_SHAPE_BOX, {2, 2, 2, 0});
  auto body = sphere(&ball);
  Calls zoneCalls, ballCalls;
  for (int n = 0; n < 90; ++n) {
    frame();
    for (auto& call : zone.take()) zoneCalls.push_back(call);
    for (auto& call : ball.take()) ballCalls.push_back(call);
  }
  // The ball fell through the whole box.
  EXPECT_LT(ball.y(), -2.0f);
  ASSERT_GE(zoneCalls.size(), 4u);
  EXPECT_EQ(zoneCalls[1], "begin");
  EXPECT_EQ(zoneCalls.back(), "end");
  EXPECT_EQ(std::count(zoneCalls.begin(), zoneCalls.end(), "begin"), 1);
  EXPECT_EQ(ballCalls, (Calls(zoneCalls.begin(), zoneCalls.end())));
}

TEST_F(PhyContact, TwoManifoldsOfOnePairInItsFirstFrameMakeOneBeginAndOneEnd) {
  // A compound of two spheres side by side, both touching the box top: two manifolds, one pair.
  RecordingListener ground, pair(translation(0, 1.49f, 0));
  auto box = staticBox(&ground);
  zuPhyCreateRigidBodyArgs args;
  args.mass = 1;
  args.listener = &pair;
  auto twin = zuPhyCreateObject(args);
  twin->createShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, translation(-0.5f, 0, 0)});
  twin->createShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, translation(0.5f, 0, 0)});
  twin->setActive(true);
  frame();
  EXPECT_EQ(ground.take(), (Calls{"resolve", "begin", "stay"}));
  EXPECT_EQ(pair.take(), (Calls{"resolve", "begin", "stay"}));
  EXPECT_EQ(zuPhyCurrentWorld()->contacts()->pairCount(), 1u);
  twin->setWorldMatrix(translation(0, 10, 0));
  frame();
  EXPECT_EQ(ground.take(), (Calls{"end"}));
  EXPECT_EQ(pair.take(), (Calls{"end"}));
}

// Another pair of addresses, in the same order, whose key bytes (lower address first) have the same
// CRC-32 as (a, b)'s: the CRC is linear in flipped bits, so flips that change nothing are found by
// elimination. Flips keep the order: bits below the two addresses' highest differing bit, in either
// address alone, and bits above it, in both at once.
std::pair<const void*, const void*> sameCrcAs(const void* a, const void* b) {
  uintptr_t lower = std::min(uintptr_t(a), uintptr_t(b)), upper = std::max(uintptr_t(a), uintptr_t(b));
  auto crcOf = [](uintptr_t x, uintptr_t y) {
    const uintptr_t key[2] = {x, y};
    return zuCrc32(key, sizeof(key), 0);
  };
  const uint32_t base = crcOf(lower, upper);
  int high = 63;
  while (!(((lower ^ upper) >> high) & 1)) --high;
  struct Row {
    uint32_t change;
    uintptr_t lowerFlip, upperFlip;
  };
  std::vector<Row> rows;
  for (int bit = 0; bit < 64; ++bit) {
    const uintptr_t flip = uintptr_t(1) << bit;
    if (bit < high) {
      rows.push_back({crcOf(lower ^ flip, upper) ^ base, flip, 0});
      rows.push_back({crcOf(lower, upper ^ flip) ^ base, 0, flip});
    } else if (bit > high) {
      rows.push_back({crcOf(lower ^ flip, upper ^ flip) ^ base, flip, flip});
    }
  }
  std::vector<Row> basis;  // each with its own lowest bit, which no other basis row has
  for (Row row : rows) {
    for (const Row& b : basis)
      if (row.change & (b.change & -b.change)) row = {row.change ^ b.change, row.lowerFlip ^ b.lowerFlip, row.upperFlip ^ b.upperFlip};
    if (!row.change && (row.lowerFlip || row.upperFlip))
      return {reinterpret_cast<const void*>(lower ^ row.lowerFlip), reinterpret_cast<const void*>(upper ^ row.upperFlip)};
    const uint32_t pivot = row.change & -row.change;
    for (Row& b : basis)
      if (b.change & pivot) b = {b.change ^ row.change, b.lowerFlip ^ row.lowerFlip, b.upperFlip ^ row.upperFlip};
    basis.push_back(row);
  }
  return {nullptr, nullptr};
}

TEST_F(PhyContact, APairIsFoundByItsTwoObjectsInEitherOrderAndByNothingElse) {
  RecordingListener ground, ball(translation(0, 1.49f, 0));
  auto box = staticBox(&ground);
  auto body = sphere(&ball);
  frame();
  zuPhyContactRegistry* contacts = zuPhyCurrentWorld()->contacts();
  zuPhyContactPair* pair = contacts->find(box.get(), body.get());
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(contacts->find(body.get(), box.get()), pair);
  const void* key[2] = {std::min<const void*>(box.get(), body.get()), std::max<const void*>(box.get(), body.get())};
  EXPECT_EQ(pair->getKey(), zuCrc32(key, sizeof(key), 0));
  // Another pair of addresses with the same CRC is not this pair.
  auto [x, y] = sameCrcAs(body.get(), box.get());
  ASSERT_NE(x, nullptr);
  const void* forged[2] = {x, y};
  ASSERT_EQ(zuCrc32(forged, sizeof(forged), 0), pair->getKey());
  EXPECT_EQ(contacts->find(static_cast<const zuPhyObject*>(x), static_cast<const zuPhyObject*>(y)), nullptr);
  EXPECT_EQ(contacts->find(static_cast<const zuPhyObject*>(y), static_cast<const zuPhyObject*>(x)), nullptr);
}

// An owner that runs a step of its own from inside its begin report.
struct ReactingListener : RecordingListener {
  using RecordingListener::RecordingListener;
  std::function<void()> onBegin;
  void onContactBegin(const zuPhyContactInfo& info) override {
    RecordingListener::onContactBegin(info);
    if (onBegin) std::exchange(onBegin, nullptr)();
  }
};

TEST_F(PhyContact, AnOwnerMakesAndReleasesObjectsFromInsideAReport) {
  RecordingListener ground, spawnOwner(translation(5, 0, 0)), doomedOwner(translation(-5, 0, 0));
  ReactingListener ball(translation(0, 1.49f, 0));
  auto box = staticBox(&ground);
  auto doomed = staticBox(&doomedOwner);
  auto body = sphere(&ball);
  zuGrab<zuPhyObject> spawned;
  ball.onBegin = [&] {
    spawned = staticBox(&spawnOwner);
    zuPhyReleaseObject(doomed.get());
    zuPhySetGravity({0, -20, 0, 0});
    EXPECT_TRUE(zuPhyRaycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, nullptr));
  };
  frame();
  ASSERT_TRUE(spawned);
  EXPECT_EQ(doomed->flags() & zuPhyObject::RELEASED, zuPhyObject::RELEASED);
  EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), 2u);  // the released box left at finishFrame
  EXPECT_TRUE(spawnOwner.take().empty());
  frame();
  EXPECT_EQ(spawnOwner.take(), (Calls{"resolve"}));
  EXPECT_EQ(zuPhyCurrentWorld()->activeObjectCount(), 3u);
  EXPECT_EQ(zuPhyCurrentWorld()->dynamicsWorld()->getGravity().y(), -20.0);
}

}  // namespace
