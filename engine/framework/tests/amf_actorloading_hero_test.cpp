// The baker's actor model "hero.fbx" loaded as an actor: its rig (the root-transform joint found by
// name, the joint group), its light, camera and meshes on their joints, and the collision pieces made
// of its "Collision" items with the configuration's group table: rebuilt only when the extra data
// changed, scaled with the root, keeping what the user changed, and read again from the file; and
// "cape.fbx", whose mesh plays a geometry cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/geometrycachepiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/configmanager.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/phy/shape.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuCollisionPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuNode;

// The hero's actor with a physics world and the "collisionGroup" table its items name ("player" bit
// 0, "enemy" bit 3). The model is copied into the test's workspace, so a row may rewrite it.
class HeroActorTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ws_.write("tov.conf",
              "collisionGroup:\n"
              "  player: {groupIndex: 0}\n"
              "  enemy: {groupIndex: 3}\n",
              true);
    config_ = std::make_unique<zuConfigManager>("wsconfig://tov.conf.zpk");
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "hero.fbx.scn", ws_.path("hero.fbx.scn"));
    ActorSceneTest::SetUp();
    manager_ = std::make_unique<zu::amf::zuSceneManager>();
    manager_->setupPhysics(nullptr, true);
  }
  void TearDown() override {
    for (zuGrab<zuNode>& n : loaded_)
      if (n) n->destroy();
    loaded_.clear();
    manager_.reset();
    ActorSceneTest::TearDown();
    config_.reset();
  }
  zuNode* loadHero(zuActorPiece** actor) {
    zuGrab<zuNode> node = zuActorPiece::createActorNode("ws://hero.fbx");
    *actor = node ? node->getPiece<zuActorPiece>() : nullptr;
    loaded_.push_back(node);
    return node.get();
  }
  static zuCollisionPiece* collisionOn(zuNode* node) { return node ? node->getPiece<zuCollisionPiece>() : nullptr; }

  TempWorkspace ws_;
  std::unique_ptr<zuConfigManager> config_;
  std::unique_ptr<zu::amf::zuSceneManager> manager_;
  std::vector<zuGrab<zuNode>> loaded_;
};

TEST_F(HeroActorTest, RigLightCameraAndMeshesSitOnTheirJoints) {
  zuActorPiece* actor = nullptr;
  zuNode* node = loadHero(&actor);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name().str(), "hero");
  EXPECT_STREQ(actor->filename().str(), "ws://hero.fbx");
  zuNode* hips = node->getNodeByPath("hero/root/hips");
  ASSERT_NE(hips, nullptr);
  // The model's "rootJoint" names the hips, found by name below the actor.
  EXPECT_EQ(actor->rootTransformJoint(), hips->getPiece<zuJointPiece>());
  EXPECT_STREQ(actor->getRootTransformJointName().str(), "hips");
  for (const char* path : {"hero/root/hips/spine", "hero/root/hips/spine/head", "hero/root/hips/arm", "hero/root/hips/arm/hand"})
    EXPECT_STREQ(node->getNodeByPath(path)->getPiece<zuJointPiece>()->getJointGroup().str(), "upper") << path;
  EXPECT_EQ(hips->getPiece<zuJointPiece>()->getJointGroup().length(), 0);

  EXPECT_NE(node->getNodeByPath("hero/root/hips/arm/hand/glow")->getPiece<zu::amf::zuLightPiece>(), nullptr);
  ASSERT_EQ(actor->cameras().size(), 1u);
  EXPECT_EQ(actor->cameras()[0]->owner(), node->getNodeByPath("hero/root/hips/spine/head/eye"));
  EXPECT_FLOAT_EQ(actor->cameras()[0]->vfov(), 0.9f);
  ASSERT_EQ(actor->model()->getMeshCount(), 2u);
  std::vector<std::string> meshNodes;
  for (uint32_t i = 0; i < actor->model()->getMeshCount(); ++i)
    meshNodes.push_back(actor->model()->getMesh(i)->owner()->path().str());
  EXPECT_EQ(meshNodes, (std::vector<std::string>{node->getNodeByPath("hero/body")->path().str(),
                                                 node->getNodeByPath("hero/root/hips/spine/badge")->path().str()}));
  // "grip": the hand, moved along X.
  EXPECT_EQ(actor->getElementIDNode("grip"), node->getNodeByPath("hero/root/hips/arm/hand"));
}

TEST_F(HeroActorTest, CollisionItemsBecomePiecesOnTheirJoints) {
  zuActorPiece* actor = nullptr;
  zuNode* node = loadHero(&actor);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(actor->collisionData().size(), 2u);
  zuCollisionPiece* body = collisionOn(node->getNodeByPath("hero/root/hips/spine"));
  zuCollisionPiece* fist = collisionOn(node->getNodeByPath("hero/root/hips/arm/hand"));
  ASSERT_TRUE(body && fist);
  EXPECT_EQ(actor->getCollision("body"), body);
  EXPECT_EQ(actor->getCollision("fist"), fist);
  EXPECT_TRUE(body->isActive());
  EXPECT_FALSE(fist->isActive());
  EXPECT_EQ(body->getGroup(), 1);
  EXPECT_EQ(body->getMask(), 8);
  EXPECT_EQ(fist->getGroup(), 8);
  EXPECT_EQ(fist->getMask(), 9);
  EXPECT_EQ(fist->targetLabel(), "enemy");
  EXPECT_EQ(body->targetLabel(), "");
  EXPECT_STREQ(body->extraData().find(zuKey("sound")).toString(), "thud");
  EXPECT_EQ(body->target(), node->getNodeByPath("hero/root/hips/spine")->getPiece<zuJointPiece>());
  EXPECT_NE(actor->collisionDataHash(), 0u);
}

// The same extra data builds once; a root scale rebuilds with the shapes scaled, and a piece of the
// same name takes the replaced one's user data and active state.
TEST_F(HeroActorTest, RebuildsOnlyForNewDataAndKeepsWhatTheUserChanged) {
  zuActorPiece* actor = nullptr;
  zuNode* node = loadHero(&actor);
  ASSERT_NE(node, nullptr);
  zuCollisionPiece* body = actor->getCollision("body");
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(actor->rebuildCollisions());
  EXPECT_EQ(actor->getCollision("body"), body);
  const float size = body->getShape()->size().x;

  int userData = 0;
  body->setUserData(&userData);
  body->setActive(false);
  actor->setRootScale(2.0f);
  zuCollisionPiece* scaled = actor->getCollision("body");
  ASSERT_NE(scaled, nullptr);
  EXPECT_NE(scaled, body);
  EXPECT_EQ(scaled->getUserData(), &userData);
  EXPECT_FALSE(scaled->isActive());
  EXPECT_FLOAT_EQ(scaled->getShape()->size().x, 2.0f * size);
  int bodies = 0;
  actor->eachCollision("body", [&](zuCollisionPiece*) { ++bodies; });
  EXPECT_EQ(bodies, 1);   // the old piece is gone

  // A definition whose joint is missing is said and left out; the others are still built.
  std::vector<zu::gfw::zuModelCollision> definitions = actor->collisionData();
  definitions[0].attach = "tail";
  actor->setCollisionData(definitions);
  actor->resetCollisionDataHash();
  CapturedLog log;
  EXPECT_TRUE(actor->rebuildCollisions());
  EXPECT_EQ(log.count(zuLOG_WARN, "モデル(hero.fbx)のコリジョン(body)のアタッチ先(tail)が見つかりません"), 1);
  EXPECT_EQ(actor->getCollision("body"), nullptr);
  EXPECT_NE(actor->getCollision("fist"), nullptr);
}

// The file's extra data read again: nothing while the actor is hidden (its node inactive) or when the
// data is the same; new data rebuilds the pieces, every one active, and says so.
TEST_F(HeroActorTest, ReloadReadsTheFileAgainAndActivatesEveryPiece) {
  zuActorPiece* actor = nullptr;
  zuNode* node = loadHero(&actor);
  ASSERT_NE(node, nullptr);
  actor->getCollision("body")->setActive(false);
  const uint32_t loadedHash = actor->collisionDataHash();
  const std::string done = "モデル(hero.fbx)のコリジョンを再読込完了";
  {
    CapturedLog log;
    actor->reloadCollisions();   // hidden: nothing
    actor->setHide(false);
    actor->reloadCollisions();   // the same data: nothing rebuilt
    EXPECT_EQ(log.count(zuLOG_NOTICE, done), 0);
  }
  EXPECT_FALSE(actor->getCollision("body")->isActive());
  EXPECT_EQ(actor->collisionDataHash(), loadedHash);

  // The file now holds one disabled "Collision" on the head.
  const std::vector<uint8_t> file = gfx::testing::sceneFile({{"extradata", [](zuPackWriter& w) {
                                                               w.setTag(zuKey("ExtraData"));
                                                               zuPackWriter::DictScope root(w);
                                                               w.writeKey(zuKey("Collision"));
                                                               zuPackWriter::DictScope c(w);
                                                               w.writeKey(zuKey("name"));
                                                               w.writeString("crown");
                                                               w.writeKey(zuKey("attach"));
                                                               w.writeString("head");
                                                               w.writeKey(zuKey("shapes"));
                                                               zuPackWriter::ListScope shapes(w);
                                                               zuPackWriter::DictScope s(w);
                                                               w.writeKey(zuKey("size"));
                                                               const float size[1] = {0.2f};
                                                               w.writeFloatArray(size, 1);
                                                             }}});
  std::ofstream(ws_.path("hero.fbx.scn"), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  CapturedLog log;
  actor->reloadCollisions();
  EXPECT_EQ(log.count(zuLOG_NOTICE, done), 1);
  EXPECT_NE(actor->collisionDataHash(), loadedHash);
  EXPECT_EQ(actor->getCollision("body"), nullptr);
  zuCollisionPiece* crown = actor->getCollision("crown");
  ASSERT_NE(crown, nullptr);
  EXPECT_TRUE(crown->isActive());   // disabled in the file, yet made active by the reload
  EXPECT_EQ(crown->owner(), node->getNodeByPath("hero/root/hips/spine/head"));
}

// "cape.fbx": its mesh plays a geometry cache, which the actor's node marks with a piece.
TEST_F(HeroActorTest, AMeshsGeometryCacheIsMarkedOnTheActorsNode) {
  zu::gfx::scene::zuGeometryCacheManager caches;
  caches.initialize(scene_.manager().device(), 1);
  {
    zuGrab<zuNode> node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/cape.fbx").c_str());
    ASSERT_NE(node, nullptr);
    zu::gfx::scene::zuMesh* mesh = node->getPiece<zuActorPiece>()->model()->getMesh(0);
    ASSERT_NE(mesh->geometryCache(), nullptr);
    zu::amf::zuGeometryCachePiece* piece = node->getPiece<zu::amf::zuGeometryCachePiece>();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->geometryCache(), mesh->geometryCache());
    EXPECT_EQ(node->firstPiece(), piece);   // in front of the actor
    EXPECT_EQ(mesh->owner(), node->getNode(zuKey("cape")));
    node->destroy();
  }
  caches.shutdown();
}

}  // namespace
