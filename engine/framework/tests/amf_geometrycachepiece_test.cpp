// The geometry-cache marker piece: its name and type on an actor's node, its reference held by the
// node alone, and its count in the scene's statistics.
#include <gtest/gtest.h>

#include "zu/amf/geometrycachepiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::amf::zuGeometryCachePiece;
using zu::gfx::scene::zuGeometryCachePlayer;
using zu::sg::zuNode;

class GeometryCachePieceTest : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = new zu::sg::zuPropertyDatabase();
    scene_ = new zu::amf::zuSceneManager();
  }
  void TearDown() override {
    delete scene_;
    db_->destroy();
  }
  zuGrab<zuNode> actorNode() {
    zuGrab<zuNode> node = zuNode::create();
    node->setName(zuInternedString("actor"));
    node->setParent(scene_->getRoot(), true);
    return node;
  }
  int32_t counted() {
    zu::amf::zuSceneStatistics stats;
    scene_->getStatistics(&stats);
    return stats.geometryCaches;
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zu::amf::zuSceneManager* scene_ = nullptr;
};

TEST_F(GeometryCachePieceTest, ANewPieceIsNamedAndHoldsNoCache) {
  zuGrab<zuGeometryCachePiece> piece = zuGeometryCachePiece::create();
  EXPECT_EQ(piece->referenceCount(), 1);
  EXPECT_STREQ(piece->name().str(), "geometryCache");
  EXPECT_EQ(piece->geometryCache(), nullptr);
  EXPECT_TRUE(zu::sg::zuIsKindOf(piece.get(), zu::sg::zuPiece::getTypeInfoStatic()));
  EXPECT_NE(zu::sg::zuMatter::cast<zuGeometryCachePiece>(piece.get()), nullptr);
}

TEST_F(GeometryCachePieceTest, EachCachedMeshAddsAPieceAtTheHeadOfTheNode) {
  zuGrab<zuNode> plain = actorNode();
  EXPECT_EQ(plain->getPiece(zuKey("geometryCache")), nullptr);
  EXPECT_EQ(counted(), 0);

  zuGrab<zuNode> node = actorNode();
  // Stand-ins for two meshes' players: the piece keeps the pointer and never follows it.
  auto* first = reinterpret_cast<zuGeometryCachePlayer*>(uintptr_t(0x1000));
  auto* second = reinterpret_cast<zuGeometryCachePlayer*>(uintptr_t(0x2000));
  zuGeometryCachePiece* a = zuGeometryCachePiece::attach(node.get(), first);
  zuGeometryCachePiece* b = zuGeometryCachePiece::attach(node.get(), second);
  EXPECT_EQ(a->owner(), node.get());
  EXPECT_EQ(a->referenceCount(), 1);
  EXPECT_EQ(b->referenceCount(), 1);
  EXPECT_EQ(node->firstPiece(), b);
  EXPECT_EQ(b->next(), a);
  // The name finds the one attached last.
  EXPECT_EQ(node->getPiece(zuKey("geometryCache")), b);
  EXPECT_EQ(b->geometryCache(), second);
  EXPECT_EQ(counted(), 2);
  node->destroy();
  EXPECT_EQ(counted(), 0);
}

}  // namespace
