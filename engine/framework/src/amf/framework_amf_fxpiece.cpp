/*
 * Puts an SPFX effect into the scene graph as a piece on a node and keeps its placement and
 * visibility in step with that node. loadFromFile() builds the node; from then on lateUpdate()
 * pushes a matrix into a playing instance, or kills the piece once playing is over if play() asked
 * for that. The control methods forward to instance_, which is empty in no-effect mode and after
 * destroy(), so they test it first and the getters fall back to fixed values. destroy() has to run
 * before the last count goes, because the destructor asserts on an instance that is still held.
 */
#include "zu/amf/fxpiece.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/sg/traverser.h"

namespace zu::amf {

using zu::fx::spfx::zuFXInstanceSPFX;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuTransformPiece;

namespace {

std::atomic<bool> gNoEffect{false};

// The path as the engine normalises it, lower-cased, holds "/ui/". The buffer is as large as the
// one normalising works in, so no length of path is cut.
bool isUiPath(const char* path) {
  std::string text(std::strlen(path) + 8, '\0');
  if (!zuPath::normalize(text.data(), path, text.size())) return false;
  text.resize(std::strlen(text.c_str()));
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text.find("/ui/") != std::string::npos;
}

zuTransformPiece* fxFirstTransform(const zuNode* node) { return node ? node->getPiece<zuTransformPiece>() : nullptr; }

zuActorPiece* actorAbove(const zuNode* node) {
  // The search starts at the parent, so an actor piece on the effect's own node is not found.
  for (const zuNode* n = node ? node->parent() : nullptr; n; n = n->parent())
    if (zuActorPiece* actor = n->getPiece<zuActorPiece>()) return actor;
  return nullptr;
}

// A node without a name matches a null or empty joint name only; a null joint name matches only a
// node without a name.
bool jointNameMatches(const zuNode* node, const char* jointName) {
  const char* name = node->name().str();
  if (!name || !*name) return !jointName || !*jointName;
  return jointName && std::strcmp(name, jointName) == 0;
}

}  // namespace

zuFXPiece::zuFXPiece() { setName(zuInternedString("effect")); }

zuFXPiece::~zuFXPiece() {
  if (instance_) {
    zuAssertionFailure("!_fx", __FILE__, __LINE__);
    zuFXInstanceSPFX::unregister(instance_.get());
    instance_.reset();
  }
}

zuGrab<zuFXPiece> zuFXPiece::create() { return zuGrab<zuFXPiece>(new zuFXPiece()); }

bool zuFXPiece::isNoEffect() { return gNoEffect.load(std::memory_order_relaxed); }
// The flag is read once per loadFromFile() call: switching it affects later loads only, and pieces
// already loaded keep their instance. Relaxed order is enough because no other data is published
// through it.
void zuFXPiece::setNoEffect(bool on) { gNoEffect.store(on, std::memory_order_relaxed); }

zuGrab<zuNode> zuFXPiece::loadFromFile(const char* path, int32_t startTrigger, int32_t endTrigger) {
  if (!path || !zuPath::isFile(path)) {
    zuLogWarn("エフェクトファイル<%s>がありません", path ? path : "");
    return nullptr;
  }
  zuGrab<zuNode> node = zuNode::create();
  node->setName(zuInternedString("effect"));
  zuGrab<zuFXPiece> piece = create();
  // In no-effect mode the node is still built and returned, with a piece whose instance_ stays
  // empty, so callers need no separate path.
  if (!isNoEffect()) {
    zuFXInstanceSPFX::CreateArgs args;
    args.filename = path;
    args.startTrigger = startTrigger;
    args.endTrigger = endTrigger;
    args.owner = piece.get();
    piece->instance_ = zuFXInstanceSPFX::create(args);
    // No kit to play it: nothing is made, and nothing is said (the kit's state is no fault).
    if (!piece->instance_) return nullptr;
  }
  piece->filename_ = zuInternedString(path);
  piece->setOwner(node.get());
  piece->uiEffect_ = isUiPath(path);
  zuTransformPiece::create()->setOwner(node.get());
  return node;
}

void zuFXPiece::destroy() {
  // Moving the instance into a local empties instance_ first, so a repeated call skips this block
  // and the destructor finds nothing left to assert on. The local keeps the instance alive until
  // it has been unregistered.
  if (zuGrab<zuFXInstanceSPFX> fx = std::move(instance_)) {
    if (fx->isPlaying()) fx->stop(false);
    // This piece and the host's list hold one count each.
    if (fx->referenceCount() > 2) zuLogWarn("<zuFXPiece::destroy()> エフェクトが他からも参照されていますが強制的に破棄します");
    zuFXInstanceSPFX::unregister(fx.get());
  }
  bindActors_[kSender].reset();
  bindActors_[kReceiver].reset();
  attachTarget_.reset();
  zuPiece::destroy();
}

void zuFXPiece::play(bool start, bool destroyWhenFinished, float timeScale) {
  if (instance_) instance_->play(timeScale, start);
  // Recorded even without an instance: after play(true, true, 1.0f) in no-effect mode, the next
  // lateUpdate() sees nothing playing and kills the piece, just as if the effect had finished.
  destroyWhenFinished_ = destroyWhenFinished;
}

void zuFXPiece::stop(bool immediate) {
  if (instance_) instance_->stop(immediate);
}

bool zuFXPiece::isPlaying() const { return instance_ && instance_->isPlaying(); }
bool zuFXPiece::getVisibility() const { return instance_ && instance_->visibility(); }

void zuFXPiece::setVisibility(bool visible) {
  if (instance_) instance_->setVisibility(visible);
}

void zuFXPiece::frameSkip(int32_t frames) {
  if (instance_) instance_->setFrameSkip(frames);
}

void zuFXPiece::kickTrigger(int32_t trigger) {
  if (instance_) instance_->kickTrigger(trigger);
}

int32_t zuFXPiece::getDrawLayer() const { return instance_ ? instance_->drawLayer() : -1; }

void zuFXPiece::setDrawLayer(int32_t layer) {
  if (instance_) instance_->setDrawLayer(layer);
}

int32_t zuFXPiece::getMask() const { return instance_ ? instance_->mask() : 0; }

void zuFXPiece::setMask(int32_t mask) {
  if (instance_) instance_->setMask(mask);
}

float zuFXPiece::getTimeScale() const { return instance_ ? instance_->timeScale() : 1.0f; }

void zuFXPiece::setTimeScale(float scale) {
  if (instance_) instance_->setTimeScale(scale);
}

void zuFXPiece::setModulateColor(const float color[4]) {
  // Only the first three components are passed on; color[3] is ignored.
  if (instance_ && color) instance_->setModulateColor(color[0], color[1], color[2]);
}

bool zuFXPiece::attach(zuNode* node, const char* jointName) {
  if (!node) return false;
  // The walk's stack grows with the skeleton, so any width or depth of joints is searched.
  zu::sg::zuTraverser walk(node);
  while (zuNode* n = walk.next()) {
    zuJointPiece* joint = n->getPiece<zuJointPiece>();
    if (joint && jointNameMatches(n, jointName)) {
      // The first matching joint in walk order wins. When nothing matches, the previous target is
      // left in place, so a failed attach() does not detach.
      attachTarget_ = joint;
      return true;
    }
  }
  return false;
}

void zuFXPiece::detach() { attachTarget_.reset(); }

bool zuFXPiece::setBindActor(zuActorPiece* actor, int32_t target) {
  switch (target) {
    case kSender:
    case kReceiver:
      // kSender and kReceiver double as indices into bindActors_, which is why other values must
      // be turned away before this. A null actor clears the slot and brings back the fallback in
      // bindActor().
      bindActors_[target] = actor;
      return true;
    case kBothTargets:
      bindActors_[kSender] = actor;
      bindActors_[kReceiver] = actor;
      return true;
    default:
      zuLogWarn("<zuFXPiece::setBindActor()> バインド先(%d)は0、1、-1のいずれかを指定してください", target);
      return false;
  }
}

zuActorPiece* zuFXPiece::bindActor(int32_t target) const {
  if (target != kSender && target != kReceiver) return nullptr;
  zuActorPiece* bound = bindActors_[target].get();
  // A bound actor that no longer sits on a node is passed over, and the nearest actor above the
  // effect's node answers instead.
  if (bound && bound->owner()) return bound;
  return actorAbove(owner());
}

zuMatrix zuFXPiece::worldMatrix() const {
  const zuTransformPiece* t = fxFirstTransform(owner());
  return t ? t->worldMatrix() : zuMatrix::identity();
}

void zuFXPiece::setWorldMatrix(const zuMatrix& world) {
  if (zuTransformPiece* t = fxFirstTransform(owner())) t->setWorldMatrix(world);
}

// The attached joint takes precedence over the node's own transform, so setWorldMatrix() has no
// effect on the placement until detach().
zuMatrix zuFXPiece::placement() const { return attachTarget_ ? attachTarget_->worldMatrix() : worldMatrix(); }

bool zuFXPiece::shownInScene() const {
  const zuNode* node = owner();
  return node && node->activeInHierarchy() && node->visibleInHierarchy();
}

void zuFXPiece::kill() {
  // Destroying the node may release the last count on this piece, so one is held until the call
  // returns.
  zuGrab<zuFXPiece> keep(this);
  if (zuNode* node = owner()) {
    node->destroy();
  } else {
    destroy();
  }
}

void zuFXPiece::lateUpdate() {
  // A kill may drop the node's count, the last one a direct caller relies on.
  zuGrab<zuFXPiece> keep(this);
  if (instance_ && instance_->isPlaying()) {
    instance_->setWorldMatrix(placement().m);
  } else if (destroyWhenFinished_) {
    kill();
  }
  if (!owner()) return;
  const bool shown = shownInScene();
  // The node decides visibility at each update: if setVisibility(false) is called while the node
  // is shown, this line turns the instance visible again. To hide an effect lastingly, hide its
  // node.
  if (instance_ && shown != instance_->visibility()) instance_->setVisibility(shown);
}

zuFXPiece* zuActorPiece::findEffect(const zuKey& key) const {
  if (!owner()) return nullptr;
  // Effects are matched by name hash alone and the first hit is returned. The constructor names
  // each piece "effect", so that key finds whichever comes first unless the pieces are renamed.
  zu::sg::zuTraverser walk(owner());
  while (zuFXPiece* fx = walk.nextPiece<zuFXPiece>())
    if (fx->name().hash() == key.hash) return fx;
  return nullptr;
}

void zuFXPiece::preload(const char* path) { zuFXInstanceSPFX::preload(path); }
void zuFXPiece::clearAllCache() { zuFXInstanceSPFX::clearAllCache(); }

namespace {

// One answer per thread and kind: it stays valid until the next query of the same kind there.
const float* elementMatrixInto(float (&buffer)[16], const zuActorPiece* actor, const char* elementName) {
  if (!actor) return nullptr;
  const zuMatrix m = actor->getElementIDMatrix(elementName);
  std::copy(m.m, m.m + 16, buffer);
  return buffer;
}

}  // namespace

const float* zuFXPiece::senderMatrix(const char* elementName) {
  // Sender and receiver have separate buffers, so both results can be read side by side. Asking
  // for a second sender element overwrites the first, so copy it if both are needed.
  thread_local float buffer[16];
  return elementMatrixInto(buffer, bindActor(kSender), elementName);
}

const float* zuFXPiece::receiverMatrix(const char* elementName) {
  thread_local float buffer[16];
  return elementMatrixInto(buffer, bindActor(kReceiver), elementName);
}

}  // namespace zu::amf
