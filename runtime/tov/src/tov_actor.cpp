// tov::Actor2, tov::Joint and tov::Animator over the engine's actor, joint and animator pieces.
// Built per engine build: the TOV_RODUVA build leaves out the material setters it lacks and keeps
// its older element and joint-visibility forms.
#include <cstring>

#include "runtime/tov/src/tov_constraintpiece.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/model.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tov/actor.h"
#include "zu/tov/camera.h"
#include "zu/tov/physics.h"
#include "zu/tov/timelineplayer.h"
#include "runtime/tov/src/tov_packcursor.h"

using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;
using zu::amf::zuJointPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;

namespace tov {

namespace {

// The helpers below reinterpret one matrix type as the other and copy between them byte by byte,
// so both must agree in size and alignment. A change to either type that breaks this stops the
// build here.
static_assert(sizeof(Matrix) == sizeof(zu::sg::zuMatrix) && alignof(Matrix) == alignof(zu::sg::zuMatrix));

// A host Actor2 pointer is the address of the engine piece's zuMatter base. The cast goes through
// zuMatter so that static_cast can apply whatever offset lies between base and piece; a direct
// reinterpret_cast to zuActorPiece would skip it. Nothing is checked here, so the pointer must
// belong to an actor; liveActor is the checked way in. Const is dropped so that const host methods
// can reach the same piece.
zuActorPiece* actorOf(const Actor2* a) {
  return static_cast<zuActorPiece*>(reinterpret_cast<zuMatter*>(const_cast<Actor2*>(a)));
}
zuJointPiece* jointOf(const Joint* j) {
  return static_cast<zuJointPiece*>(reinterpret_cast<zuMatter*>(const_cast<Joint*>(j)));
}
zuAnimator* animatorOf(const Animator* a) {
  return static_cast<zuAnimator*>(reinterpret_cast<zuMatter*>(const_cast<Animator*>(a)));
}
// The way back from engine to host. The parameter is zuMatter*, so a piece pointer is first
// converted to its base, which is the address actorOf and its siblings expect. Null stays null, so
// lookups can pass their result straight through.
template <class Host>
Host* hostOf(zuMatter* m) {
  return reinterpret_cast<Host*>(m);
}

// A view of the engine's matrix, not a copy: the reference is good only as long as the matrix
// behind it. hostCopy serves the callers that return by value.
const Matrix& actorHostMatrix(const zu::sg::zuMatrix& m) { return *reinterpret_cast<const Matrix*>(&m); }
Matrix hostCopy(const zu::sg::zuMatrix& m) {
  Matrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}
zu::sg::zuMatrix actorEngineMatrix(const Matrix& m) {
  zu::sg::zuMatrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// getJointMatrixLocal returns a reference, so its fallback has to outlive the call; a static built
// on first use does that.
const zu::sg::zuMatrix& sharedIdentity() {
  static const zu::sg::zuMatrix identity = zu::sg::zuMatrix::identity();
  return identity;
}

// Null both when the actor sits on no node and when its node has no transform piece, so callers
// need one test for the two cases.
zu::sg::zuTransformPiece* actorTransformOf(const Actor2* a) {
  zuNode* node = actorOf(a)->owner();
  return node ? node->getPiece<zu::sg::zuTransformPiece>() : nullptr;
}

// The first joint on the node at `path` below the actor's node.
zuJointPiece* jointAt(const Actor2* a, const char* path) {
  zuNode* node = actorOf(a)->owner();
  // The condition groups as (node && path), so a null path gives null without reaching
  // getNodeByPath.
  zuNode* found = node && path ? node->getNodeByPath(path) : nullptr;
  return found ? found->getPiece<zuJointPiece>() : nullptr;
}

// Every piece of the class below the actor's node, in walk order; the walk grows its stack as deep
// as the tree goes.
template <class Engine, class Host>
zuArray<Host*> piecesBelow(const Actor2* a) {
  // An actor without a node gives an empty array. The array holds plain pointers and takes no
  // reference on the pieces, so it must not be kept beyond their life.
  zuArray<Host*> out;
  zuNode* node = actorOf(a)->owner();
  if (!node) return out;
  zu::sg::zuTraverser walk(node);
  while (Engine* p = walk.nextPiece<Engine>()) out.push_back(hostOf<Host>(p));
  return out;
}

zu::gfx::scene::zuModel* modelOf(const Actor2* a) { return actorOf(a)->model(); }

// The live actor at a host's address; null (with the reference dropped) for anything else.
zuGrab<zuActorPiece> liveActor(const Actor2* a) {
  // The address is looked up as a number before anything is read through it, so a stale pointer
  // can be turned down. The class cast then rejects a live object that is no actor. The returned
  // grab holds the actor for the caller after the local one is gone.
  zuGrab<zuMatter> live = zuMatter::resolveLive(reinterpret_cast<uint64_t>(a));
  return zuGrab<zuActorPiece>(zuMatter::cast<zuActorPiece>(live.get()));
}

bool lodInRange(int lod) {
  // Both ends are included: 15 passes, while 16 and -1 are logged and refused. Callers cast to
  // uint32_t only after this test, since -1 would otherwise become 4294967295.
  if (lod >= 0 && lod <= 15) return true;
  zuLogError("想定外のLODの範囲です:%d", lod);
  return false;
}

}  // namespace

// ---- tov::Joint -------------------------------------------------------------------------------

const char* Joint::getJointGroup() const { return jointOf(this)->getJointGroup().str(); }
// The reference looks into the engine's joint, whereas worldMatrix below hands out a copy that
// stays as it was when the joint moves.
const Matrix& Joint::localMatrix() const { return actorHostMatrix(jointOf(this)->localMatrix()); }
void Joint::setLocalMatrix(const Matrix& m, bool propagate) { jointOf(this)->setLocalMatrix(actorEngineMatrix(m), propagate); }
Matrix Joint::worldMatrix() const { return hostCopy(jointOf(this)->worldMatrix()); }
void Joint::setWorldMatrix(const Matrix& m) { jointOf(this)->setWorldMatrix(actorEngineMatrix(m)); }
void Joint::updateHierarchyTransforms() { jointOf(this)->updateHierarchyTransforms(); }
bool Joint::visibility() const { return jointOf(this)->visibility(); }
#ifdef TOV_RODUVA
// This build's host call has no propagate argument, so the engine's is fixed at false.
void Joint::setVisibility(bool visible) { jointOf(this)->setVisibility(visible, false); }
#else
void Joint::setVisibility(bool visible, bool propagate) { jointOf(this)->setVisibility(visible, propagate); }
#endif

// ---- tov::Animator ----------------------------------------------------------------------------

#ifndef TOV_RODUVA
bool Animator::isAnimationPlaying() const { return animatorOf(this)->isAnimationPlaying(); }
#endif
void Animator::stopMotionLayer(int layer) { animatorOf(this)->stopLayer(layer, 0, false); }

// ---- scene graph and transforms ---------------------------------------------------------------

zuAABB Actor2::aabb() const { return actorOf(this)->aabb(); }
// Returned by reference without a copy; a caller that needs the value to stay fixed must copy it.
const Matrix& Actor2::worldMatrix() const { return actorHostMatrix(actorOf(this)->worldMatrix()); }
void Actor2::setWorldMatrix(const Matrix& m) { actorOf(this)->setWorldMatrix(actorEngineMatrix(m)); }

// Without a transform piece the answer is false, and the setter below does nothing, so a value set
// on such an actor does not read back.
bool Actor2::isInheritsTransform() const {
  const zu::sg::zuTransformPiece* t = actorTransformOf(this);
  return t && t->inheritsTransform();
}

void Actor2::setInheritsTransform(bool inherits) {
  if (zu::sg::zuTransformPiece* t = actorTransformOf(this)) t->setInheritsTransform(inherits);
}

// An actor on no node counts as hidden whatever its own flag says, so after setHide(false) it
// still reads as hidden until it has an owner.
bool Actor2::isHide() const { return !actorOf(this)->owner() || actorOf(this)->isHide(); }
void Actor2::setHide(bool hide) { actorOf(this)->setHide(hide); }

void Actor2::updateHierarchyNodeTransforms() {
  zuActorPiece* actor = actorOf(this);
  // The constraint goes first so that the hierarchy update below works from the placement it
  // leaves. In the reverse order the nodes would be updated from the placement before the
  // constraint was followed. The lookup needs a node, hence the owner test.
  if (zuConstraintPiece* constraint = actor->owner() ? zuConstraintPiece::find(actor->owner()) : nullptr)
    constraint->follow();
  actor->updateHierarchyNodeTransforms();
}

#ifndef TOV_RODUVA
void Actor2::updateHierarchyNodeVisibilities() {
  if (zu::gfx::scene::zuModel* m = modelOf(this)) m->updateHierarchyNodeVisibilities();
}
#endif

// A null target or a null elementId means detach and reports success; the only error raised here
// is for an actor that has no node itself. An empty elementId is not null, so it goes on to the
// attach call, whose status is returned as it is.
tovStatus Actor2::attachTo(Actor2* target, const char* elementId, bool keepScale) {
  zuNode* node = actorOf(this)->owner();
  if (!node) return tovERROR_INVALID_ARGS;
  if (!target || !elementId) {
    zuConstraintPiece::remove(node);
    return tovSUCCESS;
  }
  return tovConstraintAttachToElement(node, static_cast<zuMatter*>(actorOf(target)), elementId, keepScale);
}

// Same rules as the element form: null detaches, and a missing node of the actor's own is an
// error. The target is handed over as its zuMatter base, which is what a host Node pointer stands
// for.
tovStatus Actor2::attachTo(Node* target) {
  zuNode* node = actorOf(this)->owner();
  if (!node) return tovERROR_INVALID_ARGS;
  if (!target) {
    zuConstraintPiece::remove(node);
    return tovSUCCESS;
  }
  return tovConstraintAttachToNode(node, reinterpret_cast<zuMatter*>(target), zu::sg::zuMatrix::identity());
}

zuArray<Camera2*> Actor2::cameras() const { return piecesBelow<zu::gfw::zuCameraPiece, Camera2>(this); }
// The array is built afresh by a walk of the whole subtree on each call, so a caller in a loop
// does better to fetch it once.
zuArray<Joint*> Actor2::joints() const { return piecesBelow<zuJointPiece, Joint>(this); }

// An unknown path, or a node without a joint, gives the identity matrix and no error, so the
// result alone cannot tell a missing joint from one that rests at identity.
Matrix Actor2::getJointMatrix(const char* path) const {
  const zuJointPiece* joint = jointAt(this, path);
  return hostCopy(joint ? joint->worldMatrix() : sharedIdentity());
}

// Refers either to the joint's own matrix or to the identity shared by all failed lookups. It must
// never be written through, as a change to the shared one would show up in every later miss.
const Matrix& Actor2::getJointMatrixLocal(const char* path) const {
  const zuJointPiece* joint = jointAt(this, path);
  return actorHostMatrix(joint ? joint->localMatrix() : sharedIdentity());
}

// A path that leads to no joint is ignored without a log line, as in the local form below.
void Actor2::setJointMatrix(const char* path, const Matrix& m) {
  if (zuJointPiece* joint = jointAt(this, path)) joint->setWorldMatrix(actorEngineMatrix(m));
}

void Actor2::setJointMatrixLocal(const char* path, const Matrix& m, bool propagate) {
  if (zuJointPiece* joint = jointAt(this, path)) joint->setLocalMatrix(actorEngineMatrix(m), propagate);
}

// The two errors tell the cases apart: tovERROR_INVALID_ARGS for a null argument,
// tovERROR_INVALID_DATA for an address that no longer belongs to a live actor.
tovStatus Actor2::fetchJointSRT(Actor2* source, const char* jointGroup) {
  if (!source || !jointGroup) return tovERROR_INVALID_ARGS;
  // Held to the end of the method, so the source cannot be freed while its joints are being read.
  zuGrab<zuActorPiece> from = liveActor(source);
  if (!from) return tovERROR_INVALID_DATA;
  actorOf(this)->fetchJointSRT(from.get(), zuInternedString(jointGroup));
  return tovSUCCESS;
}

#ifdef TOV_RODUVA
void Actor2::addElementID(const char* elementId, const float* position, const float* rotation) {
  // The older form names no node: the element hangs on the actor's own node.
  actorOf(this)->addElementID(elementId, nullptr, position, rotation);
}
#else
void Actor2::addElementID(const char* elementId, const char* nodeName, const zuVector3& position,
                          const zuVector3& rotation) {
  // The engine call takes pointers to three floats, so the vectors are unpacked in x, y, z order.
  // The arrays are locals, and their addresses are good only during the call.
  const float offset[3] = {position.x, position.y, position.z};
  const float angles[3] = {rotation.x, rotation.y, rotation.z};
  actorOf(this)->addElementID(elementId, nodeName, offset, angles);
}
#endif

// Returned as a copy, so it does not follow the element when the actor moves.
Matrix Actor2::getElementIDMatrix(const char* elementId) const {
  return hostCopy(actorOf(this)->getElementIDMatrix(elementId));
}

Node* Actor2::getElementIDNode(const char* elementId) const {
  return hostOf<Node>(actorOf(this)->getElementIDNode(elementId));
}

// ---- root motion ------------------------------------------------------------------------------

const zuVector& Actor2::getRootMovement() const {
  // Static because the method returns a reference. This value is the answer while no root
  // transform joint is set, so a caller can add the movement without testing for one.
  static const zuVector zero{0, 0, 0, 0};
  const zuActorPiece* actor = actorOf(this);
  return actor->rootTransformJoint() ? actor->getRootMovement() : zero;
}

const zuVector& Actor2::getRootRotation() const {
  // The fallback is the unit quaternion with w last, which is no rotation. All zeros, as used for
  // the movement, would not be a valid rotation.
  static const zuVector identity{0, 0, 0, 1};
  const zuActorPiece* actor = actorOf(this);
  return actor->rootTransformJoint() ? actor->getRootRotation() : identity;
}

float Actor2::getRootScale() const { return actorOf(this)->getRootScale(); }
void Actor2::setRootScale(float scale) { actorOf(this)->setRootScale(scale); }

const char* Actor2::getRootTransformJointName() const {
  const zuActorPiece* actor = actorOf(this);
  // Null means that no root transform joint is set; setRootTransformJointByName relies on this to
  // compare the current state with the wanted one.
  if (!actor->rootTransformJoint()) return nullptr;
  // Interned texts live as long as the process.
  return actor->getRootTransformJointName().str();
}

// Null and the empty string both mean no root joint. Each side is turned into "" for the
// comparison, since strcmp must not get a null pointer. With "hip" set, asking for "hip" returns
// before the engine is touched, and so does asking for null when none is set; asking for "" while
// "hip" is set passes nullptr on to the engine to clear it.
void Actor2::setRootTransformJointByName(const char* name) {
  const char* current = getRootTransformJointName();
  const char* wanted = name ? name : "";
  if (std::strcmp(current ? current : "", wanted) == 0) return;
  actorOf(this)->setRootTransformJointByName(*wanted ? wanted : nullptr);
}

// The engine call is made on the class and names no actor, so the switch is shared and not a
// setting of one actor.
void Actor2::setRootMovementEnable(bool on) { zuActorPiece::setRootMovementEnable(on); }

// ---- rendering and materials ------------------------------------------------------------------

int Actor2::layerIndex() const { return actorOf(this)->layerIndex(); }
void Actor2::setLayerIndex(int index) { actorOf(this)->setLayerIndex(index); }
void Actor2::setLayerIndexByName(const char* name) { actorOf(this)->setLayerIndexByName(name); }

void Actor2::setStencilReference(int reference) {
  // The test comes before the narrowing to uint8_t, which would wrap: 256 would become 0 and -1
  // would become 255. A value out of range leaves the old reference in place and is logged, even
  // when the actor has no model.
  if (reference < 0 || reference > 255) {
    zuLogWarn("actorに設定しようとしているステンシル番号(%d)は不正なため無視します。", reference);
    return;
  }
  if (zu::gfx::scene::zuModel* m = modelOf(this)) m->setStencilReference(uint8_t(reference));
}

#ifndef TOV_RODUVA
void Actor2::setPostEffectCullingMaskFlags(uint32_t mask) { actorOf(this)->setPostEffectCullingMaskFlags(mask); }
void Actor2::setAlbedoColor(float r, float g, float b, float a) { actorOf(this)->setAlbedoColor(r, g, b, a); }
void Actor2::setRoughness(float roughness) { actorOf(this)->setRoughness(roughness); }
void Actor2::setAlphaTest(bool on) { actorOf(this)->setAlphaTest(on); }
void Actor2::setAlphaTestThreshold(float threshold) { actorOf(this)->setAlphaTestThreshold(threshold); }
void Actor2::setUVOffset0(const zuVector& offset) { actorOf(this)->setUVOffset0(offset); }
void Actor2::setUVScale0(const zuVector& scale) { actorOf(this)->setUVScale0(scale); }
#endif
void Actor2::setEmissiveColor(float r, float g, float b) { actorOf(this)->setEmissiveColor(r, g, b); }
void Actor2::setEmissiveScale(float scale) { actorOf(this)->setEmissiveScale(scale); }
void Actor2::setShadowCast(bool on) { actorOf(this)->setShadowCast(on); }
void Actor2::setShadowReceive(bool on) { actorOf(this)->setShadowReceive(on); }

// The type of the value picks the overload: 1 goes in as an integer, 1.0f as a float and true as a
// bool. Callers should therefore pass the type that the parameter has in the material.
void Actor2::setMaterialParameter(const char* material, const char* parameter, int value) {
  actorOf(this)->setMaterialParameter(material, parameter, int32_t(value));
}
void Actor2::setMaterialParameter(const char* material, const char* parameter, float value) {
  actorOf(this)->setMaterialParameter(material, parameter, value);
}
void Actor2::setMaterialParameter(const char* material, const char* parameter, bool value) {
  actorOf(this)->setMaterialParameter(material, parameter, value);
}
void Actor2::setMaterialParameter(const char* material, const char* parameter, float x, float y) {
  actorOf(this)->setMaterialParameter(material, parameter, x, y);
}
void Actor2::setMaterialParameter(const char* material, const char* parameter, float x, float y, float z) {
  actorOf(this)->setMaterialParameter(material, parameter, x, y, z);
}
void Actor2::setMaterialParameter(const char* material, const char* parameter, float x, float y, float z, float w) {
  actorOf(this)->setMaterialParameter(material, parameter, x, y, z, w);
}

// Without a model or a prefix nothing happens, and the caller is not told.
void Actor2::setMeshVisibility(const char* prefix, bool visible) {
  zu::gfx::scene::zuModel* m = modelOf(this);
  if (m && prefix) m->setMeshVisibility(prefix, visible);
}

// The flag is inverted: hide = true becomes visible = false. Both methods thus set the same state,
// and the last call wins.
void Actor2::setHideMesh(const char* prefix, bool hide) { setMeshVisibility(prefix, !hide); }

// Takes meshes from another actor's model into this one. Missing arguments or models end the call
// silently; only a source that is not a live actor is logged, and then just its address is
// printed, as nothing may be read through it.
void Actor2::replaceMesh(Actor2* source, const char* prefix) {
  zu::gfx::scene::zuModel* m = modelOf(this);
  if (!m || !source || !prefix) return;
  // The grab lasts to the end of the method, so the source's model stays available while
  // replaceMesh reads from it.
  zuGrab<zuActorPiece> live = liveActor(source);
  if (!live) {
    zuLogWarn("<Actor2::replaceMesh()> %p is no actor", static_cast<const void*>(source));
    return;
  }
  zu::gfx::scene::zuModel* from = live->model();
  zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
  // The swap needs the graphics device, so a call made before the graphics manager has one does
  // nothing.
  if (!m || !from || !prefix || !manager || !manager->device()) return;
  m->replaceMesh(from, prefix, manager->device(), manager->modelSharedResources());
}

// The swap is a job of the render thread's that the call waits for: a caller holding the frame lock
// hands it over meanwhile, or the render thread could never run the job.
bool Actor2::replaceTexture(const char* texture, const char* file) {
  // Must be declared before the engine call: the object lives until the result has been computed,
  // so it spans the whole wait. The render thread can run in that time, so whatever the caller
  // read under the lock beforehand may be out of date afterwards.
  tovFrameLockHandOver handOver(tovLiveInstance());
  return actorOf(this)->replaceTexture(texture, file);
}
// Takes texture data in place of a file name; the waiting and the hand-over are the same as above.
bool Actor2::replaceTexture(const char* texture, zvkTextureData* data) {
  tovFrameLockHandOver handOver(tovLiveInstance());
  return actorOf(this)->replaceTexture(texture, data);
}

// On a refused lod or a missing model, width and height are left untouched, so the caller should
// give them a value first. Either pointer may be null when only the other size is wanted.
void Actor2::getDecalTextureSize(int lod, int* width, int* height) const {
  if (!lodInRange(lod)) return;
  const zu::gfx::scene::zuModel* m = modelOf(this);
  if (!m) return;
  // The engine writes unsigned values, so they land in locals and are converted, which also allows
  // for null outputs.
  uint32_t w = 0, h = 0;
  m->getDecalTextureSize(uint32_t(lod), &w, &h);
  if (width) *width = int(w);
  if (height) *height = int(h);
}

void Actor2::setDecalTextureSize(int lod, int width, int height) {
  if (!lodInRange(lod)) return;
  if (zu::gfx::scene::zuModel* m = modelOf(this)) m->setDecalTextureSize(uint32_t(lod), uint32_t(width), uint32_t(height));
}

void Actor2::clearDecalTexture() {
  if (zu::gfx::scene::zuModel* m = modelOf(this)) m->clearDecalTextures();
}

// False also stands for an actor without a model, where the setter below has no effect.
bool Actor2::getUseCommonDecalTexture() const {
  const zu::gfx::scene::zuModel* m = modelOf(this);
  return m && m->getUseCommonDecalTexture();
}

void Actor2::setUseCommonDecalTexture(bool on) {
  if (zu::gfx::scene::zuModel* m = modelOf(this)) m->setUseCommonDecalTexture(on);
}

bool Actor2::hasObjID(uint32_t id) const { return actorOf(this)->hasObjID(id); }
const char* Actor2::filename() const { return actorOf(this)->filename().str(); }
PackVar Actor2::extradata() const { return tovHostValue(actorOf(this)->extradata()); }

// ---- related pieces ---------------------------------------------------------------------------

Animator* Actor2::getAnimator() const { return hostOf<Animator>(actorOf(this)->getAnimator(false)); }

// Although const, the method adds a piece to the actor's node when create is true and none is
// there. A later call then finds that piece, so repeated calls do not pile up players. Null comes
// back without a node, or without a player when create is false.
TimelinePlayer* Actor2::getTimelinePlayer(bool create) const {
  zuNode* node = actorOf(this)->owner();
  if (!node) return nullptr;
  zu::tml::zuTimelinePlayer* player = node->getPiece<zu::tml::zuTimelinePlayer>();
  if (!player && create) {
    zuGrab<zu::tml::zuTimelinePlayer> made = zu::tml::zuTimelinePlayer::create();
    // The node has to hold the player from here on: the local grab drops its reference at the end
    // of this block, while the plain pointer is still used after it.
    made->setOwner(node);
    player = made.get();
  }
  return hostOf<TimelinePlayer>(player);
}

Collision* Actor2::getCollision(const char* name) { return hostOf<Collision>(actorOf(this)->getCollision(name)); }

void Actor2::eachCollision(const CollisionCallback& callback) {
  // The lambda turns each engine piece into its host pointer. It captures the callback by
  // reference, so it must not be kept after this call.
  actorOf(this)->eachCollision([&](zu::amf::zuCollisionPiece* c) { callback(hostOf<Collision>(c)); });
}

void Actor2::eachCollision(const char* name, const CollisionCallback& callback) {
  actorOf(this)->eachCollision(name, [&](zu::amf::zuCollisionPiece* c) { callback(hostOf<Collision>(c)); });
}

// Compares checksums and not texts, so the key's crc must have been made the same way: CRC-32 from
// seed 0 over the name without its terminating zero. The first match in walk order wins, so of two
// effects with the same name below the actor only the earlier one is found. Each call hashes names
// until it finds a match.
Effect* Actor2::findEffect(const Key& key) const {
  zuNode* node = actorOf(this)->owner();
  if (!node) return nullptr;
  zu::sg::zuTraverser walk(node);
  while (zu::amf::zuFXPiece* fx = walk.nextPiece<zu::amf::zuFXPiece>()) {
    const char* name = fx->name().str();
    if (zuCrc32(name, std::strlen(name), 0) == key.crc) return hostOf<Effect>(fx);
  }
  return nullptr;
}

bool Actor2::isPaused() const { return actorOf(this)->isPaused(); }
void Actor2::setPaused(bool paused) { actorOf(this)->setPaused(paused); }
float Actor2::getDeltaTimeScale() const { return actorOf(this)->getDeltaTimeScale(); }
void Actor2::setDeltaTimeScale(float scale) { actorOf(this)->setDeltaTimeScale(scale); }

}  // namespace tov
