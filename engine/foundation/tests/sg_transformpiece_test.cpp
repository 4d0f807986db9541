/*
 * Exercises transforms on a chain of three nodes: how local and world matrices are derived from
 * each other, how a change spreads down, and how both are reached as properties. The world matrix
 * is the local one multiplied by the parent's world, in that order, because translations sit in
 * row 3. A setter updates the piece it is called on and leaves the pieces below alone, so their
 * worlds stay old until updateHierarchy() runs. Several tests depend on that order of calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;

namespace {

// The three values land in elements 12, 13 and 14 of the flat array, which is where the property
// test reads them.
zuMatrix translation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

// A factor of 0 gives a matrix without an inverse, which the singular case relies on.
zuMatrix scale(float s) {
  zuMatrix m = zuMatrix::identity();
  m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = s;
  return m;
}

// For results that went through an inverse, where rounding rules out an exact comparison. The
// failing element's index is printed.
void expectNear(const zuMatrix& a, const zuMatrix& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << i;
}

// top(T) ─ mid(T) ─ leaf(T)
class TransformTest : public SgDatabaseTest {
protected:
  // Each node comes with its transform already attached, and the plain piece pointers stay valid
  // while the nodes hold them.
  void SetUp() override {
    SgDatabaseTest::SetUp();
    top_ = zuTransformPiece::createTransformNode();
    midNode_ = zuTransformPiece::createTransformNode();
    leafNode_ = zuTransformPiece::createTransformNode();
    midNode_->setParent(top_.get());
    leafNode_->setParent(midNode_.get());
    topT_ = top_->getPiece<zuTransformPiece>();
    midT_ = midNode_->getPiece<zuTransformPiece>();
    leafT_ = leafNode_->getPiece<zuTransformPiece>();
  }
  void TearDown() override {
    top_.reset();
    midNode_.reset();
    leafNode_.reset();
    SgDatabaseTest::TearDown();
  }
  zuGrab<zuNode> top_, midNode_, leafNode_;
  zuTransformPiece *topT_, *midT_, *leafT_;
};

TEST_F(TransformTest, CreateTransformNode) {
  EXPECT_STREQ(top_->name().str(), "transform");
  ASSERT_NE(topT_, nullptr);
  EXPECT_EQ(top_->firstPiece(), topT_);
  EXPECT_STREQ(topT_->name().str(), "transform");
  EXPECT_EQ(topT_->localMatrix(), zuMatrix::identity());
  EXPECT_TRUE(topT_->inheritsTransform());
  EXPECT_EQ(midT_->findParentTransform(), topT_);
  EXPECT_EQ(topT_->findParentTransform(), nullptr);
  // A second transform on the same node is not the first one's parent.
  zuTransformPiece::create()->setOwner(midNode_.get());
  // The new transform went to the head of the list, so getPiece() returns it and not midT_. Its
  // search starts at the parent node and so finds topT_, passing over midT_ beside it.
  EXPECT_EQ(midNode_->getPiece<zuTransformPiece>()->findParentTransform(), topT_);
}

TEST_F(TransformTest, SettersDeriveTheOtherMatrix) {
  topT_->setLocalMatrix(translation(1, 2, 3));
  EXPECT_EQ(topT_->worldMatrix(), translation(1, 2, 3));  // no parent: both equal
  midT_->setLocalMatrix(zuMatrix::identity());
  EXPECT_EQ(midT_->worldMatrix(), translation(1, 2, 3));
  // Solves for the local matrix: the wanted world equals the parent's, so nothing is left over and
  // the local one is the identity.
  midT_->setWorldMatrix(translation(1, 2, 3));
  expectNear(midT_->localMatrix(), zuMatrix::identity());
  // Scales by 2, then moves by 1 along x. To reach (5, 4, 3) below, the local translation must be
  // ((5 - 1) / 2, 4 / 2, 3 / 2) = (2, 2, 1.5) with a scale of 0.5. The check multiplies back
  // instead of spelling that out.
  topT_->setLocalMatrix(zuMatrixMultiply(scale(2), translation(1, 0, 0)));
  midT_->setWorldMatrix(translation(5, 4, 3));
  expectNear(zuMatrixMultiply(midT_->localMatrix(), topT_->worldMatrix()), translation(5, 4, 3));
  // Once inheritance is off the parent no longer counts, and local and world are the same.
  midT_->setInheritsTransform(false);
  midT_->setWorldMatrix(translation(9, 9, 9));
  EXPECT_EQ(midT_->localMatrix(), translation(9, 9, 9));
}

// Deriving a local matrix needs the inverse of the parent's world, which a scale of 0 does not
// have. The setter then changes neither matrix and logs a warning, so no infinite or undefined
// numbers get into the piece.
TEST_F(TransformTest, SingularParentKeepsBothMatrices) {
  midT_->setLocalMatrix(translation(1, 1, 1));
  topT_->setLocalMatrix(scale(0));
  const zuMatrix before = midT_->localMatrix();
  // Still (1, 1, 1), because changing topT_ did not touch the piece below it.
  const zuMatrix worldBefore = midT_->worldMatrix();
  CapturedLog log;
  midT_->setWorldMatrix(translation(4, 5, 6));
  EXPECT_EQ(midT_->localMatrix(), before);
  EXPECT_EQ(midT_->worldMatrix(), worldBefore);
  for (float v : midT_->localMatrix().m) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(log.count(zuLOG_WARN,
                      "<zuTransformPiece::setWorldMatrix()> parent world matrix is singular; local matrix kept "
                      "</transform:transform>"),
            1);
  // The output starts with a recognisable value to show that a failed inverse leaves it unwritten.
  zuMatrix out = translation(7, 7, 7);
  EXPECT_FALSE(zuMatrixAffineInverse(scale(0), &out));
  EXPECT_EQ(out, translation(7, 7, 7));
}

// Translations add up along the chain. The leaf's world was set to (0, 1, 1) while the top stood
// at the origin; after the top moves by 10 and the update runs, it is (10, 0, 0) + (0, 1, 0) + (0,
// 0, 1) = (10, 1, 1).
TEST_F(TransformTest, UpdateHierarchyStopsBelowNonInheriting) {
  midT_->setLocalMatrix(translation(0, 1, 0));
  leafT_->setLocalMatrix(translation(0, 0, 1));
  topT_->setLocalMatrix(translation(10, 0, 0));  // children keep stale worlds until the update
  EXPECT_EQ(leafT_->worldMatrix(), translation(0, 1, 1));
  topT_->updateHierarchy();
  EXPECT_EQ(midT_->worldMatrix(), translation(10, 1, 0));
  EXPECT_EQ(leafT_->worldMatrix(), translation(10, 1, 1));
  // Moving a non-inheriting transform leaves its subtree's worlds stale; an update from the top
  // stops at it, so the subtree does not follow.
  midT_->setInheritsTransform(false);
  midT_->setWorldMatrix(translation(50, 0, 0));
  topT_->setLocalMatrix(translation(20, 0, 0));
  topT_->updateHierarchy();
  EXPECT_EQ(topT_->worldMatrix(), translation(20, 0, 0));
  EXPECT_EQ(midT_->worldMatrix(), translation(50, 0, 0));
  EXPECT_EQ(leafT_->worldMatrix(), translation(10, 1, 1));
  midT_->updateHierarchy();  // an update from the moved transform itself reaches its subtree
  EXPECT_EQ(leafT_->worldMatrix(), translation(50, 0, 1));
}

// Writing "local" by key must also refresh the world matrix, as the setter does: (4, 5, 6) under a
// parent at (1, 2, 3) reads back as (5, 7, 9).
TEST_F(TransformTest, LocalByKeyWorldByKey) {
  topT_->setLocalMatrix(translation(1, 2, 3));
  const float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  EXPECT_TRUE(midT_->setProperty(zuKey("local"), zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.writeFloatArray(local, 16);
  })));
  float world[16] = {};
  ASSERT_EQ(top_->getPropertyByPath("transform:transform.world").copyTo(world, 0, 16), 16);
  EXPECT_EQ(world[12], 5.0f);
  EXPECT_EQ(world[13], 7.0f);
  EXPECT_EQ(world[14], 9.0f);
  // Twelve numbers set the first three rows; row 3 keeps its identity values.
  const float twelve[12] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
  midT_->setProperty(zuKey("local"), zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(twelve, 12); }));
  // Row 3 held 4, 5, 6 from the first write. Equality with a pure scale shows that a short write
  // resets that row and does not keep the old translation.
  EXPECT_EQ(midT_->localMatrix(), scale(2));
  const zuPropertyDescriptor* d = midT_->findPropertyDescription(zuKey("local"));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->label.str(), "Local");
  EXPECT_STREQ(d->uiSpec(midT_, d).findValue(zuKey("control")).toString(), "matrix44");
  EXPECT_TRUE(midT_->findPropertyDescription(zuKey("world"))->flags & zuPropertyFlags::HIDDEN);
}

}  // namespace
