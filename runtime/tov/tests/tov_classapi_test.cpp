// The scene-graph classes of the host interface beyond nodes and kinds: texts, paths, lookups, links,
// matrices, properties by key, dumps and hooks seen as signals. The TOV_RODUVA build cannot create a
// transform through the host interface.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/textureresource.h"
#include "zu/gfx/mesh.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tov/behavior.h"
#include "zu/tov/pack.h"

namespace {

// A host handle is the address of the engine object's zuMatter base. The static_cast comes first
// so that the compiler can adjust the pointer to that base; the reinterpret_cast then only changes
// its type.
tov::Node* host(zu::sg::zuNode* n) { return reinterpret_cast<tov::Node*>(static_cast<zu::sg::zuMatter*>(n)); }
// The inverse of host(), with the casts in the opposite order. The downcast is unchecked, so the
// handle must really be a node's.
zu::sg::zuNode* engine(tov::Node* n) {
  return static_cast<zu::sg::zuNode*>(reinterpret_cast<zu::sg::zuMatter*>(n));
}

// Row-vector layout: the translation sits in the last row, elements 12 to 14. With (0, 0, 0) it
// gives the identity.
tov::Matrix translation(float x, float y, float z) {
  tov::Matrix m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
  return m;
}

// The scene manager comes from a member initialiser, so it exists before SetUp makes the property
// database. TearDown deletes the scene first, while the database is still there.
class ClassApi : public ::testing::Test {
protected:
  void SetUp() override { db_ = new zu::sg::zuPropertyDatabase(); }
  void TearDown() override {
    delete scene_;
    db_->destroy();
  }
  // Returns a borrowed handle: the local grab ends on return, and from then on the parent or the
  // scene keeps the node alive. Callers must not release it.
  tov::Node* newNode(const char* name, tov::Node* parent = nullptr) {
    zuGrab<zu::sg::zuNode> n = zu::sg::zuNode::create();
    if (parent) {
      n->setParent(engine(parent));
    } else {
      scene_->addNode(n.get());
    }
    host(n.get())->setName(name);
    return host(n.get());
  }
  // Both branches give a transform owned by the node. In the first, the owner must be set before
  // the grab ends, since it is the owner that keeps the piece.
  tov::Transform* newTransform(tov::Node* owner) {
#ifdef TOV_RODUVA
    zuGrab<zu::sg::zuTransformPiece> t = zu::sg::zuTransformPiece::create();
    t->setOwner(engine(owner));
    return reinterpret_cast<tov::Transform*>(static_cast<zu::sg::zuMatter*>(t.get()));
#else
    return tov::Transform::createTransform(owner);
#endif
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zu::amf::zuSceneManager* scene_ = new zu::amf::zuSceneManager();
};

// Each kind stands for its engine class; a rigid body is a collision too (and in the game's build,
// which has no class of its own for it, kind 18 is the collision piece).
TEST_F(ClassApi, KindsTestTheirEngineClasses) {
  // Entry i of objects belongs to entry i of kinds, so the two lists must keep the same order. The
  // loop tests all 7 x 7 pairs and expects true only on the diagonal; a new entry related by
  // inheritance to another would break that.
  zuGrab<zu::sg::zuMatter> objects[] = {
      zuGrab<zu::sg::zuMatter>(new zu::amf::zuLightPiece()),  zuGrab<zu::sg::zuMatter>(new zu::amf::zuJointPiece()),
      zu::amf::zuAnimator::create(),                           zu::amf::zuActorPiece::create(),
      zu::amf::zuTextureResource::create(),                    zu::amf::zuCollisionPiece::create(),
      zu::tml::zuTimelinePlayer::create(),
  };
  const tov::MatterType kinds[] = {tov::LIGHT_PIECE,      tov::JOINT_PIECE,     tov::ANIMATOR,       tov::ACTOR_PIECE,
                                   tov::TEXTURE_RESOURCE, tov::COLLISION_PIECE, tov::TIMELINE_PLAYER};
  for (size_t i = 0; i < std::size(objects); ++i) {
    tov::Matter* m = reinterpret_cast<tov::Matter*>(objects[i].get());
    for (size_t k = 0; k < std::size(kinds); ++k) EXPECT_EQ(tov::Matter::_isKindOf(m, kinds[k]), i == k) << i << " " << k;
    EXPECT_TRUE(tov::Matter::_isKindOf(m, tov::MATTER));
  }
  // Index 5 is the collision piece in the list above.
  tov::Matter* collision = reinterpret_cast<tov::Matter*>(objects[5].get());
#ifdef TOV_RODUVA
  EXPECT_TRUE(tov::Matter::_isKindOf(collision, tov::RIGID_BODY_PIECE));
#else
  EXPECT_FALSE(tov::Matter::_isKindOf(collision, tov::RIGID_BODY_PIECE));
  zuGrab<zu::amf::zuRigidBodyPiece> body = zu::amf::zuRigidBodyPiece::create();
  EXPECT_TRUE(tov::Matter::_isKindOf(reinterpret_cast<tov::Matter*>(static_cast<zu::sg::zuMatter*>(body.get())),
                                     tov::RIGID_BODY_PIECE));
  EXPECT_TRUE(tov::Matter::_isKindOf(reinterpret_cast<tov::Matter*>(static_cast<zu::sg::zuMatter*>(body.get())),
                                     tov::COLLISION_PIECE));
  zuGrab<zu::sg::zuMatter> mesh(new zu::gfx::scene::zuMesh());
  EXPECT_TRUE(tov::Matter::_isKindOf(reinterpret_cast<tov::Matter*>(mesh.get()), tov::MESH));
  EXPECT_FALSE(tov::Matter::_isKindOf(reinterpret_cast<tov::Matter*>(mesh.get()), tov::ACTOR_PIECE));
#endif
}

TEST_F(ClassApi, TextsInABlock) {
  tov::String text("path/to");
  EXPECT_STREQ(text.c_str(), "path/to");
  // Seven characters and the terminator.
  EXPECT_EQ(tovGetMemorySize(text.memory()), 8u);
  // Copying shares the block instead of duplicating the text, hence the equal addresses.
  tov::String copy = text;
  EXPECT_EQ(copy.memory(), text.memory());
  // Empty and null input end the same way: c_str() gives an empty text, never null.
  for (const char* none : {"", static_cast<const char*>(nullptr)}) {
    tov::String empty(none);
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
  }
}

TEST_F(ClassApi, PathsLookupsAndLinks) {
  tov::Node* a = newNode("a");
  tov::Node* b = newNode("b", a);
  tov::Node* c = newNode("c", a);   // at the head of a's children
  tov::Transform* t = newTransform(b);
  EXPECT_STREQ(t->name(), "transform");
  EXPECT_EQ(t->owner(), b);

  tov::Node* root = host(scene_->getRoot());
  // The paths are taken from the objects and looked up again, so this checks the round trip and
  // not how a path is spelled.
  EXPECT_EQ(root->getNodeByPath(b->path().c_str()), b);
  EXPECT_EQ(root->getNodeByPath("nowhere"), nullptr);
  EXPECT_EQ(root->getPieceByPath(t->path().c_str()), t);
  EXPECT_EQ(root->getPieceByPath(b->path().c_str()), nullptr);   // a node, not a piece
  EXPECT_EQ(b->getPieceByTypeName(t->typeName()), t);
  EXPECT_EQ(b->getPieceByTypeName("NoSuchClass"), nullptr);

  // New children go in front, so a's list runs c, b, end, although b was made first.
  EXPECT_EQ(tov::_NodePieceLinker::child(a), c);
  EXPECT_EQ(tov::_NodePieceLinker::next(c), b);
  EXPECT_EQ(tov::_NodePieceLinker::next(b), nullptr);
  EXPECT_EQ(tov::_NodePieceLinker::parent(b), a);
  EXPECT_EQ(tov::_NodePieceLinker::piece(b), t);
  // Seen as a piece, the transform is followed along b's pieces, not along sibling nodes; it is
  // the only one there.
  EXPECT_EQ(tov::_NodePieceLinker::next(static_cast<tov::Piece*>(t)), nullptr);
}

TEST_F(ClassApi, WorldMatricesComeFromTheNearestTransform) {
  tov::Node* a = newNode("a");
  tov::Node* plain = newNode("plain", a);
  const tov::Matrix identity = translation(0, 0, 0);
  // No transform exists on the node or above it yet. The comparison is bytewise, so even a
  // negative zero would fail.
  EXPECT_EQ(std::memcmp(plain->worldMatrix().m, identity.m, sizeof identity.m), 0);

  tov::Transform* top = newTransform(a);
  // Nothing lies above this transform, so its local matrix is its world matrix too.
  top->setLocalMatrix(translation(1, 2, 3));
  EXPECT_EQ(plain->worldMatrix().m[12], 1.0f);   // the parent's transform
  EXPECT_EQ(plain->worldMatrix().m[14], 3.0f);

  tov::Transform* below = newTransform(plain);
  // World x is 5 and the transform above stands at x = 1, so the local x becomes 5 - 1 = 4. From
  // here the node's own transform is the nearest and decides its world matrix.
  below->setWorldMatrix(translation(5, 2, 3));
  EXPECT_EQ(below->localMatrix().m[12], 4.0f);   // relative to the transform above
  EXPECT_EQ(plain->worldMatrix().m[12], 5.0f);
}

TEST_F(ClassApi, PropertiesByKeyDumpsAndReferences) {
  tov::Node* a = newNode("a");
  tov::Behavior* b = tov::Behavior::createBehavior(nullptr, nullptr, a, nullptr);

  // The cursor reads from the pack, so the pack is held in a variable while it is read.
  tov::PackVar order = b->getPropertyValue(tov::Key("executionOrder"));
  tovPackReadResult out;
  tovPackReadOne(order.cursor(), &out);
  EXPECT_EQ(out.type, 2);
  EXPECT_EQ(out.value.i, 0);
  // An unknown key gives null, not an empty value.
  EXPECT_EQ(tov::Matter::_getPropertyValue(b, tov::Key("noSuchProperty")), nullptr);

  // Written as an unsigned integer, yet accepted for a property that reads back as a signed one.
  zuPackVar nine = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeUInt(9); });
  EXPECT_TRUE(tov::Matter::_setPropertyValue(b, tov::Key("executionOrder"), nine.cursor()));
  EXPECT_EQ(b->executionOrder(), 9);

  tov::PackVar dump = b->dump(tov::DumpLevel(1));
  const tov::Key state("state");
  // Find moves to the value stored under the key, and the read then decodes that one value. The
  // type is asserted before value.p is used as text, because the union would otherwise be read
  // through the wrong member.
  tovPackReadOne(tovPackFind(dump.cursor(), &state), &out);
  ASSERT_EQ(out.type, 6);
  // The scene has not been updated since the behaviour was made.
  EXPECT_STREQ(static_cast<const char*>(out.value.p), "READY");

  tov::PackVar pointer = a->toPointer();
  const tov::Key type("type");
  tovPackReadOne(tovPackFind(pointer.cursor(), &type), &out);
  ASSERT_EQ(out.type, 6);
  // The reference names the base kind, although the object is a node.
  EXPECT_STREQ(static_cast<const char*>(out.value.p), "MATTER");
  b->destroy();
}

TEST_F(ClassApi, HooksSeenAsSignals) {
  tov::Behavior* b = tov::Behavior::createBehavior(nullptr, nullptr, newNode("a"), nullptr);
  int starts = 0, updates = 0, destroys = 0;
  // The handlers capture the counters by reference, so none may run after this test body has
  // returned.
  b->onStart().connect([&] { ++starts; });
  b->onUpdate().connect([&] { ++updates; });
  b->onDestroy().connect([&] { ++destroys; });
  scene_->update(1);
  scene_->update(1);
  // Two updates are counted before the disconnect; the third finds no handler, so the count stays
  // at 2. The start handler ran once over all three.
  b->onUpdate().disconnect();
  scene_->update(1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(updates, 2);
  // Destroyed here, not left to TearDown, so that the destroy handler runs while its counter still
  // exists and can be checked.
  b->destroy();
  EXPECT_EQ(destroys, 1);
}

}  // namespace
