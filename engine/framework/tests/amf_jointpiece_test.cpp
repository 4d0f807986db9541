// Joints over the skinned bar's bones: the world matrix as H x P with the axis rows times 100 against
// the double-precision reference of the matrix convention table, world writes through the actor's
// affine inverse, local and SRT writes, the fourteen reflected properties, groups and uids, the
// subtree builder's order, and the values a shorter array or a singular actor leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/transformpiece.h"

namespace {

using amf::testing::DMatrix;
using amf::testing::matricesNear;
using amf::testing::toDouble;
using amf::testing::toFloat;
using zu::amf::zuActorPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

zuPackVar floats(std::initializer_list<float> values) {
  const std::vector<float> v(values);
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(v.data(), uint32_t(v.size())); });
}

zuPackVar number(double v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeDouble(v); });
}

zuMatrix matrixOf(const zuPackVar& v) {
  zuMatrix m{};
  EXPECT_EQ(v.copyTo(m.m, 0, 16), 16);
  return m;
}

TEST(MatrixConvention, TheReferenceAndTheEngineApplyTheLeftMatrixFirstToRowVectors) {
  const double none[3] = {0, 0, 0}, one[3] = {1, 1, 1}, x1[3] = {1, 0, 0}, quarterZ[3] = {0, 0, M_PI / 2};
  const DMatrix move = amf::testing::placement(one, none, x1);
  const DMatrix turn = amf::testing::placement(one, quarterZ, none);
  // The rotated axes are the rows: X goes to Y.
  EXPECT_NEAR(turn.at(0, 1), 1.0, 1e-12);
  EXPECT_NEAR(turn.at(1, 0), -1.0, 1e-12);
  // Moved along X, then turned: the origin ends on +Y; turned first, then moved: on +X.
  const double origin[3] = {0, 0, 0};
  double p[3];
  amf::testing::transformPoint(origin, amf::testing::multiply(move, turn), p);
  EXPECT_NEAR(p[0], 0.0, 1e-12);
  EXPECT_NEAR(p[1], 1.0, 1e-12);
  amf::testing::transformPoint(origin, amf::testing::multiply(turn, move), p);
  EXPECT_NEAR(p[0], 1.0, 1e-12);
  EXPECT_NEAR(p[1], 0.0, 1e-12);
  // The engine's product is the same product.
  EXPECT_TRUE(matricesNear(zu::sg::zuMatrixMultiply(toFloat(move), toFloat(turn)), amf::testing::multiply(move, turn)));
  EXPECT_TRUE(matricesNear(zu::sg::zuMatrixMultiply(toFloat(turn), toFloat(move)), amf::testing::multiply(turn, move)));
  // And the reference inverse undoes every placement of the table.
  for (const amf::testing::ActorPlacement& c : amf::testing::actorPlacements()) {
    const DMatrix m = c.matrix();
    EXPECT_TRUE(matricesNear(toFloat(amf::testing::multiply(m, amf::testing::affineInverse(m))), DMatrix::identity(), 1e-12))
        << c.name;
  }
}

class JointTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    node_ = scene_.actorNode("skinned_bar.scn", &actor_);
    ASSERT_NE(actor_->model(), nullptr);
    bone0_ = actor_->findJoint("bone0");
    bone1_ = actor_->findJoint("bone1");
    bar_ = actor_->findJoint("bar");
    ASSERT_TRUE(bone0_ && bone1_ && bar_);
  }
  zu::sg::zuTransformPiece* transform() { return node_->getPiece<zu::sg::zuTransformPiece>(); }

  zuNode* node_ = nullptr;
  zuActorPiece* actor_ = nullptr;
  zuJointPiece* bone0_ = nullptr;
  zuJointPiece* bone1_ = nullptr;
  zuJointPiece* bar_ = nullptr;
};

TEST_F(JointTest, TheSubtreeKeepsTheModelsOrderWithAJointFirstOnEachNode) {
  std::vector<std::string> names;
  for (zuNode* n = node_->firstChild(); n; n = n->nextSibling()) names.push_back(n->name().str());
  EXPECT_EQ(names, (std::vector<std::string>{"bar", "bone0"}));
  zuNode* bone0 = bone0_->owner();
  ASSERT_NE(bone0->firstChild(), nullptr);
  EXPECT_STREQ(bone0->firstChild()->name().str(), "bone1");
  for (zuJointPiece* j : {bar_, bone0_, bone1_}) {
    EXPECT_EQ(j->owner()->firstPiece(), j);
    EXPECT_STREQ(j->name().str(), "joint");
    ASSERT_NE(j->hierarchyNode(), nullptr);
    EXPECT_STREQ(j->hierarchyNode()->name().str(), j->owner()->name().str());
  }
  EXPECT_STREQ(bone0_->getTypeInfo()->name(), "JointPiece");
}

// Every placement of the table, every bone: the world matrix is H x P with the axis rows times 100.
TEST_F(JointTest, TheWorldMatrixIsTheModelMatrixUnderTheActorWithAxesTimes100) {
  zu::gfx::scene::zuHierarchyNode* h1 = bone1_->hierarchyNode();
  h1->transform().setRotationZ(0.6f);
  h1->markLocalDirty();
  actor_->updateHierarchyNodeTransforms();
  for (const amf::testing::ActorPlacement& c : amf::testing::actorPlacements()) {
    actor_->setWorldMatrix(toFloat(c.matrix()));
    for (zuJointPiece* j : {bar_, bone0_, bone1_}) {
      const DMatrix want = amf::testing::jointWorld(toDouble(j->hierarchyNode()->worldMatrix()), c.matrix());
      EXPECT_TRUE(matricesNear(j->worldMatrix(), want)) << c.name << " / " << j->owner()->name().str();
      EXPECT_TRUE(matricesNear(matrixOf(j->getProperty(zuKey("worldMatrix"))), want)) << c.name;
    }
  }
}

// A world matrix written under each placement: the bone's model matrix becomes W x inverse(P) with
// the axis rows times 0.01, and the joint reads W back.
TEST_F(JointTest, AWrittenWorldMatrixGoesThroughTheActorsAffineInverse) {
  const double scale[3] = {150, 80, 120}, euler[3] = {0.4, 0.1, -0.9}, at[3] = {12, -3, 40};
  const DMatrix written = amf::testing::placement(scale, euler, at);
  for (const amf::testing::ActorPlacement& c : amf::testing::actorPlacements()) {
    actor_->setWorldMatrix(toFloat(c.matrix()));
    bone1_->setProperty(zuKey("worldMatrix"), zuPackVar::fromWriter([&](zuPackWriter& w) {
      const zuMatrix f = toFloat(written);
      w.writeFloatArray(f.m, 16);
    }));
    EXPECT_TRUE(matricesNear(bone1_->hierarchyNode()->worldMatrix(), amf::testing::jointModelFromWorld(written, c.matrix())))
        << c.name;
    EXPECT_TRUE(matricesNear(bone1_->worldMatrix(), written)) << c.name;
    // The local matrix and the SRT follow from the parent bone at once.
    const DMatrix local = amf::testing::multiply(toDouble(bone1_->hierarchyNode()->worldMatrix()),
                                                 amf::testing::affineInverse(toDouble(bone0_->hierarchyNode()->worldMatrix())));
    EXPECT_TRUE(matricesNear(bone1_->localMatrix(), local)) << c.name;
    EXPECT_NEAR(bone1_->getProperty(zuKey("translate.y")).toFloat(), local.at(3, 1), 1e-5) << c.name;
  }
}

TEST_F(JointTest, AnActorWithoutTransformPieceIsTheIdentityPlacement) {
  zuGrab<zuNode> plain = zuNode::create();
  zuGrab<zuActorPiece> actor = zuActorPiece::create();
  actor->setOwner(plain.get());
  actor->setModelUnit(scene_.unit("skinned_bar.scn"));
  amf::testing::ActorScene::attachJoints(plain.get(), actor.get());
  zuJointPiece* bone1 = actor->findJoint("bone1");
  ASSERT_NE(bone1, nullptr);
  EXPECT_TRUE(matricesNear(bone1->worldMatrix(),
                           amf::testing::scaleAxisRows(toDouble(bone1->hierarchyNode()->worldMatrix()), 100.0)));
  plain->destroy();
}

TEST_F(JointTest, WithoutAnActorTheModelMatrixStandsAndWritesChangeNothing) {
  zuGrab<zuNode> loose = zuJointPiece::createJointNodeTree(bone0_->hierarchyNode());
  zuJointPiece* j = loose->getPiece<zuJointPiece>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->findActor(), nullptr);
  EXPECT_EQ(j->worldMatrix(), j->hierarchyNode()->worldMatrix());
  const zuMatrix before = j->hierarchyNode()->worldMatrix();
  zuMatrix moved = zuMatrix::identity();
  moved.at(3, 0) = 50;
  j->setWorldMatrix(moved);
  EXPECT_EQ(j->hierarchyNode()->worldMatrix(), before);
  EXPECT_STREQ(j->getProperty(zuKey("jointGroup")).toString(), "");
  EXPECT_EQ(j->jointGroupIndex(), 0);   // the node has its group; without an actor it has no name
  loose->destroy();
}

TEST(UnboundJoint, AnswersIdentityNoGroupAndIgnoresWrites) {
  zu::sg::zuPropertyDatabase* db = new zu::sg::zuPropertyDatabase();
  {
    zuGrab<zuJointPiece> j(new zuJointPiece());
    EXPECT_EQ(j->worldMatrix(), zuMatrix::identity());
    EXPECT_EQ(j->localMatrix(), zuMatrix::identity());
    EXPECT_EQ(j->uid(), -1);
    EXPECT_EQ(j->jointGroupIndex(), -1);
    EXPECT_EQ(j->getJointGroup().length(), 0u);
    zuMatrix m = zuMatrix::identity();
    m.at(3, 1) = 2;
    j->setWorldMatrix(m);
    j->setLocalMatrix(m, true);
    EXPECT_TRUE(j->setProperty(zuKey("localMatrix"), floats({1, 2, 3})));
    EXPECT_EQ(j->localMatrix(), zuMatrix::identity());
    EXPECT_FALSE(j->visibility());
  }
  db->destroy();
}

// "localMatrix" moves the subtree at once and leaves the SRT; an SRT component waits for the
// hierarchy's update, which then carries it to the descendants.
TEST_F(JointTest, LocalMatrixWritesPropagateAndSrtWritesWaitForTheUpdate) {
  const float translateBefore = bone0_->getProperty(zuKey("translate.x")).toFloat();
  zuMatrix local = bone0_->localMatrix();
  local.at(3, 1) += 0.5f;
  const zuMatrix childBefore = bone1_->hierarchyNode()->worldMatrix();
  const zuMatrix f = local;
  EXPECT_TRUE(bone0_->setProperty(zuKey("localMatrix"), zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(f.m, 16); })));
  EXPECT_EQ(bone0_->localMatrix(), local);
  EXPECT_FALSE(bone0_->hierarchyNode()->localDirty());
  EXPECT_NEAR(bone1_->hierarchyNode()->worldMatrix().at(3, 1), childBefore.at(3, 1) + 0.5f, 1e-6);
  EXPECT_EQ(bone0_->getProperty(zuKey("translate.x")).toFloat(), translateBefore);

  const zuMatrix worldBefore = bone0_->worldMatrix();
  const zuMatrix localBefore = bone0_->localMatrix();
  EXPECT_TRUE(bone0_->setProperty(zuKey("scale.x"), number(2.0)));
  EXPECT_EQ(bone0_->getProperty(zuKey("scale.x")).toFloat(), 2.0f);
  EXPECT_TRUE(bone0_->hierarchyNode()->localDirty());
  EXPECT_EQ(bone0_->localMatrix(), localBefore);
  EXPECT_EQ(bone0_->worldMatrix(), worldBefore);
  bone0_->updateHierarchyTransforms();
  // The rebuilt local matrix holds the SRT again, with the new scale (and the earlier translation).
  EXPECT_NEAR(bone0_->localMatrix().at(0, 0), 2.0f * localBefore.at(0, 0), 1e-5);
  EXPECT_EQ(bone0_->localMatrix().at(3, 1), 0.0f);
  EXPECT_FALSE(bone1_->hierarchyNode()->worldMatrix() == childBefore);
}

// The bar's file has two top nodes ("bar" and "bone0") and no root above them: the model's update
// reaches the bones as well, and so does the visibility refresh.
TEST_F(JointTest, TheModelsUpdateReachesEveryTopNodeAndItsSubtree) {
  const float childY = bone1_->hierarchyNode()->worldMatrix().at(3, 1);
  EXPECT_TRUE(bone0_->setProperty(zuKey("translate.y"), number(2.0)));
  actor_->updateHierarchyNodeTransforms();
  EXPECT_FLOAT_EQ(bone0_->hierarchyNode()->worldMatrix().at(3, 1), 2.0f);
  EXPECT_FLOAT_EQ(bone1_->hierarchyNode()->worldMatrix().at(3, 1), childY + 2.0f);
  bone0_->setVisibility(false, false);
  actor_->model()->updateHierarchyNodeVisibilities();
  EXPECT_EQ(bone1_->hierarchyNode()->visibleInHierarchy(), 0);
}

struct PropertyRow {
  const char* key;
  uint8_t type;
  uint32_t flags;
  const char* label;     // null: none
  const char* control;   // null: none
};

TEST_F(JointTest, TheFourteenPropertiesWithTheirTypesFlagsLabelsAndControls) {
  namespace T = zu::sg::zuPropertyType;
  using namespace zu::sg::zuPropertyFlags;
  const uint32_t rw = READABLE | WRITABLE;
  const uint32_t component = rw | ANIMATABLE | HIDDEN;
  const PropertyRow rows[] = {
      {"worldMatrix", T::COMPOUND, rw, "姿勢行列", "matrix44"},
      {"localMatrix", T::COMPOUND, rw, "ローカル姿勢行列", "matrix44"},
      {"visibility", T::INT, rw | ANIMATABLE, "可視性", "checkbox"},
      {"rotate.x", T::FLOAT, component, nullptr, nullptr},
      {"rotate.y", T::FLOAT, component, nullptr, nullptr},
      {"rotate.z", T::FLOAT, component, nullptr, nullptr},
      {"scale.x", T::FLOAT, component, nullptr, nullptr},
      {"scale.y", T::FLOAT, component, nullptr, nullptr},
      {"scale.z", T::FLOAT, component, nullptr, nullptr},
      {"translate.x", T::FLOAT, component, nullptr, nullptr},
      {"translate.y", T::FLOAT, component, nullptr, nullptr},
      {"translate.z", T::FLOAT, component, nullptr, nullptr},
      {"rotate", T::FLOAT4, component, nullptr, nullptr},
      {"jointGroup", T::STRING, READABLE, nullptr, "line"},
  };
  zu::sg::zuPropertyDatabase* db = zu::sg::zuPropertyDatabase::instance();
  ASSERT_NE(db, nullptr);
  zu::sg::zuPropertyTable* table = db->findTable(bone0_->getTypeInfo()->key());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 14u);
  for (const PropertyRow& r : rows) {
    const zu::sg::zuPropertyDescriptor* d = table->find(zuKey(r.key));
    ASSERT_NE(d, nullptr) << r.key;
    EXPECT_EQ(d->type, r.type) << r.key;
    EXPECT_EQ(d->flags, r.flags) << r.key;
    EXPECT_EQ(d->order, 0) << r.key;
    EXPECT_STREQ(d->label.length() ? d->label.str() : nullptr, r.label) << r.key;
    if (r.control) {
      ASSERT_NE(d->uiSpec, nullptr) << r.key;
      EXPECT_STREQ(d->uiSpec(bone0_, d).findValue(zuKey("control")).toString(), r.control) << r.key;
    } else {
      EXPECT_EQ(d->uiSpec, nullptr) << r.key;
    }
  }
  const zuPackVar spec = table->find(zuKey("worldMatrix"))->uiSpec(bone0_, nullptr);
  EXPECT_FLOAT_EQ(spec.findValue(zuKey("pos_step")).toFloat(), 0.1f);
  EXPECT_FLOAT_EQ(spec.findValue(zuKey("rot_step")).toFloat(), 1.0f);
  EXPECT_FLOAT_EQ(spec.findValue(zuKey("scl_step")).toFloat(), 1.0f);
}

TEST_F(JointTest, GroupsAreNamedThroughTheActorsModelAndUidsComeFromTheNodeRecords) {
  EXPECT_EQ(bone0_->jointGroupIndex(), 0);
  EXPECT_STREQ(bone0_->getJointGroup().str(), "arm");
  EXPECT_STREQ(bone0_->getProperty(zuKey("jointGroup")).toString(), "arm");
  EXPECT_EQ(bar_->jointGroupIndex(), -1);
  EXPECT_STREQ(bar_->getProperty(zuKey("jointGroup")).toString(), "");
  // Read-only: refused, nothing changes.
  EXPECT_FALSE(bone0_->setProperty(zuKey("jointGroup"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("leg"); })));
  EXPECT_STREQ(bone0_->getJointGroup().str(), "arm");
  EXPECT_EQ(actor_->jointGroupName(1).length(), 0u);
  for (zuJointPiece* j : {bar_, bone0_, bone1_})
    EXPECT_EQ(j->uid(), int32_t(j->hierarchyNode()->header()->uid)) << j->owner()->name().str();
  EXPECT_NE(bone0_->uid(), bone1_->uid());
}

// "rotate" reads the rotation as a quaternion also when the node holds Euler angles (X, then Y,
// then Z); a node without rotation reads (0, 0, 0, 1).
TEST_F(JointTest, RotateReadsEulerAnglesAsAQuaternion) {
  float q[4];
  ASSERT_EQ(bar_->getProperty(zuKey("rotate")).copyTo(q, 0, 4), 4);
  const double unit[4] = {0, 0, 0, 1};
  EXPECT_TRUE(amf::testing::quaternionsNear(q, unit));
  EXPECT_EQ(q[3], 1.0f);
  EXPECT_TRUE(bar_->setProperty(zuKey("rotate.x"), number(0.3)));
  EXPECT_TRUE(bar_->setProperty(zuKey("rotate.y"), number(-0.7)));
  EXPECT_TRUE(bar_->setProperty(zuKey("rotate.z"), number(1.1)));
  EXPECT_NEAR(bar_->getProperty(zuKey("rotate.y")).toFloat(), -0.7f, 1e-6);
  ASSERT_EQ(bar_->getProperty(zuKey("rotate")).copyTo(q, 0, 4), 4);
  const double one[3] = {1, 1, 1}, euler[3] = {0.3, -0.7, 1.1}, none[3] = {0, 0, 0};
  double want[4];
  amf::testing::rotationQuaternion(amf::testing::placement(one, euler, none), want);
  EXPECT_TRUE(amf::testing::quaternionsNear(q, want));
}

// Shorter arrays write only the elements they hold; the others keep the current value.
TEST_F(JointTest, ShortArraysChangeOnlyTheElementsTheyHold) {
  actor_->setWorldMatrix(toFloat(amf::testing::actorPlacements()[3].matrix()));
  const zuMatrix world = bone1_->worldMatrix();
  EXPECT_TRUE(bone1_->setProperty(zuKey("worldMatrix"), floats({world.m[0], world.m[1], world.m[2] + 10.0f})));
  zuMatrix want = world;
  want.m[2] += 10.0f;
  EXPECT_TRUE(matricesNear(bone1_->worldMatrix(), toDouble(want), 1e-4));

  // bone1 sits at x = 1 (row 3) and turned by its joint orientation (rows 0 and 1).
  const zuMatrix local = bone1_->localMatrix();
  ASSERT_NE(local.at(3, 0), 0.0f);
  EXPECT_TRUE(bone1_->setProperty(zuKey("localMatrix"), floats({2, 0, 0, 0})));
  zuMatrix wantLocal = local;
  wantLocal.m[0] = 2;
  wantLocal.m[1] = wantLocal.m[2] = wantLocal.m[3] = 0;
  EXPECT_EQ(bone1_->localMatrix(), wantLocal);

  EXPECT_TRUE(bar_->setProperty(zuKey("rotate.z"), number(0.8)));
  float before[4], after[4];
  ASSERT_EQ(bar_->getProperty(zuKey("rotate")).copyTo(before, 0, 4), 4);
  EXPECT_TRUE(bar_->setProperty(zuKey("rotate"), floats({0.1f})));
  ASSERT_EQ(bar_->getProperty(zuKey("rotate")).copyTo(after, 0, 4), 4);
  // x is the written one; y, z and w keep their proportions.
  EXPECT_GT(after[0], 0.0f);
  EXPECT_NEAR(after[2] / after[3], before[2] / before[3], 1e-5);
  EXPECT_NEAR(after[1], 0.0f, 1e-6);
}

// An actor whose matrix has no inverse (its X axis squashed to nothing) cannot take a world matrix
// back to model space: the write is skipped with a warning and the bone stays.
TEST_F(JointTest, ASingularActorMatrixSkipsTheWriteWithAWarning) {
  zuMatrix flat = zuMatrix::identity();
  flat.at(0, 0) = 0;
  actor_->setWorldMatrix(flat);
  const zuMatrix before = bone1_->hierarchyNode()->worldMatrix();
  const zuMatrix localBefore = bone1_->localMatrix();
  CapturedLog log;
  zuMatrix target = zuMatrix::identity();
  target.at(3, 2) = 7;
  bone1_->setWorldMatrix(target);
  EXPECT_EQ(bone1_->hierarchyNode()->worldMatrix(), before);
  EXPECT_EQ(bone1_->localMatrix(), localBefore);
  EXPECT_EQ(log.count(zuLOG_WARN,
                      "<zuJointPiece::setWorldMatrix()> the actor's matrix has no inverse; the joint stays <" +
                          std::string(bone1_->path().str()) + ">"),
            1);
}

}  // namespace
