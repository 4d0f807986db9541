// The scene-object base: its matrices from the base placement, the rotation units, the default
// drawing operations, the copy, and the handles that share objects and drawers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scene/adv_object_support.h"
#include "game/scene/objects/adv_object.h"
#include "game/scene/objects/tests/adv_object_test_support.h"

namespace brisk::game {
namespace {

using testing::RecordingSprite;
using Calls = std::vector<std::string>;

class ObjectPlainObject : public AdvObject {
 public:
  explicit ObjectPlainObject(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~ObjectPlainObject() override {
    if (destroyed_) ++*destroyed_;
  }

 private:
  int* destroyed_;
};

void expectMatrixNear(const AdvMat4& actual, const AdvMat4& expected) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(actual.m[i][j], expected.m[i][j], 1e-5f) << i << "," << j;
  }
}

AdvVec3 transformPoint(const AdvMat4& m, const AdvVec3& p) {
  const AdvVec4 out = mat4TransformVec4(m, {p.x, p.y, p.z, 1.0f});
  return {out.x, out.y, out.z};
}

TEST(AdvObject, StartsAsIdentityAndIsCleanAfterOneUpdate) {
  ObjectPlainObject object;
  EXPECT_TRUE(object.isDirty());
  for (const AdvMat4* m : {&object.worldMatrix(), &object.localMatrix(), &object.planarMatrix()}) {
    EXPECT_EQ(*m, AdvMat4{});
  }
  object.update(1.0f / 30, false);
  EXPECT_FALSE(object.isDirty());
  EXPECT_EQ(object.worldMatrix(), AdvMat4{});
  EXPECT_EQ(object.currentScale(), (AdvVec3{1, 1, 1}));
}

TEST(AdvObject, CleanObjectWithoutAnimationsKeepsItsMatrices) {
  class Probe : public AdvObject {
   public:
    void moveQuietly(const AdvVec3& position) { basePosition_ = position; }
  } object;
  object.setBasePosition({5, 6, 7});
  object.update(0.1f, false);
  const AdvMat4 world = object.worldMatrix();
  EXPECT_EQ(world.m[3][0], 5.0f);
  // Only a setter marks the object dirty; until then updates leave the matrices alone.
  object.moveQuietly({50, 60, 70});
  for (int frame = 0; frame < 5; ++frame) object.update(0.1f, true);
  EXPECT_EQ(object.worldMatrix(), world);
  object.setBaseScale(1.0f);
  object.update(0.1f, false);
  EXPECT_EQ(object.worldMatrix().m[3][0], 50.0f);
}

TEST(AdvObject, ScaleTwoDoublesTheRotationBlock) {
  ObjectPlainObject object;
  object.setBaseRotation({10, 20, 30});
  object.setBaseScale(2.0f);
  object.update(0.0f, false);
  EXPECT_EQ(object.currentScale(), (AdvVec3{2, 2, 2}));
  AdvMat4 doubled = mat4EulerDegrees({10, 20, 30});
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) doubled.m[i][j] *= 2.0f;
  }
  expectMatrixNear(object.localMatrix(), doubled);
}

TEST(AdvObject, WorldMatrixRotatesScalesThenTranslates) {
  ObjectPlainObject object;
  object.setBasePosition({100, 0, 0});
  object.setBaseRotation({0, 0, 90});
  object.setBaseScale(3.0f);
  object.update(0.0f, false);
  const AdvVec3 moved = transformPoint(object.worldMatrix(), {1, 0, 0});
  EXPECT_NEAR(moved.x, 100.0f, 1e-4f);
  EXPECT_NEAR(moved.y, 3.0f, 1e-4f);
  // The planar matrix turns about z alone: x and y rotations stay out of it.
  object.setBaseRotation({45, 30, 90});
  object.update(0.0f, false);
  const AdvVec3 flat = transformPoint(object.planarMatrix(), {1, 0, 0});
  EXPECT_NEAR(flat.x, 0.0f, 1e-4f);
  EXPECT_NEAR(flat.y, 3.0f, 1e-4f);
  EXPECT_NEAR(flat.z, 0.0f, 1e-4f);
}

TEST(AdvObject, RotationUnitsRoundTrip) {
  ObjectPlainObject object;
  AdvVec3 units, degrees;
  object.rotationOut(units, {10, 20, 30});
  object.rotationIn(degrees, units);
  EXPECT_NEAR(degrees.x, 10.0f, 1e-4f);
  EXPECT_NEAR(degrees.y, 20.0f, 1e-4f);
  EXPECT_NEAR(degrees.z, 30.0f, 1e-4f);
  object.rotationOut(units, {90, 0, 0});
  EXPECT_EQ(units, (AdvVec3{0, 16384, 0}));
}

TEST(AdvObject, DrawingOperationsGoToTheSpriteWhenThereIsOne) {
  ObjectPlainObject bare;
  bare.prepare(nullptr);
  bare.setTarget(nullptr, nullptr);
  bare.setLevel(0.5f);
  EXPECT_EQ(bare.record(nullptr, nullptr), nullptr);

  auto* sprite = makeHandle<RecordingSprite>();
  ObjectPlainObject object;
  object.setSprite(sprite);
  object.prepare(nullptr);
  const AdvPassState* state = object.record(nullptr, nullptr);
  EXPECT_EQ(object.record(nullptr, state), state);
  object.setTarget(reinterpret_cast<zvkTextureData*>(sprite), nullptr);
  object.setLevel(0.5f);
  EXPECT_EQ(sprite->calls, (Calls{"prepare", "record", "record after", "target", "mask none", "level 5"}));
  releaseHandle(sprite);
}

TEST(AdvObjectHandles, MakeReleaseAssignAndMove) {
  int destroyed = 0;
  ObjectPlainObject* a = makeHandle<ObjectPlainObject>(&destroyed);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->referenceCount(), 1);

  ObjectPlainObject* none = nullptr;
  releaseHandle(none);
  EXPECT_EQ(none, nullptr);

  assignHandle(a, a);
  EXPECT_EQ(a->referenceCount(), 1);

  ObjectPlainObject* b = nullptr;
  assignHandle(b, a);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->referenceCount(), 2);

  ObjectPlainObject* c = makeHandle<ObjectPlainObject>(&destroyed);
  moveHandle(c, b);  // c's own object goes, c takes b's reference
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, a);
  EXPECT_EQ(a->referenceCount(), 2);

  assignHandle(c, none);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(a->referenceCount(), 1);
  releaseHandle(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(destroyed, 2);
}

// The drawer is shared through the objects' references: copies add one, destroyed objects give theirs
// back, and the last one destroys it.
TEST(AdvObjectHandles, SpriteCountsFollowTheObjects) {
  int spritesDestroyed = 0;
  auto* sprite = makeHandle<RecordingSprite>(&spritesDestroyed);
  auto* first = makeHandle<ObjectPlainObject>();
  auto* second = makeHandle<ObjectPlainObject>();
  first->setSprite(sprite);
  first->setSprite(sprite);
  EXPECT_EQ(sprite->referenceCount(), 2);
  second->copyBase(*first);
  EXPECT_EQ(sprite->referenceCount(), 3);
  second->copyBase(*second);
  EXPECT_EQ(sprite->referenceCount(), 3);
  EXPECT_TRUE(second->isDirty());
  releaseHandle(sprite);
  releaseHandle(first);
  EXPECT_EQ(spritesDestroyed, 0);
  EXPECT_EQ(second->sprite()->referenceCount(), 1);
  releaseHandle(second);
  EXPECT_EQ(spritesDestroyed, 1);
}

TEST(AdvObjectSupport, RotateMatrixTurnsBeforeTheMatrix) {
  const AdvMat4 move = mat4Translate(AdvMat4{}, {10, 0, 0});
  const AdvMat4 turned = rotateMatrix(move, 1.5707964f, {0, 0, 2});
  const AdvVec3 p = transformPoint(turned, {1, 0, 0});
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  // The same turn as the Euler rotation about z.
  expectMatrixNear(rotateMatrix(AdvMat4{}, 0.5f, {0, 0, 1}), mat4EulerDegrees({0, 0, 0.5f / 0.017453292f}));
  expectMatrixNear(rotateMatrix(AdvMat4{}, 0.7f, {1, 0, 0}), mat4EulerDegrees({0.7f / 0.017453292f, 0, 0}));
  EXPECT_EQ(rotateMatrix(move, 0.0f, {0, 1, 0}), move);
  EXPECT_EQ(rotateMatrix(move, 1.0f, {0, 0, 0}), move);
}

TEST(AdvObjectSupport, BezierSegmentAtItsEdgesAndOnALine) {
  const AdvVec2 p0{0, 0}, p1{0.25f, 0.5f}, p2{0.75f, 1.5f}, p3{1, 2};  // handles on y = 2x
  EXPECT_EQ(evaluateBezierSegment(p0, p1, p2, p3, 0.0f), 0.0f);
  EXPECT_EQ(evaluateBezierSegment(p0, p1, p2, p3, -0.5f), 0.0f);
  EXPECT_EQ(evaluateBezierSegment(p0, p1, p2, p3, 1.5f), 2.0f);
  for (float x : {0.1f, 0.33f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(evaluateBezierSegment(p0, p1, p2, p3, x), 2 * x, 1e-4f);
  // An ease-in curve stays below its chord.
  EXPECT_LT(evaluateBezierSegment({0, 0}, {0.5f, 0}, {1, 0.5f}, {1, 1}, 0.5f), 0.3f);
}

// Samples that share one x (a curve standing still in x) bracket only that x; the earlier sample's y
// stands for it instead of a division by zero.
TEST(AdvObjectSupport, BezierSegmentWithCoincidentSamples) {
  const AdvVec2 p0{0.5f, 0.2f}, p1{0.5f, 0.4f}, p2{0.5f, 0.6f}, p3{0.5f, 0.8f};
  EXPECT_EQ(evaluateBezierSegment(p0, p1, p2, p3, 0.5f), 0.2f);
  EXPECT_EQ(evaluateBezierSegment(p0, p1, p2, p3, 0.7f), 0.8f);
  // No sample pair brackets a progress that is not a number.
  EXPECT_EQ(evaluateBezierSegment(p0, p1, p2, p3, std::nanf("")), 0.0f);
}

}  // namespace
}  // namespace brisk::game
