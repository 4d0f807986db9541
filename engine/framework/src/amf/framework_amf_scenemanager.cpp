#include "zu/amf/scenemanager.h"

#include "zu/amf/collisionpiece.h"
#include "zu/amf/physicslinesink.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/gfw/modelunit.h"

namespace zu::amf {

using zu::sg::zuNode;

zuSceneManager::zuSceneManager() {
  root_ = zuNode::create();
  root_->setName(zuInternedString("node"));
  sceneGraph_ = zuGrab<zuSceneGraphPiece>(new zuSceneGraphPiece(this));
  sceneGraph_->setOwner(root_.get(), false);
  // The node alone holds the scene renderer; the root's pieces are the scene renderer, then the
  // scene-graph piece.
  zuSceneRendererPiece::create()->setOwner(root_.get(), false);
  // Models name their collisions' groups by the collision pieces' table.
  zu::gfw::zuModelResourceHolder::setCollisionGroupLookup(
      [](const char* name) { return uint32_t(zuCollisionPiece::getCollisionGroupBitset(name)); });
}

zuSceneManager::~zuSceneManager() {
  zuPhyDestroyWorld();
  // Tearing the tree down while holding the passes' lock: no pass sees half a tree.
  sceneGraph_->lock();
  root_->destroy();
  sceneGraph_->unlock();
  sceneGraph_.reset();
  root_.reset();
  physicsLines_.reset();
}

void zuSceneManager::addNode(zuNode* node) {
  if (!node) return;
  // Under the passes' lock, which a behaviour adding a node already holds: a lock of the manager's own
  // taken first would order the two locks the other way round on the host's thread.
  std::lock_guard<zuSceneGraphPiece> hold(*sceneGraph_);
  node->setParent(root_.get(), false);
}

void zuSceneManager::setupPhysics(zvk::DrawQueue* drawQueue, bool enable) {
  if (!enable) return;
  zuPhyCreateWorld();
  if (!drawQueue) return;
  physicsLines_ = zuMakePhysicsLineSink(drawQueue);
  zuPhySetDebugLineSink(physicsLines_.get());
}

void zuSceneManager::update(int32_t delta) {
  sceneGraph_->update(delta);
  zuPhyPrepareStep(delta);
}
void zuSceneManager::lateUpdate() {
  sceneGraph_->lateUpdate();
  zuPhyStep();
}
void zuSceneManager::postRender() {
  sceneGraph_->postRender();
  zuPhyFinishFrame();
}
void zuSceneManager::postDraw() { sceneGraph_->postDraw(); }
void zuSceneManager::getStatistics(zuSceneStatistics* out) { sceneGraph_->getStatistics(out); }
zuSceneBounds* zuSceneManager::getBounds(zuSceneBounds* out) { return sceneGraph_->copyBounds(out); }
void zuSceneManager::lock() { sceneGraph_->lock(); }
void zuSceneManager::unlock() { sceneGraph_->unlock(); }
int zuSceneManager::releaseUpdateLock() { return sceneGraph_->releaseAll(); }
void zuSceneManager::retakeUpdateLock(int depth) { sceneGraph_->retake(depth); }

}  // namespace zu::amf
