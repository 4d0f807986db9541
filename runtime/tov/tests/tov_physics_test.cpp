// The host's physics classes: creation records reaching the world, the shape-code table, shapes made
// on collisions and alone, the collision accessors, contact callbacks (converted, ordered, removed by
// identity, and on a running instance arriving on the render thread), ray casts and sweeps with their
// refusals, forces, gravity and debug lines, and what is left without a world. The TOV_RODUVA build
// spells the rigid body tov::Rigidbody, has no forces, all-hit sweep or free-standing shapes, and
// its getters that read the physics object are not const.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/phy/tests/phy_test_world.h"
#include "runtime/tov/src/tov_physics.h"
#include "platform/os/thread.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/collisionpiece.h"
#include "zu/pack/packwriter.h"
#include "zu/phy/world.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/pack.h"
#include "zu/tov/physics.h"

namespace {

using zu::amf::zuCollisionPiece;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;

#if defined(TOV_RODUVA)
using PhysicsApiBody = tov::Rigidbody;
using PhysicsApiBodyArgs = tovCreateRigidbodyArgs;
#else
using PhysicsApiBody = tov::RigidBody;
using PhysicsApiBodyArgs = tovCreateRigidBodyArgs;
#endif

tov::Node* physicsApiHost(zuNode* n) { return reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(n)); }
zuCollisionPiece* physicsApiPiece(tov::Collision* c) {
  return static_cast<zuCollisionPiece*>(reinterpret_cast<zuMatter*>(c));
}
#ifndef TOV_RODUVA
zuPhyShape* physicsApiShape(tov::CollisionShape* s) { return reinterpret_cast<zuPhyShape*>(s); }
#endif

tovCreateShapeArgs physicsApiShapeArgs(uint16_t type, zuVector size) {
  tovCreateShapeArgs args;
  args.type = type;
  args.size = size;
  return args;
}

// Each row in a world of its own, with nodes the row holds (each a transform node, placed).
class PhysicsApiTest : public phy_test::PhysicsWorld {
protected:
  tov::Node* newNode(float x, float y, float z) {
    zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
    node->getPiece<zuTransformPiece>()->setWorldMatrix(phy_test::translation(x, y, z));
    nodes_.push_back(node);
    return physicsApiHost(node.get());
  }
  // An active collision object with one primitive at the place.
  tov::Collision* collisionAt(float x, float y, float z, uint16_t type = tovSHAPE_SPHERE, zuVector size = {1, 1, 1, 1},
                              int32_t group = 1, int32_t mask = 1) {
    const tovCreateCollisionArgs args{group, mask, nullptr};
    tov::Collision* c = tov::Collision::create(nullptr, &args, newNode(x, y, z));
    const tovCreateShapeArgs shape = physicsApiShapeArgs(type, size);
    c->createShape(&shape);
    c->setActive(true);
    return c;
  }
  // An active rigid body of the mass with one primitive at the place.
  PhysicsApiBody* bodyAt(float x, float y, float z, float mass, uint16_t type = tovSHAPE_SPHERE,
                         zuVector size = {1, 1, 1, 1}) {
    PhysicsApiBodyArgs args{};
    args.group = 1;
    args.mask = 1;
    args.angularFactor[0] = args.angularFactor[1] = args.angularFactor[2] = 1;
    args.mass = mass;
    args.friction = 0.5f;
    PhysicsApiBody* b = PhysicsApiBody::create(nullptr, &args, newNode(x, y, z));
    const tovCreateShapeArgs shape = physicsApiShapeArgs(type, size);
    b->createShape(&shape);
    b->setActive(true);
    return b;
  }
  void TearDown() override {
    for (auto& n : nodes_) n->destroy();
    nodes_.clear();
    phy_test::PhysicsWorld::TearDown();
  }
  std::vector<zuGrab<zuNode>> nodes_;
};

// ---- records and creation ----

TEST(PhysicsApiRecords, RigidBodyFieldsReachTheWorldInItsOrder) {
  int tag = 0;
  PhysicsApiBodyArgs args{};
  args.group = 3;
  args.mask = 5;
  args.reserved = &tag;   // not read
  args.angularFactor[0] = 0.1f;
  args.angularFactor[1] = 0.2f;
  args.angularFactor[2] = 0.3f;
  args.mass = 4;
  args.friction = 5;
  args.rollingFriction = 6;
  args.linearDamping = 7;
  args.angularDamping = 8;
  args.restitution = 9;
  args.kinematic = 2;
  args.userData = &args;
  const zuPhyCreateRigidBodyArgs r = tovEngineRigidBodyArgs(args);
  EXPECT_EQ(r.getKind(), 2);
  EXPECT_EQ(r.group, 3);
  EXPECT_EQ(r.mask, 5);
  EXPECT_EQ(r.userData, &args);
  EXPECT_EQ(r.listener, nullptr);
  EXPECT_EQ(std::vector<float>({r.angularFactor.x, r.angularFactor.y, r.angularFactor.z}),
            std::vector<float>({0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(std::vector<float>({r.mass, r.friction, r.rollingFriction, r.linearDamping, r.angularDamping,
                                r.restitution, r.gravityScale}),
            std::vector<float>({4, 5, 6, 7, 8, 9, 1}));
  EXPECT_TRUE(r.kinematic);
}

// The public codes index the world's kinds; sizes and placement pass unchanged.
TEST(PhysicsApiRecords, ShapeCodesIndexTheWorldsKinds) {
  const struct {
    uint16_t code;
    int32_t kind;
    bool warned;
  } rows[] = {{0, zuPHY_SHAPE_NONE, false}, {1, zuPHY_SHAPE_SPHERE, false}, {2, zuPHY_SHAPE_BOX, false},
              {3, zuPHY_SHAPE_CAPSULE, false}, {4, zuPHY_SHAPE_CYLINDER, false}, {5, zuPHY_SHAPE_NONE, true},
              {900, zuPHY_SHAPE_NONE, true}};
  for (const auto& row : rows) {
    tovCreateShapeArgs args = physicsApiShapeArgs(row.code, {2, 3, 4, 5});
    args.placement.m[12] = 7;
    CapturedLog log;
    const zuPhyCreateShapeArgs r = tovEngineShapeArgs(args);
    EXPECT_EQ(r.kind, row.kind) << row.code;
    EXPECT_EQ(std::vector<float>({r.size.x, r.size.y, r.size.z, r.size.w}), std::vector<float>({2, 3, 4, 5}));
    EXPECT_EQ(r.localTransform, phy_test::translation(7, 0, 0));
    EXPECT_EQ(log.count(zuLOG_WARN, "<tov::CollisionShape> unknown shape type " + std::to_string(row.code)),
              row.warned ? 1 : 0);
  }
  // The record's own defaults: a unit size and no placement.
  const tovCreateShapeArgs plain;
  EXPECT_EQ(tovEngineShapeArgs(plain).localTransform, zuMatrix::identity());
  EXPECT_EQ(plain.size.x + plain.size.y + plain.size.z + plain.size.w, 4.0f);
  const tov::tovCreateModelShapeArgs model;
  EXPECT_EQ(model.vertices, nullptr);
  EXPECT_EQ(model.vertexCount + model.indexCount + model.vertexStride, 0);
  EXPECT_EQ(model.transform.m[0] + model.transform.m[5] + model.transform.m[10] + model.transform.m[15], 4.0f);
  EXPECT_EQ(model.weldingThreshold, 0.0f);
}

// Each build's spelling of the rigid body, and which getters are const.
#if defined(TOV_RODUVA)
static_assert(std::is_same_v<decltype(&tov::Collision::getGroup), int32_t (tov::Collision::*)()>);
static_assert(std::is_same_v<decltype(&tov::Collision::aabb), zuAABB (tov::Collision::*)()>);
static_assert(std::is_same_v<decltype(&tov::Rigidbody::create),
                             tov::Rigidbody* (*)(tov::Instance*, const tovCreateRigidbodyArgs*, tov::Node*)>);
#else
static_assert(std::is_same_v<decltype(&tov::Collision::getGroup), int32_t (tov::Collision::*)() const>);
static_assert(std::is_same_v<decltype(&tov::Collision::aabb), zuAABB (tov::Collision::*)() const>);
static_assert(std::is_same_v<decltype(&tov::RigidBody::create),
                             tov::RigidBody* (*)(tov::Instance*, const tovCreateRigidBodyArgs*, tov::Node*)>);
#endif
static_assert(std::is_same_v<decltype(&tov::Collision::matrix), tov::Matrix (tov::Collision::*)() const>);

TEST_F(PhysicsApiTest, CreateMakesThePieceOnTheNodeFromTheRecord) {
  int user = 0;
  const tovCreateCollisionArgs args{6, 9, &user};
  tov::Node* node = newNode(1, 2, 3);
  tov::Collision* c = tov::Collision::create(nullptr, &args, node);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<tov::Piece*>(c)->owner(), node);
  EXPECT_EQ(node->_getPieceByTypeImpl(tov::COLLISION_PIECE), c);   // at the head of the node's pieces
  EXPECT_STREQ(c->name(), "collision");
  EXPECT_EQ(c->getGroup(), 6);
  EXPECT_EQ(c->getMask(), 9);
  EXPECT_EQ(c->getUserData(), &user);
  EXPECT_FALSE(c->isActive());
  EXPECT_EQ(node->parent(), nullptr);   // no instance: the host's node stays where it is
  EXPECT_EQ(c->matrix().m[13], 2.0f);
  EXPECT_EQ(c->getJoint(), nullptr);
  EXPECT_STREQ(c->getTargetLabel(), "");
  EXPECT_FALSE(c->getExtraData());
  EXPECT_EQ(c->getShape(), nullptr);
  EXPECT_GT(c->aabb().min.x, c->aabb().max.x);   // the empty box

  c->setGroup(2);
  c->setMask(4);
  c->setUserData(nullptr);
  c->setActive(true);
  EXPECT_EQ(c->getGroup(), 2);
  EXPECT_EQ(c->getMask(), 4);
  EXPECT_EQ(c->getUserData(), nullptr);
  EXPECT_TRUE(c->isActive());
  EXPECT_EQ(tov::Collision::create(nullptr, nullptr, node), nullptr);

  // A rigid body is a collision in both builds, and a rigid-body piece in each build's sense.
  PhysicsApiBody* b = bodyAt(0, 0, 0, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(tov::Matter::_isKindOf(b, tov::COLLISION_PIECE));
  EXPECT_TRUE(tov::Matter::_isKindOf(b, tov::RIGID_BODY_PIECE));
  EXPECT_EQ(physicsApiPiece(b)->object()->getObjectKind(), 2);
#if defined(TOV_RODUVA)
  EXPECT_TRUE(tov::Matter::_isKindOf(c, tov::RIGID_BODY_PIECE));   // kind 18 is the collision piece there
#else
  EXPECT_FALSE(tov::Matter::_isKindOf(c, tov::RIGID_BODY_PIECE));
#endif
}

TEST_F(PhysicsApiTest, TheTargetsLabelAndExtraDataAreThePieces) {
  tov::Collision* c = collisionAt(0, 0, 0);
  physicsApiPiece(c)->setTargetLabel("hand_R");
  const zuPackVar data = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(42); });
  physicsApiPiece(c)->setExtraData(data.buffer());
  EXPECT_STREQ(c->getTargetLabel(), "hand_R");
  const tov::PackVar extra = c->getExtraData();
  tovPackReadResult read{};
  tovPackReadOne(extra.cursor(), &read);
  EXPECT_EQ(read.type, 2);
  EXPECT_EQ(read.value.i, 42);
  // The value holds the block: it outlives the piece's letting go.
  physicsApiPiece(c)->setExtraData(nullptr);
  tovPackReadOne(extra.cursor(), &read);
  EXPECT_EQ(read.type, 2);
}

TEST(PhysicsApiNoWorld, NothingIsMadeAndQueriesAnswerFalse) {
  ASSERT_EQ(zuPhyCurrentWorld(), nullptr);
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  const tovCreateCollisionArgs args{1, 1, nullptr};
  EXPECT_EQ(tov::Collision::create(nullptr, &args, physicsApiHost(node.get())), nullptr);
  PhysicsApiBodyArgs body{};
  EXPECT_EQ(PhysicsApiBody::create(nullptr, &body, physicsApiHost(node.get())), nullptr);
  EXPECT_EQ(node->firstPiece()->next(), nullptr);   // the transform alone
  int calls = 0;
  const tovRaycastCallback count = [&](const tovRaycastResult&) { ++calls; };
  EXPECT_FALSE(tov::Phy::raycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, count));
  tov::Phy::allHitRaycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, count);
  EXPECT_FALSE(tov::Phy::convexSweepTest({nullptr, nullptr, {0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1, nullptr}, count));
#ifndef TOV_RODUVA
  EXPECT_FALSE(
      tov::Phy::allHitConvexSweepTest({nullptr, nullptr, {0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1, nullptr}, count));
  const tovCreateShapeArgs sphere = physicsApiShapeArgs(tovSHAPE_SPHERE, {1, 1, 1, 1});
  EXPECT_FALSE(tov::Phy::createShape(&sphere));
#endif
  tov::Phy::setGravity({0, 0, 0, 0});
  tov::Phy::setDebugDraw(true);
  EXPECT_EQ(calls, 0);
  // The callback given is let go.
  EXPECT_EQ(count.get()->referenceCount(), 1);
}

// ---- shapes ----

TEST_F(PhysicsApiTest, ShapesOnACollisionAreTheWorldsKindsAtFullSize) {
  const struct {
    uint16_t code;
    int32_t kind;   // 0: none made
  } rows[] = {{tovSHAPE_NONE, 0}, {tovSHAPE_SPHERE, 2}, {tovSHAPE_BOX, 3}, {tovSHAPE_CAPSULE, 4},
              {tovSHAPE_CYLINDER, 5}, {7, 0}};
  for (const auto& row : rows) {
    const tovCreateCollisionArgs args{1, 1, nullptr};
    tov::Collision* c = tov::Collision::create(nullptr, &args, newNode(0, 0, 0));
    const tovCreateShapeArgs shape = physicsApiShapeArgs(row.code, {2, 2, 2, 1});
    CapturedLog quiet;
    tov::CollisionShape* made = c->createShape(&shape);
    if (!row.kind) {
      EXPECT_EQ(made, nullptr) << row.code;
      EXPECT_EQ(c->getShape(), nullptr) << row.code;
      continue;
    }
    ASSERT_NE(made, nullptr) << row.code;
    EXPECT_EQ(made->getShapeType(), row.kind);
    EXPECT_EQ(c->getShape(), made);
  }
  // Full sizes: a box of 2 spans -1 to 1 (and the margin).
  tov::Collision* box = collisionAt(0, 0, 0, tovSHAPE_BOX, {2, 4, 6, 1});
  const zuAABB bounds = box->aabb();
  EXPECT_NEAR(bounds.min.x, -1, 0.01);
  EXPECT_NEAR(bounds.max.y, 2, 0.01);
  EXPECT_NEAR(bounds.max.z, 3, 0.01);
  // A second shape makes a compound of the two.
  const tovCreateShapeArgs more = physicsApiShapeArgs(tovSHAPE_SPHERE, {1, 1, 1, 1});
  box->createShape(&more);
  EXPECT_EQ(box->getShape()->getShapeType(), zuPHY_SHAPE_COMPOUND);
  EXPECT_EQ(box->createShape(nullptr), nullptr);
}

TEST_F(PhysicsApiTest, AModelShapeIsATriangleMeshAndBadDataMakesNone) {
  // Two triangles of a 20 x 20 floor at y = 0, five floats a vertex.
  const float vertices[] = {-10, 0, -10, 9, 9, 10, 0, -10, 9, 9, 10, 0, 10, 9, 9, -10, 0, 10, 9, 9};
  const uint16_t indices[] = {0, 2, 1, 0, 3, 2};
  tov::Collision* floor = collisionAt(0, 0, 0, tovSHAPE_NONE);
  tov::tovCreateModelShapeArgs mesh;
  mesh.vertices = vertices;
  mesh.indices = indices;
  mesh.vertexCount = 4;
  mesh.indexCount = 6;
  mesh.vertexStride = 5 * sizeof(float);
  mesh.transform.m[13] = 2;   // placed 2 up
  tov::CollisionShape* shape = floor->createModelShape(&mesh);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->getShapeType(), zuPHY_SHAPE_MODEL);
  phy_test::frame();
  std::vector<float> heights;
  EXPECT_TRUE(tov::Phy::raycast({{3, 10, 3, 1}, {3, -10, 3, 1}, -1, -1},
                                [&](const tovRaycastResult& hit) { heights.push_back(hit.position.y); }));
  ASSERT_EQ(heights.size(), 1u);
  EXPECT_NEAR(heights[0], 2, 1e-3);

  tov::Collision* other = collisionAt(0, 0, 0, tovSHAPE_NONE);
  const uint16_t past[] = {0, 1, 4};
  const struct {
    const uint16_t* indices;
    int32_t vertexCount, indexCount;
  } bad[] = {{indices, 4, 5}, {past, 4, 3}, {nullptr, 4, 0}, {indices, -4, 6}, {indices, 4, -6}};
  for (const auto& row : bad) {
    tov::tovCreateModelShapeArgs b = mesh;
    b.indices = row.indices;
    b.vertexCount = row.vertexCount;
    b.indexCount = row.indexCount;
    CapturedLog log;
    EXPECT_EQ(other->createModelShape(&b), nullptr) << row.vertexCount << " " << row.indexCount;
    EXPECT_FALSE(log.startingWith("").empty());   // said why
  }
  EXPECT_EQ(other->getShape(), nullptr);
}

#ifndef TOV_RODUVA
TEST_F(PhysicsApiTest, AFreeShapeIsCountedAndScaled) {
  const tovCreateShapeArgs args = physicsApiShapeArgs(tovSHAPE_SPHERE, {2, 2, 2, 1});
  zuGrab<tov::CollisionShape> shape = tov::Phy::createShape(&args);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->getShapeType(), zuPHY_SHAPE_SPHERE);
  EXPECT_EQ(physicsApiShape(shape.get())->referenceCount(), 1);   // the grab's alone
  shape->grab();
  EXPECT_EQ(physicsApiShape(shape.get())->referenceCount(), 2);
  shape->release();
  const tovCreateShapeArgs none = physicsApiShapeArgs(tovSHAPE_NONE, {2, 2, 2, 1});
  EXPECT_FALSE(tov::Phy::createShape(&none));
  EXPECT_FALSE(tov::Phy::createShape(nullptr));

  // A collision's sphere of diameter 1, scaled by 4, is hit 2 above its centre.
  tov::Collision* ball = collisionAt(0, 0, 0);
  ball->getShape()->setLocalScale({4, 4, 4, 1});
  phy_test::frame();
  float top = 0;
  EXPECT_TRUE(tov::Phy::raycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1},
                                [&](const tovRaycastResult& hit) { top = hit.position.y; }));
  EXPECT_NEAR(top, 2, 0.01);
}
#endif

// ---- queries ----

TEST_F(PhysicsApiTest, RayHitsNameTheCollisionAndItsUserData) {
  int user = 0;
  tov::Collision* box = collisionAt(0, 0, 0, tovSHAPE_BOX, {2, 2, 2, 1}, 2, 2);
  box->setUserData(&user);
  collisionAt(0, -5, 0, tovSHAPE_BOX, {2, 2, 2, 1}, 4, 4);
  phy_test::frame();

  std::vector<tovRaycastResult> hits;
  const tovRaycastCallback keep = [&](const tovRaycastResult& hit) { hits.push_back(hit); };
  EXPECT_TRUE(tov::Phy::raycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, keep));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collision, box);
  EXPECT_EQ(hits[0].userData, &user);
  EXPECT_NEAR(hits[0].position.y, 1, 0.01);
  EXPECT_EQ(hits[0].position.w, 1.0f);
  EXPECT_NEAR(hits[0].normal.y, 1, 1e-5);

  // Masks pick the lower box only.
  hits.clear();
  EXPECT_TRUE(tov::Phy::raycast({{0, 10, 0, 1}, {0, -10, 0, 1}, 4, 4}, keep));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].position.y, -4, 0.01);
  EXPECT_EQ(hits[0].userData, nullptr);

  hits.clear();
  tov::Phy::allHitRaycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, keep);
  EXPECT_EQ(hits.size(), 2u);

  // A ray of zero length is refused by the world and calls nothing.
  hits.clear();
  CapturedLog log;
  EXPECT_FALSE(tov::Phy::raycast({{0, 2, 0, 1}, {0, 2, 0, 1}, -1, -1}, keep));
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuPhyBulletWorld::raycast>レイキャスト情報が不正です"), 1);
  // The world's answer without a callback.
  EXPECT_TRUE(tov::Phy::raycast({{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1}, nullptr));
}

TEST_F(PhysicsApiTest, ASweepWithoutAShapeMovesItsCollisionsShape) {
  tov::Collision* floor = collisionAt(0, 0, 0, tovSHAPE_BOX, {10, 2, 10, 1}, 1, 1);
  tov::Collision* ball = collisionAt(0, 20, 0, tovSHAPE_SPHERE, {2, 2, 2, 1}, 2, 2);   // out of the way
  phy_test::frame();
  std::vector<tovConvexSweepTestResult> hits;
  const tovConvexSweepTestCallback keep = [&](const tovConvexSweepTestResult& hit) { hits.push_back(hit); };
  tovConvexSweepTestParam sweep{nullptr, nullptr, {0, 10, 0, 1}, {0, -10, 0, 1}, 1, 1, ball};
  EXPECT_TRUE(tov::Phy::convexSweepTest(sweep, keep));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collision, floor);
  EXPECT_NEAR(hits[0].position.y, 1, 0.02);   // the ball's radius 1 meets the top at 1

  // A shape given in the record wins over the collision's.
  tov::Collision* wide = collisionAt(30, 0, 0, tovSHAPE_BOX, {20, 2, 20, 1}, 2, 2);
  sweep.shape = wide->getShape();
  sweep.from = {7, 10, 0, 1};
  sweep.to = {7, -10, 0, 1};
  hits.clear();
  EXPECT_TRUE(tov::Phy::convexSweepTest(sweep, keep));   // the ball alone (radius 1) would miss at x = 7

  // An address that is no live collision is refused, and so is nothing to sweep.
  int forged = 0;
  sweep.shape = nullptr;
  sweep.collision = reinterpret_cast<tov::Collision*>(&forged);
  hits.clear();
  {
    CapturedLog log;
    EXPECT_FALSE(tov::Phy::convexSweepTest(sweep, keep));
    EXPECT_EQ(log.count(zuLOG_WARN,
                        "<tov::Phy::convexSweepTest> refused a collision at an address that is no live collision piece"),
              1);
  }
  sweep.collision = nullptr;
  EXPECT_FALSE(tov::Phy::convexSweepTest(sweep, keep));
  EXPECT_TRUE(hits.empty());
#ifndef TOV_RODUVA
  sweep.collision = ball;
  sweep.from = {0, 10, 0, 1};
  sweep.to = {0, -10, 0, 1};
  EXPECT_TRUE(tov::Phy::allHitConvexSweepTest(sweep, keep));
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.back().collision, floor);
#endif
}

// ---- contacts ----

std::string physicsApiKinds(const std::vector<tovContactResult>& seen) {
  std::string out;
  for (const auto& r : seen) out += char('0' + r.kind);
  return out;
}

TEST_F(PhysicsApiTest, ContactsReachTheCallbacksAsHostRecords) {
  tov::Collision* a = collisionAt(0, 0, 0);
  tov::Collision* b = collisionAt(0.5f, 0, 0);
  std::vector<tovContactResult> seen;
  const tovContactCallback record = [&](const tovContactResult& r) { seen.push_back(r); };
  std::string order;
  const tovContactCallback first = [&](const tovContactResult&) { order += 'f'; };
  const tovContactCallback second = [&](const tovContactResult&) { order += 's'; };
  a->addCallback(record);
  a->addCallback(first);
  a->setCallback(second);   // the same as adding
  a->addCallback(first);
  a->addCallback(tovContactCallback());   // nothing to call: not kept

  phy_test::frame();
  EXPECT_EQ(physicsApiKinds(seen), "12");   // began and continues in the step they meet
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].thisCollision, a);
  EXPECT_EQ(seen[0].otherCollision, b);
  EXPECT_NEAR(seen[0].pointOnThis.x, 0.5f, 0.3f);
  EXPECT_EQ(seen[0].pointOnThis.w, 1.0f);
  EXPECT_EQ(order, "fsffsf");

  // Removing a callback removes each registration of it; the others keep their order.
  a->removeCallback(first);
  order.clear();
  seen.clear();
  phy_test::frame();
  EXPECT_EQ(physicsApiKinds(seen), "2");
  EXPECT_EQ(order, "s");

  // Apart: ended.
  seen.clear();
  nodes_[1]->getPiece<zuTransformPiece>()->setWorldMatrix(phy_test::translation(10, 0, 0));
  phy_test::frame();
  EXPECT_EQ(physicsApiKinds(seen), "3");
  a->removeCallback(record);
  a->removeCallback(second);
  EXPECT_EQ(physicsApiPiece(a)->callbackCount(), 0u);
}

// ---- forces and the world's switches ----

#ifndef TOV_RODUVA
TEST_F(PhysicsApiTest, ForcesLastOneStep) {
  tov::Phy::setGravity({0, 0, 0, 0});
  tov::RigidBody* body = bodyAt(0, 0, 0, 1);
  body->applyCentralForce({0, 600, 0, 0});   // before the body exists: lost
  phy_test::frame();
  const float start = body->matrix().m[13];
  EXPECT_EQ(start, 0.0f);

  body->applyCentralForce({0, 600, 0, 0});
  phy_test::frame();
  const float afterPush = body->matrix().m[13];
  EXPECT_GT(afterPush, start);
  phy_test::frame();   // the push is gone, the speed stays
  const float coasting = body->matrix().m[13] - afterPush;
  EXPECT_GT(coasting, 0);

  // A force at an offset turns the body as well as pushing it; cleared before the step it does nothing.
  tov::RigidBody* other = bodyAt(20, 0, 0, 1);
  phy_test::frame();
  other->applyForce({0, 600, 0, 0}, {1, 0, 0, 0});
  other->clearForce();
  phy_test::frame();
  EXPECT_EQ(other->matrix().m[13], 0.0f);
  other->applyForce({0, 600, 0, 0}, {1, 0, 0, 0});
  phy_test::frame();
  EXPECT_GT(other->matrix().m[13], 0.0f);
  EXPECT_NE(other->matrix().m[0], 1.0f);   // turned
}
#endif

// A body takes the world's gravity as it enters the world; later changes are for bodies to come.
TEST_F(PhysicsApiTest, GravityIsTakenByBodiesEnteringTheWorld) {
  tov::Phy::setGravity({0, 0, 0, 0});
  PhysicsApiBody* floating = bodyAt(0, 10, 0, 1);
  for (int i = 0; i < 10; ++i) phy_test::frame();
  EXPECT_EQ(floating->matrix().m[13], 10.0f);
  tov::Phy::setGravity({0, -9.8f, 0, 0});
  PhysicsApiBody* falling = bodyAt(5, 10, 0, 1);
  PhysicsApiBody* still = bodyAt(10, 10, 0, 0);
  for (int i = 0; i < 10; ++i) phy_test::frame();
  EXPECT_LT(falling->matrix().m[13], 9.9f);
  EXPECT_EQ(still->matrix().m[13], 10.0f);
  EXPECT_EQ(floating->matrix().m[13], 10.0f);
}

TEST_F(PhysicsApiTest, DebugDrawingIsTheWorldsLines) {
  struct Lines : zuPhyDebugLineSink {
    void drawLine(const zuVector&, const zuVector&, const zuVector&) override { ++count; }
    int count = 0;
  } lines;
  zuPhySetDebugLineSink(&lines);
  collisionAt(0, 0, 0, tovSHAPE_BOX, {2, 2, 2, 1});
  phy_test::frame();
  EXPECT_EQ(lines.count, 0);
  tov::Phy::setDebugDraw(true);
  phy_test::frame();
  EXPECT_GT(lines.count, 0);
  tov::Phy::setDebugDraw(false);
  lines.count = 0;
  phy_test::frame();
  EXPECT_EQ(lines.count, 0);
  zuPhySetDebugLineSink(nullptr);
}

TEST_F(PhysicsApiTest, GroupBitsComeFromTheConfiguration) {
  CapturedLog log;
  EXPECT_EQ(tov::Phy::getCollisionGroupBitset("player"), 0);   // no table
  EXPECT_EQ(log.count(zuLOG_WARN, "<Collision>不明なグループ値(player)が指定されています"), 1);
}

// ---- on a running instance ----

class PhysicsApiInstanceTest : public tovtest::RunningInstanceTest {};

// Collisions made from the host's thread join the scene root; their contacts arrive on the render
// thread, inside a frame.
TEST_F(PhysicsApiInstanceTest, ContactsArriveOnTheRenderThread) {
  tov::Instance* instance = reinterpret_cast<tov::Instance*>(in_);
  struct Seen {
    std::mutex mutex;
    std::vector<uint16_t> kinds;
    std::vector<uint32_t> threads;
  } seen;
  const tovContactCallback record = [&](const tovContactResult& r) {
    std::lock_guard<std::mutex> hold(seen.mutex);
    seen.kinds.push_back(r.kind);
    seen.threads.push_back(platform::os::currentThreadId());
  };
  const tovCreateCollisionArgs args{1, 1, nullptr};
  const tovCreateShapeArgs sphere = physicsApiShapeArgs(tovSHAPE_SPHERE, {1, 1, 1, 1});
  tov::Collision* a = nullptr;
  tov::Collision* b = nullptr;
  {
    tovFrameLockGuard frame(in_);
    a = tov::Collision::create(instance, &args, nullptr);
    b = tov::Collision::create(instance, &args, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(static_cast<tov::Piece*>(a)->owner()->parent(), nullptr);   // under the scene root
    a->createShape(&sphere);
    b->createShape(&sphere);
    a->setActive(true);
    b->setActive(true);
    a->addCallback(record);
  }
  ASSERT_TRUE(tovtest::waitFor([&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    return seen.kinds.size() >= 3;
  }));
  {
    tovFrameLockGuard frame(in_);
    {
      std::lock_guard<std::mutex> hold(seen.mutex);
      EXPECT_EQ(seen.kinds[0], 1);
      EXPECT_EQ(seen.kinds[1], 2);
      EXPECT_EQ(seen.kinds[2], 2);
      for (uint32_t thread : seen.threads) EXPECT_EQ(thread, in_->m.renderThreadId.load());
    }
    // Not under the record's mutex, which the contact callback takes under the world's lock that the
    // release takes.
    static_cast<tov::Piece*>(a)->owner()->destroy();
    static_cast<tov::Piece*>(b)->owner()->destroy();
  }
}

}  // namespace
