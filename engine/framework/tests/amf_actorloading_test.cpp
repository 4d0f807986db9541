// Actors loaded from the baker's model files: the node tree (joints in the model's order, meshes on
// their joints' nodes, lights and cameras from their records, movie decoders), the shared resource
// and the meshes' object ids, the refusals (a missing file, a name that forms no path, no model
// cache), element IDs and their matrices against a double-precision reference, and empty actors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfx/externalmovieplayer.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/movieplayer.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"

namespace {

using amf::testing::DMatrix;
using zu::amf::zuActorPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

std::string bakedModel(const char* stem) { return std::string(QEL_BAKED_SCENES_DIR) + "/" + stem; }

// Loads through the actor loader and destroys what it loaded before the scene stops.
class ActorLoadingTest : public amf::testing::ActorSceneTest {
protected:
  void TearDown() override {
    for (zuGrab<zuNode>& n : loaded_)
      if (n) n->destroy();
    loaded_.clear();
    zuActorPiece::setObjectIdCounter(savedCounter_);
    ActorSceneTest::TearDown();
  }
  zuNode* load(const std::string& name, zuActorPiece** actor = nullptr) {
    zuGrab<zuNode> node = zuActorPiece::createActorNode(name.c_str());
    if (actor) *actor = node ? node->getPiece<zuActorPiece>() : nullptr;
    loaded_.push_back(node);
    return node.get();
  }

  std::vector<zuGrab<zuNode>> loaded_;
  uint32_t savedCounter_ = zuActorPiece::objectIdCounter();
};

std::vector<std::string> childNames(const zuNode* node) {
  std::vector<std::string> names;
  for (const zuNode* c = node->firstChild(); c; c = c->nextSibling()) names.push_back(c->name().str() ? c->name().str() : "");
  return names;
}

TEST_F(ActorLoadingTest, ModelBecomesAnInactiveNodeTreeWithItsMeshesAndLightsOnTheirJoints) {
  zuActorPiece* actor = nullptr;
  const std::string name = bakedModel("lit_bar");
  zuNode* node = load(name, &actor);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(actor, nullptr);
  EXPECT_STREQ(node->name().str(), "lit_bar");
  EXPECT_FALSE(node->isActive());
  EXPECT_NE(node->getPiece<zu::sg::zuTransformPiece>(), nullptr);
  EXPECT_EQ(actor->filename().str(), name);
  ASSERT_NE(actor->model(), nullptr);
  EXPECT_FALSE(actor->model()->isVisible());

  // The model's top nodes, in its order, each with its subtree.
  std::vector<std::string> tops;
  zu::gfx::scene::zuModel* model = actor->model();
  for (uint32_t i = 0; i < model->getHierarchyNodeCount(); ++i)
    if (!model->getHierarchyNode(i)->parent()) tops.push_back(model->getHierarchyNode(i)->name().str());
  EXPECT_EQ(childNames(node), tops);
  zuNode* lamp = node->getNodeByPath("bone0/bone1/lamp");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->getPiece<zuJointPiece>(), nullptr);
  EXPECT_STREQ(lamp->getPiece<zuJointPiece>()->hierarchyNode()->name().str(), "lamp");

  // Each mesh sits on the node of the joint bound to its hierarchy node, at the head of its pieces.
  ASSERT_EQ(model->getMeshCount(), 2u);
  for (uint32_t i = 0; i < model->getMeshCount(); ++i) {
    zu::gfx::scene::zuMesh* mesh = model->getMesh(i);
    ASSERT_NE(mesh->owner(), nullptr);
    EXPECT_EQ(mesh->owner()->firstPiece(), mesh);
    EXPECT_EQ(mesh->owner()->getPiece<zuJointPiece>()->hierarchyNode(), mesh->node());
  }

  // One light piece for each light record, on the node that carries it.
  ASSERT_NE(node->getNodeByPath("bone0/spot"), nullptr);
  EXPECT_NE(node->getNodeByPath("bone0/spot")->getPiece<zu::amf::zuLightPiece>(), nullptr);
  EXPECT_NE(lamp->getPiece<zu::amf::zuLightPiece>(), nullptr);
  int lights = 0;
  zu::sg::zuTraverser walk(node);
  while (walk.nextPiece<zu::amf::zuLightPiece>()) ++lights;
  EXPECT_EQ(lights, int(model->getLightCount()));
}

TEST_F(ActorLoadingTest, SecondLoadSharesTheResourceWithItsOwnModelAndObjectIds) {
  CapturedLog log;
  zuActorPiece* first = nullptr;
  zuActorPiece* second = nullptr;
  load(bakedModel("lit_bar"), &first);
  load(bakedModel("lit_bar"), &second);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(log.startingWith("<zuGraphicsManager::loadModelResource> '").size(), 1u);   // one read
  EXPECT_NE(first->modelUnit(), second->modelUnit());
  EXPECT_EQ(first->modelUnit()->holder(), second->modelUnit()->holder());

  std::set<uint32_t> ids;
  for (zuActorPiece* actor : {first, second})
    for (uint32_t i = 0; i < actor->model()->getMeshCount(); ++i) {
      const uint32_t id = actor->model()->getMesh(i)->objectId();
      EXPECT_EQ(id % 8, 0u);
      EXPECT_TRUE(ids.insert(id).second) << id;
      EXPECT_TRUE(actor->hasObjID(id));
      EXPECT_FALSE((actor == first ? second : first)->hasObjID(id));
    }
  // Numbered in load order, one step of 8 per mesh.
  EXPECT_EQ(second->model()->getMesh(0)->objectId(), first->model()->getMesh(1)->objectId() + 8);
}

TEST_F(ActorLoadingTest, ObjectIdCounterStartsAgainAtOneAtItsLimit) {
  zuActorPiece::setObjectIdCounter(0x1ffffffe);
  zuActorPiece* actor = nullptr;
  load(bakedModel("lit_bar"), &actor);
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->model()->getMesh(0)->objectId(), 0x1ffffffeu * 8);
  EXPECT_EQ(actor->model()->getMesh(1)->objectId(), 8u);
  EXPECT_EQ(zuActorPiece::objectIdCounter(), 2u);
}

TEST_F(ActorLoadingTest, MissingFileIsLoggedWithItsPathAndNumbersNothing) {
  const uint32_t before = zuActorPiece::objectIdCounter();
  CapturedLog log;
  EXPECT_EQ(load(bakedModel("no_such_model.fbx")), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<failed to load actor> '" + bakedModel("no_such_model.fbx") + ".scn'"), 1);
  EXPECT_EQ(zuActorPiece::objectIdCounter(), before);
}

TEST_F(ActorLoadingTest, NameThatFormsNoPathIsRefusedWithALine) {
  const std::string tooLong = bakedModel(std::string(600, 'a').c_str());
  for (const char* name : {tooLong.c_str(), "", static_cast<const char*>(nullptr)}) {
    CapturedLog log;
    EXPECT_EQ(zuActorPiece::createActorNode(name), nullptr);
    EXPECT_EQ(log.startingWith("<zuActorPiece::createActorNode()> ").size(), 1u);
    EXPECT_TRUE(log.startingWith("<failed to load actor>").empty());
  }
}

TEST(ActorLoadingWithoutCache, NothingLoadsAndNothingIsSaid) {
  CapturedLog log;
  EXPECT_EQ(zuActorPiece::createActorNode(bakedModel("lit_bar").c_str()), nullptr);
  EXPECT_TRUE(log.startingWith("").empty());
}

// The model's "rootJoint" is looked up as an element ID first (the hero names "hips"; an element of
// that name on the spine wins), then as a path and a name below the actor; a model without one (the lit
// set) leaves the actor without a root-transform joint and says nothing.
TEST_F(ActorLoadingTest, RootJointIsAnElementFirstThenAJointOfThatName) {
  zuGrab<zuActorPiece> actor = zuActorPiece::create();
  actor->setModelUnit(scene_.unit("hero.fbx.scn"));
  actor->addElementID("hips", "hero/root/hips/spine", nullptr, nullptr);
  zuGrab<zuNode> tree = zuActorPiece::loadFromFile(actor.get());
  loaded_.push_back(tree);
  EXPECT_EQ(actor->rootTransformJoint(), tree->getNodeByPath("hero/root/hips/spine")->getPiece<zuJointPiece>());

  zuActorPiece* hero = nullptr;
  load(bakedModel("hero.fbx"), &hero);
  ASSERT_NE(hero, nullptr);
  EXPECT_STREQ(hero->getRootTransformJointName().str(), "hips");

  CapturedLog log;
  zuActorPiece* set = nullptr;
  load(bakedModel("lit_set"), &set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->rootTransformJoint(), nullptr);
  EXPECT_TRUE(log.startingWith("<zuActorPiece::loadFromFile()>").empty());
}

TEST_F(ActorLoadingTest, CamerasAreMadeFromTheModelsRecordsOnTheirJoints) {
  zuActorPiece* actor = nullptr;
  zuNode* node = load(bakedModel("lit_set"), &actor);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(actor->cameras().size(), 1u);
  zu::gfw::zuCameraPiece* camera = actor->cameras()[0].get();
  EXPECT_EQ(camera->owner(), node->getNodeByPath("set/camera"));
  EXPECT_FLOAT_EQ(camera->vfov(), 0.8f);
  EXPECT_FLOAT_EQ(camera->znear(), 0.1f);
  EXPECT_FLOAT_EQ(camera->zfar(), 500.0f);
}

// Movie materials get their players from the manager the renderer makes before any model.
class ActorLoadingMovieTest : public ActorLoadingTest {
protected:
  void SetUp() override {
    movies_.initialise(new zu::gfx::scene::zuExternalMoviePlayerFactory, 1);
    ActorLoadingTest::SetUp();
  }
  void TearDown() override {
    ActorLoadingTest::TearDown();
    movies_.shutdown();
  }
  zu::gfx::scene::zuMoviePlayerManager movies_;
};

TEST_F(ActorLoadingMovieTest, MoviePlayersGetDecodersOnTheActorsNode) {
  zuActorPiece* actor = nullptr;
  zuNode* node = load(bakedModel("movie_screen"), &actor);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(actor->model()->moviePlayers().size(), 1u);
  zu::amf::zuMovieDecoderPiece* decoder = node->getPiece<zu::amf::zuMovieDecoderPiece>();
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->player(), actor->model()->moviePlayers()[0]);
  EXPECT_EQ(node->firstPiece(), decoder);   // in front of the actor
}

// ---- element IDs ----

DMatrix elementReference(const float offset[3], const float rotation[3], const DMatrix& world) {
  DMatrix t = DMatrix::identity();
  for (int i = 0; i < 3; ++i) t.at(3, i) = offset[i];
  const DMatrix r = amf::testing::multiply(
      amf::testing::multiply(amf::testing::axisRotation(0, rotation[0]), amf::testing::axisRotation(1, rotation[1])),
      amf::testing::axisRotation(2, rotation[2]));
  return amf::testing::multiply(amf::testing::multiply(r, t), world);
}

TEST_F(ActorLoadingTest, ElementIdsComeFromTheActorFirstThenTheModel) {
  zuActorPiece* actor = nullptr;
  zuNode* node = load(bakedModel("lit_set"), &actor);
  ASSERT_NE(node, nullptr);
  // The model's "eye" names the camera node, found by name below the set.
  EXPECT_EQ(actor->getElementIDNode("eye"), node->getNodeByPath("set/camera"));
  const zuActorPiece::ElementID* key = actor->findElementID("key");
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key->target.str(), "sun");
  EXPECT_FLOAT_EQ(key->offset[1], 1.0f);
  EXPECT_FLOAT_EQ(key->rotation[1], 0.5f);

  const float offset[3] = {0.5f, -1, 2}, rotation[3] = {0.25f, 0, 0};
  actor->addElementID("key", "set/lamp", offset, rotation);
  EXPECT_EQ(actor->getElementIDNode("key"), node->getNodeByPath("set/lamp"));
  EXPECT_EQ(actor->findElementID("nothing"), nullptr);
  EXPECT_EQ(actor->getElementIDNode("nothing"), nullptr);

  // The dump lists the actor's own element IDs (offset and rotation with a fourth 1), and at detail 2
  // the hash of the extra data the collisions were made for.
  const zuPackVar dump = zu::sg::zuMatter::dumpToPack(actor, 2);
  const zuPackVar own = dump.findValue(zuKey("elementIDMap")).findValue(zuKey("key"));
  EXPECT_STREQ(own.findValue(zuKey("target")).toString(), "set/lamp");
  float values[4] = {};
  ASSERT_EQ(own.findValue(zuKey("offset")).copyTo(values, 0, 4), 4);
  EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{0.5f, -1, 2, 1}));
  EXPECT_FALSE(dump.findValue(zuKey("elementIDMap")).findValue(zuKey("eye")).isok());   // the model's are not listed
  EXPECT_NE(actor->collisionDataHash(), 0u);
  EXPECT_EQ(dump.findValue(zuKey("collisionDataHash")).toUInt(), actor->collisionDataHash());
  EXPECT_FALSE(zu::sg::zuMatter::dumpToPack(actor, 1).findValue(zuKey("collisionDataHash")).isok());
}

TEST_F(ActorLoadingTest, ElementMatrixIsRotationThenOffsetThenTheTargetsWorld) {
  zuActorPiece* actor = nullptr;
  zuNode* node = load(bakedModel("lit_set"), &actor);
  ASSERT_NE(node, nullptr);
  const double scale[3] = {1, 1, 1}, euler[3] = {0.2, -0.4, 0.9}, translate[3] = {3, -2, 5};
  actor->setWorldMatrix(amf::testing::toFloat(amf::testing::placement(scale, euler, translate)));
  // A plain node with a transform piece of its own, at a place of its own below the actor.
  zuGrab<zuNode> mark = zu::sg::zuTransformPiece::createTransformNode();
  mark->setName(zuInternedString("mark"));
  mark->setParent(node, true);
  const double markEuler[3] = {0, 0.3, 0}, markAt[3] = {1, 2, 3};
  mark->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(amf::testing::toFloat(amf::testing::placement(scale, markEuler, markAt)));
  node->getPiece<zu::sg::zuTransformPiece>()->updateHierarchy();

  const DMatrix actorWorld = amf::testing::toDouble(actor->worldMatrix());
  const auto jointWorld = [&](const char* path) {
    return amf::testing::jointWorld(
        amf::testing::toDouble(node->getNodeByPath(path)->getPiece<zuJointPiece>()->hierarchyNode()->worldMatrix()),
        actorWorld);
  };
  struct Case {
    const char* label;
    const char* target;
    float offset[3];
    float rotation[3];
    DMatrix world;
  };
  const Case cases[] = {
      {"joint by path, every angle", "set/lamp", {0.5f, -1, 2}, {0.3f, -0.7f, 1.1f}, jointWorld("set/lamp")},
      {"joint by name, offset only", "fixtures", {0, 0, -4}, {0, 0, 0}, jointWorld("set/fixtures")},
      {"joint by name, one angle", "spot", {0, 0, 0}, {0, 1.2f, 0}, jointWorld("set/spot")},
      {"plain transform node", "mark", {1, 1, 0}, {0.5f, 0, -0.25f},
       amf::testing::toDouble(mark->getPiece<zu::sg::zuTransformPiece>()->worldMatrix())},
      {"target naming nothing", "nowhere", {2, 0, 1}, {-0.6f, 0.1f, 0.2f}, DMatrix::identity()},
  };
  for (const Case& c : cases) {
    actor->addElementID(c.label, c.target, c.offset, c.rotation);
    EXPECT_TRUE(amf::testing::matricesNear(actor->getElementIDMatrix(c.label), elementReference(c.offset, c.rotation, c.world)))
        << c.label;
  }
  // No offset and no rotation on a joint: exactly the joint's world matrix; no element: the identity.
  actor->addElementID("bare", "sun", nullptr, nullptr);
  const zuMatrix bare = actor->getElementIDMatrix("bare");
  const zuMatrix sun = node->getNodeByPath("set/sun")->getPiece<zuJointPiece>()->worldMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bare.m[i], sun.m[i]) << i;
  const zuMatrix none = actor->getElementIDMatrix("absent");
  const zuMatrix identity = zuMatrix::identity();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(none.m[i], identity.m[i]) << i;
}

TEST_F(ActorLoadingTest, EmptyActorNodeHasANodePerElementAndStaysActive) {
  const zuActorPiece::ElementRecord records[] = {
      {zuInternedString("hand"), {0, 1, 0}, {0, 0, 0.5f}},
      {zuInternedString("tip"), {2, 0, 0}, {0, 0, 0}},
      {zuInternedString("hand"), {0, 3, 0}, {0, 0, 0}},   // the node is there: only the element changes
  };
  zuGrab<zuNode> node = zuActorPiece::createEmptyActorNode("puppet", records, 3);
  loaded_.push_back(node);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isActive());
  zuActorPiece* actor = node->getPiece<zuActorPiece>();
  ASSERT_NE(actor, nullptr);
  EXPECT_STREQ(actor->name().str(), "puppet");
  EXPECT_EQ(actor->model(), nullptr);
  EXPECT_EQ(childNames(node.get()), (std::vector<std::string>{"tip", "hand"}));
  EXPECT_EQ(actor->getElementIDNode("hand"), node->getNode(zuKey("hand")));
  EXPECT_FLOAT_EQ(actor->findElementID("hand")->offset[1], 3.0f);
  EXPECT_STREQ(actor->findElementID("tip")->target.str(), "tip");
  EXPECT_NE(actor->getElementIDNode("tip")->getPiece<zu::sg::zuTransformPiece>(), nullptr);

  zuGrab<zuNode> unnamed = zuActorPiece::createEmptyActorNode(nullptr, nullptr, 0);
  loaded_.push_back(unnamed);
  EXPECT_STREQ(unnamed->getPiece<zuActorPiece>()->name().str(), "actor");
  EXPECT_EQ(unnamed->firstChild(), nullptr);

  // Without a model, the loader's tree is the inactive node and the actor alone.
  zuGrab<zuActorPiece> bare = zuActorPiece::create();
  zuGrab<zuNode> tree = zuActorPiece::loadFromFile(bare.get());
  loaded_.push_back(tree);
  EXPECT_FALSE(tree->isActive());
  EXPECT_EQ(tree->getPiece<zuActorPiece>(), bare.get());
  EXPECT_EQ(tree->firstChild(), nullptr);
}

}  // namespace
