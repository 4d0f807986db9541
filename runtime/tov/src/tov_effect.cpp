// tov::Effect over the engine's effect piece: the factory and cache calls, the attach and bind calls
// (addresses of actors, cut-scenes and joints taken only when they name a live piece of the kind),
// and playback and look passed to the piece, which passes them to its effect instance when it has
// one. Built per engine build: the TOV_RODUVA build leaves out the draw-layer, time-scale and
// visibility calls.
#include <cstring>

#include "runtime/tov/src/tov_constraintpiece.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/effect.h"

using zu::amf::zuActorPiece;
using zu::amf::zuFXPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;

namespace tov {

namespace {

// worldMatrix() hands out the engine's matrix under the host's type without copying, so alignment
// must match as well as size. The memcpy calls need only the size.
static_assert(sizeof(Matrix) == sizeof(zu::sg::zuMatrix) && alignof(Matrix) == alignof(zu::sg::zuMatrix));
static_assert(sizeof(zuVector) == 4 * sizeof(float));

// An Effect pointer is really the address of the piece's zuMatter base. The cast therefore goes
// through zuMatter and then down to the piece, which lets the compiler apply any base offset.
// Dropping const here lets the const getters share this helper.
zuFXPiece* effectOf(const Effect* e) {
  return static_cast<zuFXPiece*>(reinterpret_cast<zuMatter*>(const_cast<Effect*>(e)));
}

// The live piece of the class at a host's address; null (with the reference dropped) for anything
// else.
template <class T>
zuGrab<T> livePiece(const void* address) {
  // The address goes in as a number and is not read here. This grab holds the object while its
  // class is checked and until the returned grab has been made.
  zuGrab<zuMatter> live = zuMatter::resolveLive(reinterpret_cast<uint64_t>(address));
  return zuGrab<T>(zuMatter::cast<T>(live.get()));
}

// The joint below the node named so, or -99; a piece without a node gives -100.
tovStatus attachBelow(zuFXPiece* effect, zuNode* node, const char* jointName) {
  if (!node) return tovERROR_INVALID_ARGS;
  return effect->attach(node, jointName) ? tovSUCCESS : tovERROR_NOT_FOUND;
}

}  // namespace

// ---- factory and caches -------------------------------------------------------------------------

zuGrab<Node> Effect::loadFromFile(const char* path, int startTrigger, int endTrigger) {
  zuGrab<zuNode> node = zuFXPiece::loadFromFile(path, startTrigger, endTrigger);
  if (!node) return {};
  // Converted through the zuMatter base, the same form of address that effectOf() expects for an
  // Effect.
  return zuGrab<Node>(reinterpret_cast<Node*>(static_cast<zuMatter*>(node.get())));
}

// A null path or a missing file ends in a debug line and never reaches the cache. The log call
// replaces null with an empty string because %s must not be given a null pointer.
void Effect::preload(const char* path) {
  if (!path || !zuPath::isFile(path)) {
    zuLogDebug("<tov::Effect::preload(%s)> file is not found.", path ? path : "");
    return;
  }
  zuFXPiece::preload(path);
}

void Effect::clearAllCache() { zuFXPiece::clearAllCache(); }

// ---- attaching ----------------------------------------------------------------------------------

tovStatus Effect::attach(Actor2* actor, const char* jointName) {
  // A null actor gives INVALID_ARGS, while an address that names no live actor gives INVALID_DATA.
  // The grab below holds the actor until the attach has returned.
  if (!actor) return tovERROR_INVALID_ARGS;
  zuGrab<zuActorPiece> target = livePiece<zuActorPiece>(actor);
  if (!target) return tovERROR_INVALID_DATA;
  return attachBelow(effectOf(this), target->owner(), jointName);
}

tovStatus Effect::attach(CutScene2* cutScene, const char* jointName) {
  if (!cutScene) return tovERROR_INVALID_ARGS;
  zuGrab<zu::cs::zuCutScenePiece> target = livePiece<zu::cs::zuCutScenePiece>(cutScene);
  if (!target) return tovERROR_INVALID_DATA;
  return attachBelow(effectOf(this), target->owner(), jointName);
}

void Effect::detach() { effectOf(this)->detach(); }

// The element id is tested first. Without one the call becomes a bind of both slots, even for a
// null actor, so removing the constraint takes a null actor together with a non-null id.
tovStatus Effect::attachTo(Actor2* actor, const char* elementId) {
  if (!elementId) return setBindActor(actor, BIND_BOTH);
  zuNode* node = effectOf(this)->owner();
  if (!node) return tovERROR_INVALID_ARGS;
  if (!actor) {
    zuConstraintPiece::remove(node);
    return tovSUCCESS;
  }
  return tovConstraintAttachToElement(node, actor, elementId, true);
}

// A null joint means "remove the constraint" and succeeds. The effect's own node is checked before
// that, so an effect without a node gets INVALID_ARGS even for a removal.
tovStatus Effect::attachTo(Joint* joint, const Matrix& offset) {
  zuNode* node = effectOf(this)->owner();
  if (!node) return tovERROR_INVALID_ARGS;
  if (!joint) {
    zuConstraintPiece::remove(node);
    return tovSUCCESS;
  }
  zuGrab<zuJointPiece> target = livePiece<zuJointPiece>(joint);
  if (!target) return tovERROR_INVALID_DATA;
  // A live joint without a node has nothing to follow, so it is refused here, before its owner is
  // passed on as the constraint's target.
  if (!target->owner()) return tovERROR_INVALID_ARGS;
  zu::sg::zuMatrix engineOffset;
  std::memcpy(engineOffset.m, offset.m, sizeof engineOffset.m);
  return tovConstraintAttachToNode(node, static_cast<zuMatter*>(target->owner()), engineOffset);
}

// A null actor is not an error: null is passed on to the piece for that slot. Only a non-null
// address has to resolve, and bound holds that actor during the call. INVALID_ARGS here means the
// piece itself refused the bind.
tovStatus Effect::setBindActor(Actor2* actor, BindTarget slot) {
  zuGrab<zuActorPiece> bound;
  if (actor) {
    bound = livePiece<zuActorPiece>(actor);
    if (!bound) return tovERROR_INVALID_DATA;
  }
  return effectOf(this)->setBindActor(bound.get(), int32_t(slot)) ? tovSUCCESS : tovERROR_INVALID_ARGS;
}

// ---- playback and look --------------------------------------------------------------------------

void Effect::play(bool mode, bool destroyWhenFinished, float speed) { effectOf(this)->play(mode, destroyWhenFinished, speed); }
void Effect::stop(bool immediate) { effectOf(this)->stop(immediate); }
void Effect::kill() { effectOf(this)->kill(); }
bool Effect::isPlaying() const { return effectOf(this)->isPlaying(); }
#ifndef TOV_RODUVA
bool Effect::getVisibility() const { return effectOf(this)->getVisibility(); }
void Effect::setVisibility(bool visible) { effectOf(this)->setVisibility(visible); }
#endif

void Effect::kickTrigger(int trigger) {
  // Both ends are allowed: 1 and 32 reach the piece, while 0 and 33 only log a warning.
  if (trigger < 1 || trigger > 32) {
    zuLogWarn("<tov::Effect::kickTrigger()> トリガー(%d)は1から32の範囲で指定してください <%s>", trigger,
              effectOf(this)->filename().str());
    return;
  }
  effectOf(this)->kickTrigger(trigger);
}

void Effect::frameSkip(int frames) { effectOf(this)->frameSkip(frames); }
int Effect::getMask() const { return effectOf(this)->getMask(); }
void Effect::setMask(int mask) { effectOf(this)->setMask(mask); }
#ifndef TOV_RODUVA
int Effect::getDrawLayer() const { return effectOf(this)->getDrawLayer(); }
void Effect::setDrawLayer(int layer) { effectOf(this)->setDrawLayer(layer); }
float Effect::getTimeScale() const { return effectOf(this)->getTimeScale(); }
void Effect::setTimeScale(float scale) { effectOf(this)->setTimeScale(scale); }
#endif

void Effect::setModulateColor(const zuVector& color) {
  // Repacked in x, y, z, w order because the piece takes a plain float array. Values are passed on
  // without clamping.
  const float rgba[4] = {color.x, color.y, color.z, color.w};
  effectOf(this)->setModulateColor(rgba);
}

// ---- file and placement -------------------------------------------------------------------------

const char* Effect::filename() const { return effectOf(this)->filename().str(); }

// Returns a reference, not a snapshot. The identity is static so that the reference stays valid
// when the effect has no node or no transform. Otherwise it refers to the matrix the transform
// piece gives out, so a caller that needs the value later should copy it.
const Matrix& Effect::worldMatrix() const {
  static const zu::sg::zuMatrix identity = zu::sg::zuMatrix::identity();
  const zuNode* node = effectOf(this)->owner();
  const zu::sg::zuTransformPiece* t = node ? node->getPiece<zu::sg::zuTransformPiece>() : nullptr;
  return *reinterpret_cast<const Matrix*>(t ? &t->worldMatrix() : &identity);
}

// The write goes through the effect piece, not through the transform piece that worldMatrix()
// reads, so no node is looked up here.
void Effect::setWorldMatrix(const Matrix& m) {
  zu::sg::zuMatrix world;
  std::memcpy(world.m, m.m, sizeof world.m);
  effectOf(this)->setWorldMatrix(world);
}

}  // namespace tov
