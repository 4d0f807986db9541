// The behaviour bridge: host behaviours as pieces of the scene.
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_userbehavior.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packwriter.h"

namespace tov {

namespace {

// The host pointer is the address of the piece's zuMatter base, so the cast goes through that
// base, as createBehavior does on the way out.
zuUserBehavior* pieceOf(Behavior* b) { return static_cast<zuUserBehavior*>(reinterpret_cast<zu::sg::zuMatter*>(b)); }
tovInstanceData* dataOf(Instance* instance) { return instance ? instance->handle() : nullptr; }

}  // namespace

// Takes a reference of its own on the host object, which destroy() gives back. A null user is
// allowed, and the methods below test for it.
zuUserBehavior::zuUserBehavior(Instance* instance, IUserBehavior* user) : instance_(instance), user_(user) {
  if (user_) user_->grab();
}

zuUserBehavior::~zuUserBehavior() {
  // Only destroy() clears user_, so it must have run before the last reference to the piece goes.
  zuASSERT(!user_ && "<zuUserBehavior> onDestroyを呼ぶ前にdeleteが実行されています");
}

// With no host object, as after destroy(), reads give an empty value and writes below report
// false.
zuPackVar zuUserBehavior::getPropertyFallback(const zuKey& key) {
  if (!user_) return zuPackVar();
  return tovEngineValue(user_->getPropertyValue(Key(key.text, key.hash)));
}

bool zuUserBehavior::setPropertyFallback(const zuKey& key, const zuPackVar& value) {
  if (!user_) return false;
  return user_->setPropertyValue(Key(key.text, key.hash), tovHostValue(value));
}

void zuUserBehavior::dump(zuPackWriter& writer, int depth) {
  zuBehavior::dump(writer, depth);
  writer.writeKey(zuKey("userbehavior"));
  zuPackVar value = user_ ? tovEngineValue(user_->dumpValue()) : zuPackVar();
  // The key is already written, so a value has to follow in either case; a result without a cursor
  // is written as null.
  if (value.cursor()) {
    writer.writePackVar(value);
  } else {
    writer.writeNull();
  }
}

void zuUserBehavior::destroy() {
  // The base destroy() may drop the last outside reference, and user_ is still needed after it, so
  // the piece holds itself. At a count of zero no grab is taken, because releasing it would bring
  // the count back to zero and delete the piece from inside its own destroy().
  zuGrab<zuUserBehavior> keep;
  if (referenceCount() > 0) keep = this;
  zuBehavior::destroy();
  IUserBehavior* user = user_;
  // Cleared before the release, so a call that comes back in during release() finds no user, and a
  // second destroy() does not release twice.
  user_ = nullptr;
  if (user) user->release();
}

Behavior* Behavior::createBehavior(Instance* instance, IUserBehavior* user, Node* owner, const char* name) {
  if (!zuASSERT(owner)) return nullptr;
  tovFrameLockGuard guard(dataOf(instance));
  zuGrab<zuUserBehavior> piece(new zuUserBehavior(instance, user));
  // A null or empty name falls back to "userbehavior".
  piece->setName(zuInternedString(name && name[0] ? name : "userbehavior"));
  // The owner must keep the piece alive from here, as the local grab ends with this method and the
  // caller gets a plain pointer.
  piece->setOwner(reinterpret_cast<zu::sg::zuNode*>(owner), false);
  return reinterpret_cast<Behavior*>(static_cast<zu::sg::zuMatter*>(piece.get()));
}

namespace {

zu::amf::zuBehavior::VoidHook voidHook(Behavior::Hook* hook) { return zu::amf::zuBehavior::VoidHook(hook); }

// The setter is a template argument, so the five hooks without an argument share one body, and
// each is connected under the frame lock.
template <void (zu::amf::zuBehavior::*Set)(const zu::amf::zuBehavior::VoidHook&)>
void connect(Behavior* self, Behavior::Hook* hook) {
  zuUserBehavior* piece = pieceOf(self);
  tovFrameLockGuard guard(dataOf(piece->instance()));
  (piece->*Set)(voidHook(hook));
}

}  // namespace

void Behavior::_connectTo_onStart(Hook* hook) { connect<&zu::amf::zuBehavior::setOnStart>(this, hook); }
void Behavior::_connectTo_onLateUpdate(Hook* hook) { connect<&zu::amf::zuBehavior::setOnLateUpdate>(this, hook); }
void Behavior::_connectTo_onPostRender(Hook* hook) { connect<&zu::amf::zuBehavior::setOnPostRender>(this, hook); }
void Behavior::_connectTo_onPostDraw(Hook* hook) { connect<&zu::amf::zuBehavior::setOnPostDraw>(this, hook); }
void Behavior::_connectTo_onDestroy(Hook* hook) { connect<&zu::amf::zuBehavior::setOnDestroy>(this, hook); }

// The frame passes the delta; the host's hook takes no argument.
void Behavior::_connectTo_onUpdate(Hook* hook) {
  zuUserBehavior* piece = pieceOf(this);
  tovFrameLockGuard guard(dataOf(piece->instance()));
  if (!hook) {
    piece->setOnUpdate({});
    return;
  }
  // The lambda captures this grab by value, so the hook lives as long as the piece keeps the
  // function. Connecting null drops it.
  zuGrab<Hook> held(hook);
  piece->setOnUpdate(zu::amf::zuBehavior::UpdateHook([held](int32_t) { held->invoke(); }));
}

// The behaviour itself, seen as one of its hooks.
Behavior::Signal_onStart& Behavior::onStart() { return *reinterpret_cast<Signal_onStart*>(this); }
Behavior::Signal_onUpdate& Behavior::onUpdate() { return *reinterpret_cast<Signal_onUpdate*>(this); }
Behavior::Signal_onLateUpdate& Behavior::onLateUpdate() { return *reinterpret_cast<Signal_onLateUpdate*>(this); }
Behavior::Signal_onPostRender& Behavior::onPostRender() { return *reinterpret_cast<Signal_onPostRender*>(this); }
Behavior::Signal_onPostDraw& Behavior::onPostDraw() { return *reinterpret_cast<Signal_onPostDraw*>(this); }
Behavior::Signal_onDestroy& Behavior::onDestroy() { return *reinterpret_cast<Signal_onDestroy*>(this); }

uint16_t Behavior::executionOrder() { return pieceOf(this)->executionOrder(); }
void Behavior::setExecutionOrder(uint16_t order) { pieceOf(this)->setExecutionOrder(order); }
Instance* Behavior::itov() { return pieceOf(this)->instance(); }
IUserBehavior* Behavior::_getUserBehavior() { return pieceOf(this)->userBehavior(); }

}  // namespace tov
