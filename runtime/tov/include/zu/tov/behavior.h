#pragma once

// Host code inside the frame: a host object implementing `tov::IUserBehavior` is wrapped in a scene
// piece (`tov::Behavior`) whose six hooks the frame's behaviour passes call, highest execution order
// first. `tov::UserBehavior<T>` is the usual way to build one.

#include <cstdint>
#include <utility>

#include "zu/foundation/assert.h"
#include "zu/foundation/callback.h"
#include "zu/foundation/reference.h"
#include "zu/tov/matter.h"
#include "zu/tov/tov.h"

namespace tov {

class IUserBehavior : public zuIReference<IUserBehavior> {
public:
  virtual const void* typeInfo() = 0;
  // Properties of the behaviour piece that its own table does not serve.
  virtual PackVar getPropertyValue(const Key& key) = 0;
  virtual bool setPropertyValue(const Key& key, const PackVar& value) = 0;
  virtual PackVar dumpValue() = 0;
  virtual void onStart() = 0;
  virtual void onUpdate() = 0;
  virtual void onLateUpdate() = 0;
  virtual void onPostRender() = 0;
  virtual void onPostDraw() = 0;
  virtual void onDestroy() = 0;
};

class Behavior : public Piece {
public:
  using Hook = zuICallback<void()>;

  // A behaviour piece wrapping the user behaviour (one reference held; null allowed), attached at the
  // head of the owner's pieces and held by it. Named "userbehavior" unless a name is given.
  ZU_API static Behavior* createBehavior(Instance* instance, IUserBehavior* user, Node* owner, const char* name);

  // Store (grab) a hook, releasing the one held; null empties it.
  ZU_API void _connectTo_onStart(Hook* hook);
  ZU_API void _connectTo_onUpdate(Hook* hook);
  ZU_API void _connectTo_onLateUpdate(Hook* hook);
  ZU_API void _connectTo_onPostRender(Hook* hook);
  ZU_API void _connectTo_onPostDraw(Hook* hook);
  ZU_API void _connectTo_onDestroy(Hook* hook);

  // One hook seen on its own: `behavior->onUpdate().connect([this] { ... })`. Connecting replaces the
  // hook's callback; disconnect empties it.
  template <void (Behavior::*Connect)(Hook*)>
  class Signal {
  public:
    Signal() = delete;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    template <class F>
    void connect(F&& callable) {
      zuCallback<void()> hook(std::forward<F>(callable));
      (owner()->*Connect)(hook.get());
    }
    void disconnect() { (owner()->*Connect)(nullptr); }

  private:
    Behavior* owner() { return reinterpret_cast<Behavior*>(this); }
  };
  using Signal_onStart = Signal<&Behavior::_connectTo_onStart>;
  using Signal_onUpdate = Signal<&Behavior::_connectTo_onUpdate>;
  using Signal_onLateUpdate = Signal<&Behavior::_connectTo_onLateUpdate>;
  using Signal_onPostRender = Signal<&Behavior::_connectTo_onPostRender>;
  using Signal_onPostDraw = Signal<&Behavior::_connectTo_onPostDraw>;
  using Signal_onDestroy = Signal<&Behavior::_connectTo_onDestroy>;

  ZU_API Signal_onStart& onStart();
  ZU_API Signal_onUpdate& onUpdate();
  ZU_API Signal_onLateUpdate& onLateUpdate();
  ZU_API Signal_onPostRender& onPostRender();
  ZU_API Signal_onPostDraw& onPostDraw();
  ZU_API Signal_onDestroy& onDestroy();

  ZU_API uint16_t executionOrder();
  ZU_API void setExecutionOrder(uint16_t order);
  ZU_API Instance* itov();
  ZU_API IUserBehavior* _getUserBehavior();
};

// Base of a host behaviour class T (`class Game : public tov::UserBehavior<Game>`). create() makes
// the behaviour on a node of its own and attaches that node under the scene root only once every
// hook is connected, so no frame can start it without onStart; destroy() takes it out again.
template <class T>
class UserBehavior : public zuGrabbable<T, IUserBehavior> {
public:
  ~UserBehavior() override { releaseHeld_(); }

  void create(Instance* instance) {
    if (behavior_) {
      zuRaiseAssert("<tov::UserBehavior::create()> 多重生成厳禁", __FILE__, __LINE__);
      return;
    }
    node_ = Node::createEmptyNode(nullptr, nullptr);   // held here until the scene root takes it
    if (!node_) return;
    node_->setName("userbehavior");
    nodeCreated_ = true;
    behavior_ = Behavior::createBehavior(instance, this, node_, nullptr);
    if (!behavior_) return;
    behavior_->grab();
    connect_(&Behavior::_connectTo_onStart, &IUserBehavior::onStart);
    connect_(&Behavior::_connectTo_onUpdate, &IUserBehavior::onUpdate);
    connect_(&Behavior::_connectTo_onLateUpdate, &IUserBehavior::onLateUpdate);
    connect_(&Behavior::_connectTo_onPostRender, &IUserBehavior::onPostRender);
    connect_(&Behavior::_connectTo_onPostDraw, &IUserBehavior::onPostDraw);
    connect_(&Behavior::_connectTo_onDestroy, &IUserBehavior::onDestroy);
    if (instance) instance->addNodeToSceneRoot(node_);
  }

  // Takes the behaviour (and the node create() made) out of the scene; onDestroy runs.
  void destroy() {
    if (!behavior_) return;
    if (nodeCreated_) {
      node_->destroy();
    } else {
      behavior_->destroy();
    }
    releaseHeld_();
  }

  Behavior* behavior() const { return behavior_; }

  const void* typeInfo() override { return nullptr; }
  PackVar getPropertyValue(const Key&) override { return PackVar(); }
  bool setPropertyValue(const Key&, const PackVar&) override { return false; }
  PackVar dumpValue() override { return PackVar(); }
  void onStart() override { behavior_->_connectTo_onStart(nullptr); }
  void onUpdate() override {}
  void onLateUpdate() override {}
  void onPostRender() override { behavior_->_connectTo_onPostRender(nullptr); }
  void onPostDraw() override {}
  void onDestroy() override { behavior_->_connectTo_onDestroy(nullptr); }

private:
  void connect_(void (Behavior::*connect)(Behavior::Hook*), void (IUserBehavior::*slot)()) {
    IUserBehavior* self = this;
    zuCallback<void()> hook([self, slot] { (self->*slot)(); });
    (behavior_->*connect)(hook.get());
  }
  void releaseHeld_() {
    Behavior* b = behavior_;
    Node* n = node_;
    behavior_ = nullptr;
    node_ = nullptr;
    if (b) b->release();
    if (n && nodeCreated_) n->release();
    nodeCreated_ = false;
  }

  Behavior* behavior_ = nullptr;
  Node* node_ = nullptr;
  bool nodeCreated_ = false;
};

}  // namespace tov
