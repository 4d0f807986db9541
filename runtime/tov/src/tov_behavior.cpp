// The behaviour bridge: host behaviours as pieces of the scene.
#include "tov_instance.h"
#include "tov_userbehavior.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packwriter.h"

namespace tov {

namespace {

zuUserBehavior* pieceOf(Behavior* b) { return static_cast<zuUserBehavior*>(reinterpret_cast<zu::sg::zuMatter*>(b)); }
tovInstanceData* dataOf(Instance* instance) { return instance ? instance->handle() : nullptr; }

// The engine value that a host value stands for: the root of its block (a pack file's root item, else
// the block's first item); an end marker is no value.
zuPackVar engineValue(const PackVar& v) {
  if (!v.memory()) return zuPackVar();
  zuPackVar root = zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(v.memory()));
  return root.type() == zuPackTypes::END ? zuPackVar() : root;
}

// A host value over the same bytes as the engine value (sharing its block, or showing its bytes).
PackVar hostValue(const zuPackVar& v) {
  if (!v.cursor()) return PackVar();
  if (zuMemoryBuffer* buffer = v.buffer()) {
    buffer->grab();
    return PackVar(reinterpret_cast<Memory*>(buffer), v.cursor());
  }
  Memory* block = nullptr;
  if (tovMemoryReference(v.cursor(), uint32_t(v.end() - v.cursor()), &block) != tovSUCCESS) return PackVar();
  return PackVar(block, v.cursor());
}

}  // namespace

zuUserBehavior::zuUserBehavior(Instance* instance, IUserBehavior* user) : instance_(instance), user_(user) {
  if (user_) user_->grab();
}

zuUserBehavior::~zuUserBehavior() {
  zuASSERT(!user_ && "<zuUserBehavior> onDestroyを呼ぶ前にdeleteが実行されています");
}

zuPackVar zuUserBehavior::getPropertyFallback(const zuKey& key) {
  if (!user_) return zuPackVar();
  return engineValue(user_->getPropertyValue(Key(key.text, key.hash)));
}

bool zuUserBehavior::setPropertyFallback(const zuKey& key, const zuPackVar& value) {
  if (!user_) return false;
  return user_->setPropertyValue(Key(key.text, key.hash), hostValue(value));
}

void zuUserBehavior::dump(zuPackWriter& writer, int depth) {
  zuBehavior::dump(writer, depth);
  writer.writeKey(zuKey("userbehavior"));
  zuPackVar value = user_ ? engineValue(user_->dumpValue()) : zuPackVar();
  if (value.cursor()) {
    writer.writePackVar(value);
  } else {
    writer.writeNull();
  }
}

void zuUserBehavior::destroy() {
  zuGrab<zuUserBehavior> keep;
  if (referenceCount() > 0) keep = this;
  zuBehavior::destroy();
  IUserBehavior* user = user_;
  user_ = nullptr;
  if (user) user->release();
}

Behavior* Behavior::createBehavior(Instance* instance, IUserBehavior* user, Node* owner, const char* name) {
  if (!zuASSERT(owner)) return nullptr;
  tovFrameLockGuard guard(dataOf(instance));
  zuGrab<zuUserBehavior> piece(new zuUserBehavior(instance, user));
  piece->setName(zuInternedString(name && name[0] ? name : "userbehavior"));
  piece->setOwner(reinterpret_cast<zu::sg::zuNode*>(owner), false);
  return reinterpret_cast<Behavior*>(static_cast<zu::sg::zuMatter*>(piece.get()));
}

namespace {

zu::amf::zuBehavior::VoidHook voidHook(Behavior::Hook* hook) { return zu::amf::zuBehavior::VoidHook(hook); }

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
  zuGrab<Hook> held(hook);
  piece->setOnUpdate(zu::amf::zuBehavior::UpdateHook([held](int32_t) { held->invoke(); }));
}

uint16_t Behavior::executionOrder() { return pieceOf(this)->executionOrder(); }
void Behavior::setExecutionOrder(uint16_t order) { pieceOf(this)->setExecutionOrder(order); }
Instance* Behavior::itov() { return pieceOf(this)->instance(); }
IUserBehavior* Behavior::_getUserBehavior() { return pieceOf(this)->userBehavior(); }

}  // namespace tov
