#pragma once

// Actors over the baker's models, as the actor loader will make them: a graphics manager with its
// deferred pass (the pass's shared table sets the models up), a property database, and per actor a
// transform node holding an actor piece with a model unit from the manager's model cache, and below
// it the joint subtree of each of the model's top nodes, in the model's order.
//
// The skinned bar ("skinned_bar.scn"): top nodes "bar" (the mesh) and "bone0" (joint group "arm")
// with its child "bone1" at x = 1. The lit bar ("lit_bar.scn"): the same bar and bend with a spot
// light on "spot" below "bone0", a point light on "lamp" below "bone1" and a "floor" under it. The
// lit set ("lit_set.scn"): a floor, objects and a camera.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qel_build_paths.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/fs/fileprovider.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modellight.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/traverser.h"
#include "zu/sg/transformpiece.h"

namespace amf::testing {

inline zuPackVar bakedScene(const char* name) {
  std::ifstream in(std::filesystem::path(QEL_BAKED_SCENES_DIR) / name, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  return zuPackVar::copyOf(bytes.data(), bytes.size());
}

// The joint below `actorNode` bound to the model's hierarchy node `id`; null when none is.
inline zu::amf::zuJointPiece* jointFor(zu::sg::zuNode* actorNode, zu::amf::zuActorPiece* actor, int32_t id) {
  const zu::gfx::scene::zuHierarchyNode* wanted = actor->model()->findHierarchyNodeById(uint32_t(id));
  zu::sg::zuTraverser walk(actorNode);
  while (zu::amf::zuJointPiece* j = walk.nextPiece<zu::amf::zuJointPiece>())
    if (j->hierarchyNode() == wanted) return j;
  return nullptr;
}

// A light piece for every light record of the actor's model, on the joint that carries it (as the
// actor loader places them).
inline std::vector<zu::amf::zuLightPiece*> placeModelLights(zu::sg::zuNode* actorNode, zu::amf::zuActorPiece* actor) {
  std::vector<zu::amf::zuLightPiece*> lights;
  zu::gfx::scene::zuModel* model = actor->model();
  for (uint32_t i = 0; i < model->getLightCount(); ++i) {
    const zu::gfx::scene::zuModelLight* record = model->getLight(i);
    zu::amf::zuJointPiece* joint = jointFor(actorNode, actor, record->nodeID);
    if (joint) lights.push_back(zu::amf::zuLightPiece::create(joint->owner(), record));
  }
  return lights;
}

class ActorScene {
public:
  // A small render size: the pass is made for its shared table, not for pictures.
  bool start(int32_t width = 64, int32_t height = 36) {
    db_ = new zu::sg::zuPropertyDatabase();
    zu::gfw::zuGraphicsManagerSettings settings;
    settings.width = width;
    settings.height = height;
    if (!manager_.initialize(settings)) return false;
    manager_.setup();
    return manager_.createRenderingPass();
  }

  // Destroys the actors' nodes (their units go with them) before the manager.
  void stop() {
    for (zuGrab<zu::sg::zuNode>& n : nodes_)
      if (n) n->destroy();
    nodes_.clear();
    holders_.clear();
    manager_.purgeModelResources();
    manager_.terminate();
    if (db_) db_->destroy();
    db_ = nullptr;
  }

  // A unit of the baked model `name` (loaded into the cache on first use).
  zuGrab<zu::gfw::zuModelUnit> unit(const char* name) {
    const std::string path = std::string(QEL_BAKED_SCENES_DIR) + "/" + name;
    zuFileKey key;
    zuFileProvider::findEntry(key, path.c_str());
    if (!manager_.isModelResourceLoaded(key, path.c_str()))
      holders_.push_back(manager_.loadModelResource(key, bakedScene(name), QEL_BAKED_SCENES_DIR.c_str(), path.c_str()));
    return manager_.createModelUnit(key, path.c_str());
  }

  // A transform node named "actor" with an actor of the model and its joints. The scene keeps a
  // count of the node and destroys it at stop(); a caller that destroys it earlier may.
  zu::sg::zuNode* actorNode(const char* model, zu::amf::zuActorPiece** actorOut = nullptr) {
    zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
    node->setName(zuInternedString("actor"));
    zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
    actor->setOwner(node.get());
    if (model) {
      actor->setModelUnit(unit(model));
      attachJoints(node.get(), actor.get());
    }
    if (actorOut) *actorOut = actor.get();
    nodes_.push_back(node);
    return node.get();
  }

  // The joint subtrees of the model's top nodes, at the tail of the node's children in the model's
  // order. The baker writes no root node above a model's nodes: its top nodes stand for the root's
  // children, which the loader mirrors (the lit set's "set" is such a node, with the floor, the
  // camera, the lights and two empty nodes below it).
  static void attachJoints(zu::sg::zuNode* node, zu::amf::zuActorPiece* actor) {
    zu::gfx::scene::zuModel* m = actor->model();
    if (!m) return;
    for (uint32_t i = 0; i < m->getHierarchyNodeCount(); ++i) {
      zu::gfx::scene::zuHierarchyNode* top = m->getHierarchyNode(i);
      if (top->parent()) continue;
      zuGrab<zu::sg::zuNode> joints = zu::amf::zuJointPiece::createJointNodeTree(top);
      joints->setParent(node, true);
    }
  }

  // A bone made at run time below `parent`'s bone, named `name`, at `translate` from it, with its
  // joint node below the parent's joint node: a hierarchy one level deeper than the baked models'
  // (whose bones are top nodes or their children), for the rows of the root-transform joint.
  static zu::amf::zuJointPiece* graftBone(zu::amf::zuActorPiece* actor, zu::amf::zuJointPiece* parent, const char* name,
                                          const float translate[3]) {
    zuNodeHeaderBlock block = *parent->hierarchyNode()->header();
    char* text = block.pool + sizeof block.pool - 32;
    std::snprintf(text, 32, "%s", name);
    block.name = uint16_t(text - reinterpret_cast<char*>(&block.name));
    block.uid = 9000 + uint32_t(actor->model()->getHierarchyNodeCount());
    for (int i = 0; i < 3; ++i) {
      block.localTranslation[i] = translate[i];
      block.localRotation[i] = 0;
      block.localScaling[i] = 1;
    }
    zu::gfx::scene::zuHierarchyNode* bone = actor->model()->addHierarchyNode(&block, -1);
    bone->setParent(parent->hierarchyNode());
    actor->updateHierarchyNodeTransforms();
    zuGrab<zu::sg::zuNode> node = zu::amf::zuJointPiece::createJointNodeTree(bone);
    node->setParent(parent->owner(), true);
    return node->getPiece<zu::amf::zuJointPiece>();
  }

  zu::gfw::zuGraphicsManager& manager() { return manager_; }

private:
  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zu::gfw::zuGraphicsManager manager_;
  std::vector<zuGrab<zu::gfw::zuModelResourceHolder>> holders_;
  std::vector<zuGrab<zu::sg::zuNode>> nodes_;
};

// A test with one actor scene, started before each test and stopped after it.
class ActorSceneTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(scene_.start()); }
  void TearDown() override { scene_.stop(); }

  ActorScene scene_;
};

}  // namespace amf::testing
