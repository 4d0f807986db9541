// Collision pieces: the node createCollisionNode gives (with and without a physics world, for each
// kind of record, a rigid body's piece in both builds), targets on joints and transforms, dynamic
// bodies driving their transform or joint, the "collisionGroup" table, a model's "Collision"
// definitions read through the model holder and turned into pieces on an actor's joints, contact
// reports between two actors stepped by the scene manager (began and continues in one step,
// continues, ended after separation or deactivation), callbacks that destroy their own node or load an
// actor, the callback list's removal rules, the extra data, and a piece dropped without destroy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "engine/phy/tests/phy_test_world.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/configmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/pack/packwriter.h"
#include "zu/phy/world.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuCollisionPiece;
using zu::amf::zuJointPiece;
using zu::gfw::zuModelCollision;
using zu::gfw::zuModelCollisionShape;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;


zuPhyCreateShapeArgs sphereShape(float diameter) { return {zuPHY_SHAPE_SPHERE, {diameter, diameter, diameter, 0}, zuMatrix::identity()}; }

// Each row in a world of its own.
class CollisionWorldTest : public phy_test::PhysicsWorld {};

// ---- creation ----

// A null node gives a "transform" node holding the collision piece first and its transform after it,
// which is the target; the object's owner is the piece, whatever the record named.
TEST_F(CollisionWorldTest, ANewTransformNodeCarriesThePieceAheadOfItsTarget) {
  zuPhyObjectListener stranger;
  zuPhyCreateObjectArgs args;
  args.listener = &stranger;
  args.group = 6;
  args.mask = 5;
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(args, nullptr);
  ASSERT_TRUE(node);
  EXPECT_STREQ(node->name().str(), "transform");
  zuCollisionPiece* piece = zu::sg::zuMatter::cast<zuCollisionPiece>(node->firstPiece());
  ASSERT_NE(piece, nullptr);
  EXPECT_STREQ(piece->name().str(), "collision");
  zuTransformPiece* transform = zu::sg::zuMatter::cast<zuTransformPiece>(piece->next());
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(piece->target(), transform);
  EXPECT_EQ(piece->getJoint(), nullptr);
  ASSERT_NE(piece->object(), nullptr);
  EXPECT_EQ(piece->object()->listener(), static_cast<zuPhyObjectListener*>(piece));
  EXPECT_EQ(piece->getGroup(), 6);
  EXPECT_EQ(piece->getMask(), 5);
  EXPECT_FALSE(piece->isActive());

  // The target's world matrix both ways.
  transform->setWorldMatrix(phy_test::translation(1, 2, 3));
  EXPECT_EQ(piece->worldMatrix(), phy_test::translation(1, 2, 3));
  piece->setWorldMatrix(phy_test::translation(4, 5, 6));
  EXPECT_EQ(transform->worldMatrix(), phy_test::translation(4, 5, 6));
  node->destroy();
}

// Which piece each record gives: none without a world or for a kind the world does not build (the
// given node comes back as it was); a rigid body's piece answers both types, except in the game's
// build, which has no rigid-body piece.
TEST(CollisionPieceCreation, ThePieceFollowsTheWorldsAnswer) {
  struct Kind3 : zuPhyCreateObjectArgs {
    int32_t getKind() const override { return 3; }
  };
  const zuPhyCreateObjectArgs object;
  const zuPhyCreateRigidBodyArgs body;
  const Kind3 other;
  struct Row {
    const char* what;
    bool world;
    const zuPhyCreateObjectArgs* args;
    bool piece;
    bool rigidBodyPiece;
  } rows[] = {
      {"a collision object", true, &object, true, false},
#ifndef TOV_RODUVA
      {"a rigid body", true, &body, true, true},
#else
      {"a rigid body (game build)", true, &body, true, false},
#endif
      {"kind 3", true, &other, false, false},
      {"no world", false, &object, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.world) zuPhyCreateWorld();
    zuGrab<zuNode> given = zuNode::create();
    zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(*r.args, given.get());
    EXPECT_EQ(node.get(), given.get());
    zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
    EXPECT_EQ(piece != nullptr, r.piece);
    EXPECT_EQ(node->firstPiece() != nullptr, r.piece);
#ifndef TOV_RODUVA
    EXPECT_EQ(zu::sg::zuMatter::cast<zu::amf::zuRigidBodyPiece>(node->firstPiece()) != nullptr, r.rigidBodyPiece);
#endif
    if (piece) {
      EXPECT_EQ(piece->object()->getObjectKind(), r.args->getKind() == 2 ? 2 : 0);
    }
    if (!r.world) {
      zuGrab<zuNode> fresh = zuCollisionPiece::createCollisionNode(*r.args, nullptr);
      ASSERT_TRUE(fresh);
      EXPECT_STREQ(fresh->name().str(), "transform");
      EXPECT_EQ(fresh->getPiece<zuCollisionPiece>(), nullptr);
      fresh->destroy();
    }
    node->destroy();
    zuPhyDestroyWorld();
  }
}

// A dynamic body moves the transform it follows (in both builds: the game's plain piece still owns a
// rigid body).
TEST_F(CollisionWorldTest, ADynamicBodyDrivesItsTransform) {
  zuPhyCreateRigidBodyArgs args;
  args.mass = 1;
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(args, nullptr);
  zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
  node->getPiece<zuTransformPiece>()->setWorldMatrix(phy_test::translation(0, 5, 0));
  ASSERT_TRUE(piece->addShape(sphereShape(1)));
  piece->setActive(true);
  for (int i = 0; i < 10; ++i) phy_test::frame();
  const zuMatrix& world = node->getPiece<zuTransformPiece>()->worldMatrix();
  EXPECT_LT(world.at(3, 1), 4.95f);
  EXPECT_NEAR(world.at(3, 0), 0.0f, 1e-4f);
#ifndef TOV_RODUVA
  // A force pushes it sideways.
  auto* body = zu::sg::zuMatter::cast<zu::amf::zuRigidBodyPiece>(piece);
  ASSERT_NE(body, nullptr);
  for (int i = 0; i < 5; ++i) {
    body->applyCentralForce({600, 0, 0});
    phy_test::frame();
  }
  EXPECT_GT(node->getPiece<zuTransformPiece>()->worldMatrix().at(3, 0), 0.5f);
#endif
  node->destroy();
}

// ---- the group table ----

class CollisionGroupTest : public ::testing::Test {
protected:
  CollisionGroupTest() {
    ws_.write("tov.conf",
              "collisionGroup:\n"
              "  player: {groupIndex: 0}\n"
              "  enemy: {groupIndex: 3}\n"
              "  top: {groupIndex: 31}\n"
              "  beyond: {groupIndex: 32}\n"
              "  below: {groupIndex: -2}\n"
              "  nameless: {}\n",
              true);
    config_ = std::make_unique<zuConfigManager>("wsconfig://tov.conf.zpk");
  }
  TempWorkspace ws_;
  std::unique_ptr<zuConfigManager> config_;
};

TEST_F(CollisionGroupTest, GroupNamesGiveTheirBitOrZeroWithAWarning) {
  const auto warning = [](const char* name) {
    return std::string("<Collision>不明なグループ値(") + name + ")が指定されています";
  };
  struct Row {
    const char* name;
    int32_t bits;
  } rows[] = {
      {"player", 1}, {"enemy", 8}, {"top", INT32_MIN}, {"beyond", 0}, {"below", 0},
      {"nameless", 0}, {"water", 0}, {"", 0}, {nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    CapturedLog log;
    EXPECT_EQ(zuCollisionPiece::getCollisionGroupBitset(r.name), r.bits);
    EXPECT_EQ(log.count(zuLOG_WARN, warning(r.name ? r.name : "")), r.bits ? 0 : 1);
  }
  // No table at all.
  config_.reset();
  CapturedLog log;
  EXPECT_EQ(zuCollisionPiece::getCollisionGroupBitset("player"), 0);
  EXPECT_EQ(log.count(zuLOG_WARN, warning("player")), 1);
}

// ---- scenes of actors ----

// Actors of the skinned bar under the root of a scene manager, which drives the physics world as the
// instance's frame does.
class CollisionSceneTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    manager_ = std::make_unique<zu::amf::zuSceneManager>();
    manager_->setupPhysics(nullptr, true);
  }
  void TearDown() override {
    manager_.reset();
    ActorSceneTest::TearDown();
  }

  void frame() {
    manager_->update(1000);
    manager_->lateUpdate();
    manager_->postRender();
    manager_->postDraw();
  }

  zuActorPiece* actorAt(float x) {
    zuActorPiece* actor = nullptr;
    zuNode* node = scene_.actorNode("skinned_bar.scn", &actor);
    manager_->addNode(node);
    actor->setWorldMatrix(phy_test::translation(x, 0, 0));
    return actor;
  }

  // An actor at x whose bone0 carries an active sphere of diameter 1.
  zuCollisionPiece* sphereActor(const char* name, float x, zuActorPiece** actorOut = nullptr) {
    zuActorPiece* actor = actorAt(x);
    zuModelCollision d;
    d.name = name;
    d.attach = "bone0";
    d.group = 1;
    d.mask = 1;
    d.enable = true;
    zuModelCollisionShape s;
    s.size[0] = 1;
    d.shapes.push_back(s);
    if (actorOut) *actorOut = actor;
    return zuCollisionPiece::createFromDefinition(actor->findJoint("bone0")->owner(), d, 1.0f);
  }

  std::unique_ptr<zu::amf::zuSceneManager> manager_;
};

struct Seen {
  zuCollisionPiece* self;
  uint16_t kind;
  zuCollisionPiece* other;
  zuVector onThis, onOther;
};

// Records every report of the piece into `seen`.
void recordContacts(zuCollisionPiece* piece, std::vector<Seen>* seen) {
  piece->addCallback(seen, [seen](const tov::tovContactResult& r) {
    seen->push_back({r.thisCollision, r.kind, r.otherCollision, r.pointOnThis, r.pointOnOther});
  });
}

std::vector<uint16_t> kindsOf(const std::vector<Seen>& seen, zuCollisionPiece* self) {
  std::vector<uint16_t> kinds;
  for (const Seen& s : seen)
    if (s.self == self) kinds.push_back(s.kind);
  return kinds;
}

using Kinds = std::vector<uint16_t>;

// Two actors' spheres moved into overlap: began then continues in that step, each piece as its own
// this collision and the other as the other; continues while they touch; ended in the first step
// apart, and nothing after. Touching again and deactivating one ends the contact for both.
TEST_F(CollisionSceneTest, TwoActorsReportBeganContinuesAndEnded) {
  zuActorPiece* actorB = nullptr;
  zuCollisionPiece* a = sphereActor("a", 0);
  zuCollisionPiece* b = sphereActor("b", 10, &actorB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<Seen> seen;
  recordContacts(a, &seen);
  recordContacts(b, &seen);
  frame();
  EXPECT_TRUE(seen.empty());

  actorB->setWorldMatrix(phy_test::translation(0.8f, 0, 0));
  frame();
  ASSERT_EQ(kindsOf(seen, a), (Kinds{1, 2}));
  ASSERT_EQ(kindsOf(seen, b), (Kinds{1, 2}));
  for (const Seen& s : seen) {
    EXPECT_EQ(s.other, s.self == a ? b : a);
    // A's surface point faces B at x 0.5, B's faces A at x 0.3.
    const float onThis = s.self == a ? 0.5f : 0.3f, onOther = s.self == a ? 0.3f : 0.5f;
    EXPECT_NEAR(s.onThis.x, onThis, 0.02f);
    EXPECT_NEAR(s.onOther.x, onOther, 0.02f);
    EXPECT_NEAR(s.onThis.y, 0.0f, 0.02f);
    EXPECT_EQ(s.onThis.w, 1.0f);
  }
  seen.clear();
  frame();
  EXPECT_EQ(kindsOf(seen, a), (Kinds{2}));
  EXPECT_EQ(kindsOf(seen, b), (Kinds{2}));

  seen.clear();
  actorB->setWorldMatrix(phy_test::translation(10, 0, 0));
  frame();
  EXPECT_EQ(kindsOf(seen, a), (Kinds{3}));
  EXPECT_EQ(kindsOf(seen, b), (Kinds{3}));
  seen.clear();
  frame();
  EXPECT_TRUE(seen.empty());

  actorB->setWorldMatrix(phy_test::translation(0.8f, 0, 0));
  frame();
  seen.clear();
  b->setActive(false);
  frame();
  EXPECT_EQ(kindsOf(seen, a), (Kinds{3}));
  EXPECT_EQ(kindsOf(seen, b), (Kinds{3}));
  seen.clear();
  frame();
  EXPECT_TRUE(seen.empty());
}

// A collision on a joint follows the joint (the object's box sits at the joint as the actor moves);
// moved to a plain transform node it follows that transform from the next resolution.
TEST_F(CollisionSceneTest, TargetsAreJointsAndTransforms) {
  zuActorPiece* actor = actorAt(0);
  zuJointPiece* bone1 = actor->findJoint("bone1");
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), bone1->owner());
  zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
  ASSERT_NE(piece, nullptr);
  piece->addShape(sphereShape(2));
  piece->setActive(true);
  EXPECT_EQ(piece->target(), bone1);
  EXPECT_EQ(piece->getJoint(), bone1);
  actor->setWorldMatrix(phy_test::translation(3, 4, 5));
  frame();
  const zuMatrix joint = bone1->worldMatrix();
  EXPECT_EQ(piece->worldMatrix(), joint);
  const zuAABB box = piece->aabb();
  const float at[3] = {joint.at(3, 0), joint.at(3, 1), joint.at(3, 2)};
  const float min[3] = {box.min.x, box.min.y, box.min.z}, max[3] = {box.max.x, box.max.y, box.max.z};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR((min[k] + max[k]) * 0.5f, at[k], 1e-3f) << k;
  EXPECT_NEAR(max[0] - min[0], 2.0f, 0.01f);

  zuGrab<zuNode> plain = zuTransformPiece::createTransformNode();
  plain->getPiece<zuTransformPiece>()->setWorldMatrix(phy_test::translation(-7, 0, 0));
  piece->setOwner(plain.get());
  EXPECT_EQ(piece->target(), plain->getPiece<zuTransformPiece>());
  EXPECT_EQ(piece->getJoint(), nullptr);
  EXPECT_EQ(piece->worldMatrix(), phy_test::translation(-7, 0, 0));
  plain->destroy();
}

// A dynamic body on a joint drives the joint: the bone falls with it, the actor stays.
TEST_F(CollisionSceneTest, ADynamicBodyOnAJointDrivesTheJoint) {
  zuActorPiece* actor = actorAt(0);
  zuJointPiece* bone1 = actor->findJoint("bone1");
  zuPhyCreateRigidBodyArgs args;
  args.mass = 1;
  zuCollisionPiece* piece = zuCollisionPiece::createCollisionNode(args, bone1->owner())->getPiece<zuCollisionPiece>();
  ASSERT_NE(piece, nullptr);
  piece->addShape(sphereShape(1));
  piece->setActive(true);
  const float startY = bone1->worldMatrix().at(3, 1);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_LT(bone1->worldMatrix().at(3, 1), startY - 0.05f);
  EXPECT_EQ(actor->worldMatrix(), phy_test::translation(0, 0, 0));
}

// A callback that destroys its own collision's node: the piece's later callbacks are not called, its
// object leaves the world, and the other piece sees the contact begin and end in that step, with no
// other collision once the first is gone.
TEST_F(CollisionSceneTest, ACallbackDestroyingItsOwnNode) {
  zuActorPiece* actorA = nullptr;
  zuCollisionPiece* a = sphereActor("a", 0, &actorA);
  zuCollisionPiece* b = sphereActor("b", 0.8f);
  std::vector<Seen> seen;
  int later = 0;
  a->addCallback(&seen, [&](const tov::tovContactResult& r) {
    seen.push_back({r.thisCollision, r.kind, r.otherCollision, r.pointOnThis, r.pointOnOther});
    r.thisCollision->owner()->destroy();
  });
  a->addCallback(&later, [&](const tov::tovContactResult&) { ++later; });
  recordContacts(b, &seen);
  zuGrab<zuPhyObject> objectA(a->object());
  frame();
  EXPECT_EQ(kindsOf(seen, a), (Kinds{1}));
  EXPECT_EQ(later, 0);
  EXPECT_EQ(kindsOf(seen, b), (Kinds{1, 3}));
  for (const Seen& s : seen)
    if (s.self == b) {
      EXPECT_EQ(s.other, nullptr);
    }
  EXPECT_EQ(actorA->findJoint("bone0"), nullptr);
  EXPECT_TRUE(objectA->flags() & zuPhyObject::RELEASED);
  // The world and the pair let it go: this row holds the last reference.
  EXPECT_EQ(objectA->referenceCount(), 1);
  seen.clear();
  frame();
  EXPECT_TRUE(seen.empty());
}

// A callback that loads an actor with its collision (and another thread that makes a collision node
// meanwhile): nothing waits on the world's lock; the new objects enter the world at the next frame
// and report their contacts from then on.
TEST_F(CollisionSceneTest, ACallbackLoadingAnActorIsQueuedToTheNextFrame) {
  zuCollisionPiece* a = sphereActor("a", 0);
  zuCollisionPiece* b = sphereActor("b", 0.8f);
  std::vector<Seen> seen;
  zuCollisionPiece* loaded = nullptr;
  zuGrab<zuNode> fromThread;
  std::thread loader;
  bool createdInCallback = true;
  a->addCallback(&loaded, [&](const tov::tovContactResult& r) {
    if (r.kind != 1 || loaded) return;
    loaded = sphereActor("c", 0.4f);
    createdInCallback = loaded && (loaded->object()->flags() & zuPhyObject::CREATED);
    recordContacts(loaded, &seen);
    loader = std::thread([&fromThread] {
      zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
      node->getPiece<zuCollisionPiece>()->addShape(sphereShape(1));
      fromThread = node;
    });
  });
  recordContacts(b, &seen);
  frame();
  loader.join();
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(createdInCallback);
  EXPECT_EQ(kindsOf(seen, loaded), Kinds{});
  ASSERT_TRUE(fromThread);
  zuCollisionPiece* threadPiece = fromThread->getPiece<zuCollisionPiece>();
  EXPECT_FALSE(threadPiece->object()->flags() & zuPhyObject::CREATED);

  seen.clear();
  frame();
  EXPECT_TRUE(loaded->object()->flags() & zuPhyObject::CREATED);
  EXPECT_TRUE(threadPiece->object()->flags() & zuPhyObject::CREATED);
  // The new sphere touches both: began and continues with each.
  EXPECT_EQ(kindsOf(seen, loaded), (Kinds{1, 1, 2, 2}));
  int withA = 0, withB = 0;
  for (const Seen& s : seen) {
    if (s.self != loaded) continue;
    withA += s.other == a;
    withB += s.other == b;
  }
  EXPECT_EQ(withA, 2);
  EXPECT_EQ(withB, 2);
  fromThread->destroy();
}

// ---- a model's definitions ----

// The skinned bar's extra data with two "Collision" entries: "hit" on bone0 (a sphere and a turned,
// offset box; group "player", mask "player" and "enemy", target "head", enabled, extra data) and an
// unnamed one on bone1 (group "enemy", disabled).
std::vector<uint8_t> barWithCollisions() {
  const auto extraData = [](zuPackWriter& w) {
    w.setTag(zuKey("ExtraData"));
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("Collision"));
    {
      zuPackWriter::DictScope c(w);
      w.writeKey(zuKey("name"));
      w.writeString("hit");
      w.writeKey(zuKey("attach"));
      w.writeString("bone0");
      w.writeKey(zuKey("target"));
      w.writeString("head");
      w.writeKey(zuKey("group"));
      w.writeString("player");
      w.writeKey(zuKey("mask"));
      {
        zuPackWriter::ListScope l(w);
        w.writeString("player");
        w.writeString("enemy");
      }
      w.writeKey(zuKey("enable"));
      w.writeBool(true);
      w.writeKey(zuKey("shapes"));
      {
        zuPackWriter::ListScope shapes(w);
        {
          zuPackWriter::DictScope s(w);
          w.writeKey(zuKey("size"));
          const float size[1] = {1};
          w.writeFloatArray(size, 1);
        }
        {
          zuPackWriter::DictScope s(w);
          w.writeKey(zuKey("type"));
          w.writeString("box");
          w.writeKey(zuKey("size"));
          const float size[3] = {1, 2, 3};
          w.writeFloatArray(size, 3);
          w.writeKey(zuKey("rotate"));
          const float rotate[3] = {0, 0, 90};
          w.writeFloatArray(rotate, 3);
          w.writeKey(zuKey("offset"));
          const float offset[3] = {1, 0, 0};
          w.writeFloatArray(offset, 3);
        }
      }
      w.writeKey(zuKey("extraData"));
      zuPackWriter::DictScope extra(w);
      w.writeKey(zuKey("sound"));
      w.writeString("clang");
    }
    w.writeKey(zuKey("Collision"));
    {
      zuPackWriter::DictScope c(w);
      w.writeKey(zuKey("attach"));
      w.writeString("bone1");
      w.writeKey(zuKey("group"));
      w.writeString("enemy");
      w.writeKey(zuKey("shapes"));
      zuPackWriter::ListScope shapes(w);
      zuPackWriter::DictScope s(w);
      w.writeKey(zuKey("size"));
      const float size[1] = {0.5f};
      w.writeFloatArray(size, 1);
    }
  };
  return gfx::testing::sceneFile({{"extradata", extraData}});
}

class CollisionDefinitionTest : public CollisionSceneTest {
protected:
  void SetUp() override {
    CollisionSceneTest::SetUp();
    ws_.write("tov.conf",
              "collisionGroup:\n"
              "  player: {groupIndex: 0}\n"
              "  enemy: {groupIndex: 3}\n",
              true);
    config_ = std::make_unique<zuConfigManager>("wsconfig://tov.conf.zpk");
  }
  void TearDown() override {
    config_.reset();
    CollisionSceneTest::TearDown();
  }
  TempWorkspace ws_;
  std::unique_ptr<zuConfigManager> config_;
};

// The holder reads the definitions with the group table the scene manager gave it; each becomes a
// piece on its joint's node with its name, bits, label, state, shapes (sizes scaled, offsets turned by
// their shape's rotation and not scaled) and extra data; the actor finds its collisions by name.
TEST_F(CollisionDefinitionTest, AModelsDefinitionsBecomePiecesOnItsJoints) {
  zuActorPiece* actor = actorAt(0);
  const std::vector<uint8_t> file = barWithCollisions();
  std::ofstream(ws_.path("skinned_bar.scn"), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  zu::gfw::zuModelResourceHolder* holder = actor->modelUnit()->holder();
  holder->reloadCollisions(ws_.path("skinned_bar").c_str());
  const std::vector<zuModelCollision> definitions = holder->collisions();
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(definitions[0].group, 1u);
  EXPECT_EQ(definitions[0].mask, 9u);
  EXPECT_EQ(definitions[1].group, 8u);

  std::vector<zuCollisionPiece*> pieces;
  for (const zuModelCollision& d : definitions) {
    zuJointPiece* joint = actor->findJoint(d.attach.c_str());
    ASSERT_NE(joint, nullptr) << d.attach;
    pieces.push_back(zuCollisionPiece::createFromDefinition(joint->owner(), d, 2.0f));
    ASSERT_NE(pieces.back(), nullptr);
    EXPECT_EQ(joint->owner()->firstPiece(), pieces.back());
    EXPECT_EQ(pieces.back()->target(), joint);
  }
  zuCollisionPiece* hit = pieces[0];
  zuCollisionPiece* unnamed = pieces[1];
  EXPECT_STREQ(hit->name().str(), "hit");
  EXPECT_EQ(unnamed->name().length(), 0);
  EXPECT_EQ(hit->getGroup(), 1);
  EXPECT_EQ(hit->getMask(), 9);
  EXPECT_EQ(unnamed->getGroup(), 8);
  EXPECT_EQ(unnamed->getMask(), 0);
  EXPECT_EQ(hit->targetLabel(), "head");
  EXPECT_EQ(unnamed->targetLabel(), "");
  EXPECT_TRUE(hit->isActive());
  EXPECT_FALSE(unnamed->isActive());
  EXPECT_STREQ(hit->extraData().find(zuKey("sound")).toString(), "clang");
  EXPECT_FALSE(unnamed->extraData().isok());

  // Two shapes: a compound of the sphere (diameter 2) and the box (2, 4, 6) turned a quarter about Z,
  // its offset (1, 0, 0) turned to (0, 1, 0).
  ASSERT_EQ(hit->getShape()->getShapeType(), zuPHY_SHAPE_COMPOUND);
  const auto& children = static_cast<zuPhyCompoundShape*>(hit->getShape())->children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->getShapeType(), zuPHY_SHAPE_SPHERE);
  EXPECT_FLOAT_EQ(children[0]->size().x, 2.0f);
  EXPECT_EQ(children[1]->getShapeType(), zuPHY_SHAPE_BOX);
  const zuVector& size = children[1]->size();
  EXPECT_FLOAT_EQ(size.x, 2.0f);
  EXPECT_FLOAT_EQ(size.y, 4.0f);
  EXPECT_FLOAT_EQ(size.z, 6.0f);
  const zuMatrix& local = children[1]->localTransform();
  const float expected[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(local.at(row, col), expected[row][col], 1e-6f) << row << col;
  EXPECT_EQ(unnamed->getShape()->getShapeType(), zuPHY_SHAPE_SPHERE);
  EXPECT_FLOAT_EQ(unnamed->getShape()->size().x, 1.0f);

  // By name: exact text; a null or empty name finds the unnamed one.
  EXPECT_EQ(actor->getCollision("hit"), hit);
  EXPECT_EQ(actor->getCollision("Hit"), nullptr);
  EXPECT_EQ(actor->getCollision(nullptr), unnamed);
  EXPECT_EQ(actor->getCollision(""), unnamed);
  std::vector<zuCollisionPiece*> all, named;
  actor->eachCollision([&](zuCollisionPiece* c) { all.push_back(c); });
  actor->eachCollision("hit", [&](zuCollisionPiece* c) { named.push_back(c); });
  EXPECT_EQ(all, (std::vector<zuCollisionPiece*>{hit, unnamed}));
  EXPECT_EQ(named, (std::vector<zuCollisionPiece*>{hit}));
  // The callback may destroy them as it goes.
  int visited = 0;
  actor->eachCollision([&](zuCollisionPiece* c) {
    ++visited;
    c->destroy();
  });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(actor->getCollision("hit"), nullptr);
}

// The scene's statistics count the collision pieces below the root and the active ones.
TEST_F(CollisionSceneTest, TheScenesStatisticsCountCollisions) {
  sphereActor("a", 0);
  zuCollisionPiece* b = sphereActor("b", 5);
  b->setActive(false);
  zuGrab<zuNode> loose = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
  manager_->addNode(loose.get());
  zu::amf::zuSceneStatistics stats;
  manager_->getStatistics(&stats);
  EXPECT_EQ(stats.collisions, 3);
  EXPECT_EQ(stats.activeCollisions, 1);
}

// ---- callbacks ----

zuPhyContactInfo contactOf(zuCollisionPiece* piece) {
  zuPhyContactInfo info;
  info.self = piece->object();
  return info;
}

// Removal inside a report waits for its end (the removed entries still run for that contact); a key
// added twice runs twice and goes with one removal; a key removed in a report and added again after
// it stays; an entry added during a report first runs for the next contact.
TEST_F(CollisionWorldTest, CallbackRemovalDuringAReportWaitsForItsEnd) {
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
  zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
  std::string calls;
  int keys[4] = {};
  const void *a = &keys[0], *b = &keys[1], *c = &keys[2], *d = &keys[3];
  piece->addCallback(a, [&](const tov::tovContactResult&) {
    calls += 'a';
    piece->removeCallback(a);
    piece->removeCallback(c);
    piece->addCallback(d, [&](const tov::tovContactResult&) { calls += 'd'; });
  });
  piece->addCallback(b, [&](const tov::tovContactResult&) { calls += 'b'; });
  piece->addCallback(c, [&](const tov::tovContactResult&) { calls += 'c'; });
  piece->addCallback(b, [&](const tov::tovContactResult&) { calls += 'B'; });
  piece->onContactBegin(contactOf(piece));
  EXPECT_EQ(calls, "abcB");
  calls.clear();
  piece->onContactStay(contactOf(piece));
  EXPECT_EQ(calls, "bBd");
  piece->removeCallback(b);
  calls.clear();
  piece->onContactEnd(contactOf(piece));
  EXPECT_EQ(calls, "d");

  // Removed in a report, added again after it.
  piece->addCallback(a, [&](const tov::tovContactResult& r) {
    calls += char('0' + r.kind);
    piece->removeCallback(a);
  });
  piece->onContactStay(contactOf(piece));
  piece->addCallback(a, [&](const tov::tovContactResult& r) { calls += char('5' + r.kind); });
  calls.clear();
  piece->onContactEnd(contactOf(piece));
  EXPECT_EQ(calls, "d8");
  EXPECT_EQ(piece->callbackCount(), 2u);
  node->destroy();
}

// ---- extra data, destroy and a dropped piece ----

// The extra data's value holds the block: it reads on after the piece let the block go. Another block
// replaces the first, the same block changes nothing.
TEST_F(CollisionWorldTest, ExtraDataValuesHoldTheirBlock) {
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
  zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
  EXPECT_FALSE(piece->extraData().isok());
  const zuPackVar first = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("sound"));
    w.writeString("thud");
  });
  piece->setExtraData(first.buffer());
  const int32_t held = first.buffer()->referenceCount();
  piece->setExtraData(first.buffer());
  EXPECT_EQ(first.buffer()->referenceCount(), held);
  zuPackVar value = piece->extraData();
  EXPECT_EQ(first.buffer()->referenceCount(), held + 1);
  const zuPackVar second = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); });
  piece->setExtraData(second.buffer());
  EXPECT_EQ(first.buffer()->referenceCount(), held);
  EXPECT_STREQ(value.find(zuKey("sound")).toString(), "thud");
  EXPECT_EQ(piece->extraData().toInt(), 7);
  node->destroy();
}

// destroy leaves a piece without object, target, callbacks or extra data, whose operations answer
// their empty results; its object is released and leaves the world at the frame's end.
TEST_F(CollisionWorldTest, ADestroyedPieceHoldsNothingAndAnswersEmpty) {
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
  zuGrab<zuCollisionPiece> piece(node->getPiece<zuCollisionPiece>());
  piece->addShape(sphereShape(1));
  piece->setActive(true);
  piece->addCallback(nullptr, [](const tov::tovContactResult&) {});
  piece->setExtraData(zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(1); }).buffer());
  phy_test::frame();
  zuGrab<zuPhyObject> object(piece->object());
  EXPECT_EQ(object->referenceCount(), 3);   // the piece, the world and this row
  node->destroy();
  EXPECT_EQ(piece->owner(), nullptr);
  EXPECT_EQ(piece->object(), nullptr);
  EXPECT_EQ(piece->target(), nullptr);
  EXPECT_EQ(piece->callbackCount(), 0u);
  EXPECT_FALSE(piece->extraData().isok());
  EXPECT_EQ(object->listener(), nullptr);
  EXPECT_TRUE(object->flags() & zuPhyObject::RELEASED);
  const zuAABB box = piece->aabb();
  EXPECT_EQ(box.min.x, zuAABB::empty().min.x);
  EXPECT_EQ(box.max.x, zuAABB::empty().max.x);
  EXPECT_EQ(piece->getShape(), nullptr);
  EXPECT_EQ(piece->getGroup(), 0);
  EXPECT_FALSE(piece->isActive());
  piece->setActive(true);
  int data = 0;
  piece->setUserData(&data);
  EXPECT_EQ(piece->getUserData(), nullptr);
  EXPECT_FALSE(piece->addShape(sphereShape(1)));
  EXPECT_EQ(piece->worldMatrix(), zuMatrix::identity());
  phy_test::frame();
  EXPECT_EQ(object->referenceCount(), 1);   // out of the world
}

// A piece let go without an explicit destroy (detached, nobody holding it) still releases its object
// (its last release tears it down), so the world never calls the freed piece.
TEST_F(CollisionWorldTest, APieceDroppedWithoutDestroyReleasesItsObject) {
  zuGrab<zuNode> node = zuCollisionPiece::createCollisionNode(zuPhyCreateObjectArgs(), nullptr);
  zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
  piece->addShape(sphereShape(1));
  piece->setActive(true);
  phy_test::frame();
  zuGrab<zuPhyObject> object(piece->object());
  piece->setOwner(nullptr);   // the node held the only reference
  EXPECT_EQ(object->listener(), nullptr);
  EXPECT_TRUE(object->flags() & zuPhyObject::RELEASED);
  phy_test::frame();
  EXPECT_EQ(object->referenceCount(), 1);   // out of the world
  node->destroy();
}

}  // namespace
