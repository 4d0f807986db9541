/*
 * Ties a loaded model to the scene graph: joint pieces expose the model's hierarchy nodes as scene
 * nodes, and the actor piece on a node above them drives the model. update() runs the frame in a
 * fixed order: model preparation, animator, root motion, hierarchy matrices, clip advance, model
 * matrix, cameras, visibility. The joints find their actor by walking up the scene tree, and the
 * actor finds its joints by walking down from its own node. Hierarchy data and scene space differ
 * by a factor of 100, so joint matrices and root motion are converted on the way through. Most
 * methods accept an actor without a node or model and then return a neutral value or do nothing.
 */
#include "zu/amf/actorpiece.h"

#include <atomic>
#include <cmath>

#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/layertable.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/srt.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfw/modelunit.h"
#include "zu/sg/traverser.h"

using zu::gfx::scene::zuHierarchyNode;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

namespace zu::amf {

// ---- Joint piece --------------------------------------------------------------------------------

namespace {

// Lets methods that return a const reference answer without a node or transform: the static
// outlives the call, where a local identity would dangle.
const zuMatrix& sharedIdentity() {
  static const zuMatrix identity = zuMatrix::identity();
  return identity;
}

const zuInternedString& emptyName() {
  static const zuInternedString empty;
  return empty;
}

// Scales the first twelve floats, the three axis rows; m[12] onward, the translation row, stays as
// it is. With k = 100 an axis of (0.01, 0, 0) becomes (1, 0, 0) while the position is kept.
void scaleAxisRows(zuMatrix& m, float k) {
  for (int i = 0; i < 12; ++i) m.m[i] *= k;
}

}  // namespace

zuJointPiece::zuJointPiece() {
  ensurePropertyTable<zuJointPiece>();
  setName(zuInternedString("joint"));
}

zuJointPiece::~zuJointPiece() = default;

// Builds the scene nodes for h and everything below it by recursion, with one joint piece on each
// node pointing back to its hierarchy node. A null h gives an empty grab. The returned root has no
// parent yet; the caller attaches it.
zuGrab<zuNode> zuJointPiece::createJointNodeTree(zuHierarchyNode* h) {
  if (!h) return zuGrab<zuNode>();
  zuGrab<zuNode> node = zuNode::create();
  const zuInternedString name = h->name();
  if (name.length()) node->setName(name);
  std::vector<zuGrab<zuNode>> children;
  children.reserve(h->children().size());
  for (zuHierarchyNode* child : h->children()) children.push_back(createJointNodeTree(child));
  // Each at the head, last first: the children keep the hierarchy's order.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (*it) (*it)->setParent(node.get());
  zuGrab<zuJointPiece> joint(new zuJointPiece());
  joint->node_ = h;
  joint->setOwner(node.get());
  return node;
}

// The search starts at the parent, so an actor piece on the joint's own node is not considered,
// and the nearest actor above wins.
zuActorPiece* zuJointPiece::findActor() const {
  if (!owner()) return nullptr;
  for (zuNode* n = owner()->parent(); n; n = n->parent())
    if (zuActorPiece* actor = n->getPiece<zuActorPiece>()) return actor;
  return nullptr;
}

// Hierarchy matrix times actor matrix, with the axes then enlarged by 100: a joint axis of length
// 0.01 under an unscaled actor comes out with length 1. Without an actor above, the hierarchy
// node's matrix is returned unconverted.
zuMatrix zuJointPiece::worldMatrix() const {
  if (!node_) return zuMatrix::identity();
  const zuActorPiece* actor = findActor();
  if (!actor) return node_->worldMatrix();
  zuMatrix m = zu::sg::zuMatrixMultiply(node_->worldMatrix(), actor->worldMatrix());
  scaleAxisRows(m, 100.0f);
  return m;
}

// The reverse of worldMatrix(): the actor's matrix is taken out first, then the axes shrink by
// 0.01. Reading the matrix back multiplies them by 100 again, so the two factors must be changed
// together. Without a node or an actor nothing is written.
void zuJointPiece::setWorldMatrix(const zuMatrix& world) {
  if (!node_) return;
  const zuActorPiece* actor = findActor();
  if (!actor) return;
  zuMatrix inverse;
  if (!zu::sg::zuMatrixAffineInverse(actor->worldMatrix(), &inverse)) {
    zuLogWarn("<zuJointPiece::setWorldMatrix()> the actor's matrix has no inverse; the joint stays <%s>",
              path().str());
    return;
  }
  zuMatrix h = zu::sg::zuMatrixMultiply(world, inverse);
  scaleAxisRows(h, 0.01f);
  node_->setWorldMatrix(h);
}

const zuMatrix& zuJointPiece::localMatrix() const { return node_ ? node_->localMatrix() : sharedIdentity(); }

// With propagate false the world matrices are not refreshed here. That suits setting many joints
// in a row, followed by one updateHierarchyTransforms().
void zuJointPiece::setLocalMatrix(const zuMatrix& local, bool propagate) {
  if (!node_) return;
  node_->setLocalMatrix(local);
  if (propagate) node_->updateWorldMatrices();
}

// The node holds just an index; the name is looked up in the resource of the actor's model. The
// result is the empty name when there is no node, no actor or no valid index.
const zuInternedString& zuJointPiece::getJointGroup() const {
  if (!node_ || node_->jointGroupIndex() < 0) return emptyName();
  const zuActorPiece* actor = findActor();
  return actor ? actor->jointGroupName(node_->jointGroupIndex()) : emptyName();
}

int32_t zuJointPiece::jointGroupIndex() const { return node_ ? node_->jointGroupIndex() : -1; }

int32_t zuJointPiece::uid() const {
  return node_ && node_->header() ? int32_t(node_->header()->uid) : -1;
}

bool zuJointPiece::visibility() const { return node_ && node_->ownVisibility() != 0; }

void zuJointPiece::setVisibility(bool visible, bool propagate) {
  if (node_) node_->setVisibility(visible, propagate);
}

void zuJointPiece::updateHierarchyTransforms() {
  if (node_) node_->updateWorldMatrices();
}

}  // namespace zu::amf

// ---- Actor piece --------------------------------------------------------------------------------

namespace zu::amf {

namespace {

// One switch shared by all actors. Relaxed order is enough because no other data is published
// through it.
std::atomic<bool> gRootMovementEnable{true};

zu::sg::zuTransformPiece* firstTransform(const zuNode* node) {
  return node ? node->getPiece<zu::sg::zuTransformPiece>() : nullptr;
}

bool activeUpward(const zuNode* node) { return node && node->activeInHierarchy(); }

// Whether the nearest cut-scene above the node (the first cut-scene piece of the nearest ancestor
// that has one) is paused: its actors' time stands still with it.
bool pausedByCutScene(const zuNode* node) {
  for (const zuNode* n = node ? node->parent() : nullptr; n; n = n->parent())
    if (const zu::cs::zuCutScenePiece* cutScene = n->getPiece<zu::cs::zuCutScenePiece>()) return cutScene->isPaused();
  return false;
}

// The model's layer table while the graphics manager lives.
zu::gfw::zuLayerTable* layerTable() { return zuStonPtr<zu::gfw::zuLayerTable>::slot(); }

void warnLayerNumber(int32_t index) {
  zuLogWarn("actorに設定しようとしているレイヤー番号(%d)は不正なため無視します。", index);
}

}  // namespace

zuActorPiece::zuActorPiece() {
  ensurePropertyTable<zuActorPiece>();
  setName(zuInternedString("actor"));
}

// destroy() is expected before the last reference goes. A unit still held here raises the
// assertion and is then destroyed as a fallback.
zuActorPiece::~zuActorPiece() {
  if (modelUnit_) {
    zuAssertionFailure("!modelUnit_", __FILE__, __LINE__);
    modelUnit_->destroy();
  }
}

zuGrab<zuActorPiece> zuActorPiece::create() { return zuGrab<zuActorPiece>(new zuActorPiece()); }

// The unit is moved into a local first, so modelUnit_ is already empty, and model() null, while
// the unit is being destroyed.
void zuActorPiece::destroy() {
  rootTransformJoint_.reset();
  if (zuGrab<zu::gfw::zuModelUnit> unit = std::move(modelUnit_)) unit->destroy();
  zuPiece::destroy();
}

// Passing the unit already held must return early, or it would be destroyed and then kept. Any
// other unit, an empty one included, replaces the old one after that is destroyed.
void zuActorPiece::setModelUnit(zuGrab<zu::gfw::zuModelUnit> unit) {
  if (modelUnit_ == unit) return;
  if (modelUnit_) modelUnit_->destroy();
  modelUnit_ = std::move(unit);
}

zu::gfx::scene::zuModel* zuActorPiece::model() const { return modelUnit_ ? modelUnit_->model() : nullptr; }

void zuActorPiece::setRootMovementEnable(bool on) { gRootMovementEnable.store(on, std::memory_order_relaxed); }
bool zuActorPiece::rootMovementEnable() { return gRootMovementEnable.load(std::memory_order_relaxed); }

// ---- Per frame ----

void zuActorPiece::update(int32_t delta) {
  // A pause sets the time step to zero but does not skip the frame: root handling, matrices,
  // cameras and visibility still run, so a paused actor can be moved or hidden.
  const int32_t dt = paused_ || pausedByCutScene(owner()) ? 0 : delta;
  // The model's movies and geometry caches run at the start of every update: a stop written before
  // it lasts until here, one the animator writes below holds for this frame's step.
  if (modelUnit_) modelUnit_->prepareFrame();
  // What the animator changed this frame brings the model's hierarchy up to date.
  zuAnimator* animator = getAnimator(false);
  const bool animated = animator && animator->update(dt);
  zu::gfx::scene::zuModel* m = model();
  if (m) {
    // Runs after the animator, whose values it reads from the root joint, and before the hierarchy
    // update, which must see the joint already reset. The separate variable matters: written after
    // "animated ||" the call would be skipped on animated frames.
    const bool rootChanged = rootTransformStep_();
    if (animated || rootChanged) m->updateHierarchyTransforms();
    // The clips advance by the scaled ticks, truncated toward zero; the animator takes them unscaled.
    modelUnit_->advance(int32_t(float(dt) * deltaTimeScale_));
    // Copied every frame, so a change made through the transform piece reaches the model here.
    // Without a transform piece the model keeps the matrix last written to it.
    if (const zu::sg::zuTransformPiece* t = firstTransform(owner())) m->modelMatrix() = t->worldMatrix();
  }
  updateCameras_();
  if (m) visibilityStep_();
}

// With create set, a new animator is attached to the actor's node if none is found there. The
// returned pointer is borrowed: the local grab ends on return and the node keeps the piece alive.
zuAnimator* zuActorPiece::getAnimator(bool create) {
  zu::sg::zuNode* node = owner();
  if (!node) return nullptr;
  if (zuAnimator* found = node->getPiece<zuAnimator>()) return found;
  if (!create) return nullptr;
  zuGrab<zuAnimator> made = zuAnimator::create();
  made->setOwner(node);
  return made.get();
}

// Takes the animated motion off the root joint and stores it in rootMovement_ and rootRotation_,
// scaled by 0.01: a translation of 250 is offered as 2.5. Both start as "no motion", so nothing
// from the last frame remains when there is no joint or model. Returns whether the joint's scale
// differed from rootScale_, measured before the reset overwrites it.
bool zuActorPiece::rootTransformStep_() {
  rootMovement_ = {0, 0, 0, 0};
  rootRotation_ = {0, 0, 0, 1};
  zuHierarchyNode* j = rootTransformJoint_ ? rootTransformJoint_->hierarchyNode() : nullptr;
  zu::gfx::scene::zuModel* m = model();
  if (!j || !m) return false;
  m->setUniformScale(rootScale_);
  zu::gfx::scene::zuSRT& t = j->transform();
  const bool changed = t.scale[0] != rootScale_ || t.scale[1] != rootScale_ || t.scale[2] != rootScale_;
  // With root movement off the joint is still reset below, so the animated motion is dropped and
  // not played on the joint.
  if (rootMovementEnable()) {
    rootMovement_ = {0.01f * t.translation[0], 0.01f * t.translation[1], 0.01f * t.translation[2], 0.0f};
    const zu::gfx::scene::zuQuat q = t.getRotationQuaternion();
    rootRotation_ = {q.x, q.y, q.z, q.w};
  }
  // The joint never keeps what the animation put there: root motion is offered until the next update.
  j->resetTransform();
  // Must follow resetTransform(), which would otherwise undo it; the node is then marked dirty
  // because the scale is written directly through the reference.
  t.scale[0] = t.scale[1] = t.scale[2] = rootScale_;
  j->markLocalDirty();
  return changed;
}

void zuActorPiece::visibilityStep_() {
  if (zu::gfx::scene::zuModel* m = model()) m->setVisible(activeUpward(owner()));
}

void zuActorPiece::updateCameras_() {
  for (const zuGrab<zu::gfw::zuCameraPiece>& camera : cameras_) camera->syncFromTransform();
}

// Adds the meshes of all actors found from node downward to the collector; calling compute() is
// left to the caller. activeOnly tests the active flag of the actor's own node.
void zuActorPiece::accumulateBounds(zu::gfx::scene::zuAABBCollector& collector, zuNode* node, bool activeOnly,
                                    bool shadowCastersOnly) {
  if (!node) return;
  zu::sg::zuTraverser walk(node);
  while (zuActorPiece* actor = walk.nextPiece<zuActorPiece>()) {
    if (activeOnly && !(actor->owner() && actor->owner()->isActive())) continue;
    if (actor->modelUnit_) actor->modelUnit_->collectMeshes(collector, true, shadowCastersOnly);
  }
}

// ---- Placement and visibility ----

void zuActorPiece::setHide(bool hide) {
  // The visibility step applies the change to the model at once, without waiting for the next
  // update(). An actor without a node counts as hidden, here and in isHide().
  if (owner()) owner()->setActive(!hide);
  visibilityStep_();
}

bool zuActorPiece::isHide() const { return !owner() || !owner()->isActive(); }

const zuMatrix& zuActorPiece::worldMatrix() const {
  const zu::sg::zuTransformPiece* t = firstTransform(owner());
  return t ? t->worldMatrix() : sharedIdentity();
}

// Writes the transform, the model matrix and the cameras together, so all agree before the next
// update(). setLocalMatrix() touches just the transform, and the model follows in update().
void zuActorPiece::setWorldMatrix(const zuMatrix& world) {
  if (zu::sg::zuTransformPiece* t = firstTransform(owner())) {
    t->setWorldMatrix(world);
    t->updateHierarchy();
  }
  if (zu::gfx::scene::zuModel* m = model()) m->modelMatrix() = world;
  updateCameras_();
}

void zuActorPiece::setLocalMatrix(const zuMatrix& local) {
  if (zu::sg::zuTransformPiece* t = firstTransform(owner())) t->setLocalMatrix(local);
}

void zuActorPiece::updateHierarchyNodeTransforms() {
  if (zu::gfx::scene::zuModel* m = model()) m->updateHierarchyTransforms();
}

// Passes false where dump() passes true for visible meshes, so hidden meshes count in this box
// too.
zuAABB zuActorPiece::aabb() const {
  if (!modelUnit_ || !model()) return zuAABB::empty();
  zu::gfx::scene::zuAABBCollector collector;
  modelUnit_->collectMeshes(collector, false, false);
  collector.compute();
  return collector.result();
}

bool zuActorPiece::hasObjID(uint32_t id) const { return modelUnit_ && modelUnit_->hasMeshWithObjectId(id); }

zuPackVar zuActorPiece::extradata() const {
  const zu::gfx::scene::zuModel* m = model();
  return m && m->resource() ? m->resource()->getExtraData() : zuPackVar();
}

// ---- Joints ----

zuJointPiece* zuActorPiece::findJoint(const char* name) const {
  if (!owner()) return nullptr;
  // Names are compared by hash alone, and the first match in walking order wins when several
  // joints share a name.
  const uint32_t crc = zuKey(name).hash;
  zu::sg::zuTraverser walk(owner());
  while (zuJointPiece* joint = walk.nextPiece<zuJointPiece>())
    if (joint->owner()->name().hash() == crc) return joint;
  return nullptr;
}

const zuInternedString& zuActorPiece::jointGroupName(int32_t index) const {
  const zu::gfx::scene::zuModel* m = model();
  if (!m || !m->resource() || index < 0) return emptyName();
  const std::vector<zuInternedString>& groups = m->resource()->jointGroups();
  return size_t(index) < groups.size() ? groups[size_t(index)] : emptyName();
}

// The old root joint is given up before any check, so a refused joint leaves the actor with none;
// null clears it and succeeds. Holding the old one in previous keeps it alive during the call,
// even when joint is that same piece.
bool zuActorPiece::setRootTransformJoint(zuJointPiece* joint) {
  const zuGrab<zuJointPiece> previous = std::move(rootTransformJoint_);
  if (!joint) return true;
  const zuHierarchyNode* h = joint->hierarchyNode();
  if (!h) return false;
  // The top two levels of the hierarchy are refused: a root joint needs both a parent and a
  // grandparent.
  if (!h->parent() || !h->parent()->parent()) {
    zuLogWarn("単位スケールノードはルート骨に設定できません");
    return false;
  }
  // Climbs from the joint to make sure it lies under this actor's node; a joint of an unrelated
  // actor falls through to false.
  for (const zuNode* n = joint->owner(); n; n = n->parent()) {
    if (n == owner()) {
      rootTransformJoint_ = zuGrab<zuJointPiece>(joint);
      return true;
    }
  }
  return false;
}

// A name no joint has arrives as null, so it clears the root joint and returns true.
bool zuActorPiece::setRootTransformJointByName(const char* name) { return setRootTransformJoint(findJoint(name)); }

zuInternedString zuActorPiece::getRootTransformJointName() const {
  return rootTransformJoint_ && rootTransformJoint_->owner() ? rootTransformJoint_->owner()->name() : zuInternedString();
}

float zuActorPiece::getRootScale() const { return rootTransformJoint_ ? rootScale_ : 1.0f; }

// Ignored until a root joint is set, so set the joint first. The joint itself takes the new scale
// in the next update().
void zuActorPiece::setRootScale(float scale) {
  if (!rootTransformJoint_ || scale == rootScale_) return;
  rootScale_ = scale;
  // The collision shapes scale with the root.
  collisionDataHash_ = 0;
  rebuildCollisions();
}

// ---- Layers ----

int32_t zuActorPiece::layerIndex() const {
  const zu::gfx::scene::zuModel* m = model();
  return m ? m->layerIndex() : -1;
}

void zuActorPiece::setLayerIndex(int32_t index) {
  // The unsigned cast rejects negatives with the same test: -1 becomes 4294967295. Valid numbers
  // are 0 to 31.
  if (uint32_t(index) > 31u) {
    warnLayerNumber(index);
    return;
  }
  // The number is stored in the model alone, so without a model it is dropped.
  if (zu::gfx::scene::zuModel* m = model()) m->setLayerIndex(index);
}

void zuActorPiece::setLayerIndexByName(const char* name) {
  zu::gfw::zuLayerTable* table = layerTable();
  // Without a layer table the name is treated like an unknown one: a warning, and the layer stays.
  const int32_t index = table ? table->findEntry(zuKey(name)) : zu::gfw::zuLayerTable::kMissing;
  if (index == zu::gfw::zuLayerTable::kMissing) {
    zuLogWarn("アクターに設定しようとしているレイヤー名(%s)は不正なため無視します。", name ? name : "");
    return;
  }
  setLayerIndex(index);
}

zuInternedString zuActorPiece::layerName() const {
  const int32_t index = layerIndex();
  zu::gfw::zuLayerTable* table = layerTable();
  return index >= 0 && table ? table->nameOf(index) : zuInternedString();
}

// ---- Cameras ----

void zuActorPiece::addCamera(zu::gfw::zuCameraPiece* camera) {
  // Duplicates are not filtered: a camera added twice is synced twice per pass.
  if (camera) cameras_.push_back(zuGrab<zu::gfw::zuCameraPiece>(camera));
}

}  // namespace zu::amf
