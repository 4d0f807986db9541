#include "brisk/src/fl/flash/events/FLEventDispatcher_impl.h"

#include <vector>

#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"

namespace brisk::fl::flash::events {

void FLEventDispatcher_impl::addListener(const FLString& type, fl_shared_ptr<FLFunction> listener, bool useCapture,
                                         int32_t priority, bool& weak) {
  if (listener->isBound_) weak = false;
  ListenerList& list = listeners_[type.text];
  for (const FLListenerEntry& entry : list) {
    // A withdrawn entry does not count: a listener removed and added again during a delivery stays.
    if (entry.removed || entry.useCapture != useCapture) continue;
    fl_shared_ptr<FLFunction> existing = fl_lock(entry.listener);
    if (existing && existing.get() == listener.get()) return;
  }
  FLListenerEntry& entry = list.emplace_back();
  entry.listener = listener;
  if (!weak) entry.strongRef = listener;
  entry.priority = priority;
  entry.useCapture = useCapture;
  // Stable: equal priorities keep the order in which they were added.
  list.sort([](const FLListenerEntry& a, const FLListenerEntry& b) { return a.priority > b.priority; });
}

bool FLEventDispatcher_impl::dispatch(fl_shared_ptr<FLEvent_impl> event) {
  FLEvent_impl& e = *event;
  e.target.reset();
  e.currentTarget.reset();
  e.defaultPrevented = false;
  e.immediatePropagationStopped = false;
  e.propagationStopped = false;
  const bool listened = e.bubbles ? hasListenerInChain(e.type) : hasListener(e.type);
  if (!listened) return true;

  // The event holds its targets only while the dispatch runs, also when a listener throws.
  struct ClearTargets {
    FLEvent_impl& event;
    ~ClearTargets() {
      event.target.reset();
      event.currentTarget.reset();
    }
  } clearTargets{e};
  e.target = shared_from_this<FLEventDispatcher_impl>();
  if (e.bubbles) return dispatchAlongChain(event);
  e.eventPhase = 2;
  return invokeListeners(event);
}

bool FLEventDispatcher_impl::hasListener(const FLString& type) { return listeners_.find(type.text) != listeners_.end(); }

bool FLEventDispatcher_impl::hasListenerInChain(const FLString& type) {
  if (hasListener(type)) return true;
  fl_shared_ptr<display::FLDisplayObject_impl> self = shared_from_this<display::FLDisplayObject_impl>();
  if (!self) return false;
  for (auto ancestor = self->parent(); ancestor; ancestor = ancestor->parent())
    if (ancestor->hasListener(type)) return true;
  return false;
}

void FLEventDispatcher_impl::removeListener(const FLString& type, fl_shared_ptr<FLFunction> listener) {
  auto table = listeners_.find(type.text);
  if (table == listeners_.end() || !listener) return;
  ListenerList& list = table->second;
  for (auto it = list.begin(); it != list.end();) {
    fl_shared_ptr<FLFunction> existing = it->removed ? nullptr : fl_lock(it->listener);
    bool matches = false;
    if (existing) {
      matches = existing->identity_[0] != 0
                    ? existing->identity_[0] == listener->identity_[0] && existing->identity_[1] == listener->identity_[1]
                    : existing.get() == listener.get();
    }
    if (!matches) {
      ++it;
      continue;
    }
    if (dispatching_ > 0) {
      it->removed = true;
      ++marked_;
      return;
    }
    it = list.erase(it);
  }
}

bool FLEventDispatcher_impl::invokeListeners(const fl_shared_ptr<FLEvent_impl>& event) {
  FLEvent_impl& e = *event;
  auto table = listeners_.find(e.type.text);
  if (table == listeners_.end()) return false;

  struct Pass {
    FLEventDispatcher_impl& self;
    explicit Pass(FLEventDispatcher_impl& owner) : self(owner) { ++self.dispatching_; }
    ~Pass() {
      if (--self.dispatching_ == 0 && self.marked_ > 0) self.purgeRemovedListeners();
    }
  } pass(*this);

  e.currentTarget = shared_from_this<FLEventDispatcher_impl>();
  const bool capturePhase = e.eventPhase == 1;
  bool reached = false;
  // The list is walked in place: entries added behind the current one are reached in this pass.
  // Nothing is erased from it while a pass on this object runs.
  ListenerList& list = table->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    FLListenerEntry& entry = *it;
    if (entry.useCapture != capturePhase || entry.removed) continue;
    fl_shared_ptr<FLFunction> listener = fl_lock(entry.listener);
    if (!listener) {
      entry.removed = true;
      ++marked_;
      continue;
    }
    reached = true;
    if (listener->isBound_) {
      fl_shared_ptr<flcore::fl_object> owner = fl_lock(listener->boundOwner_);
      if (!owner) {
        entry.removed = true;
        ++marked_;
        continue;
      }
      listener->callable_(event);
    } else {
      listener->callable_(event);
    }
    if (e.immediatePropagationStopped) break;
  }
  return reached && !e.defaultPrevented;
}

bool FLEventDispatcher_impl::dispatchAlongChain(const fl_shared_ptr<FLEvent_impl>& event) {
  FLEvent_impl& e = *event;
  fl_shared_ptr<display::FLDisplayObject_impl> self = shared_from_this<display::FLDisplayObject_impl>();
  if (!self) {
    e.eventPhase = 2;
    return invokeListeners(event);
  }
  // Ancestors with a table for the type, nearest first; fixed for this dispatch.
  std::vector<fl_weak_ptr<FLEventDispatcher_impl>> path;
  path.reserve(16);
  for (auto ancestor = self->parent(); ancestor; ancestor = ancestor->parent())
    if (ancestor->hasListener(e.type)) path.emplace_back(fl_shared_ptr<FLEventDispatcher_impl>(ancestor));

  // Every object on the path is given the event once; `handled` accumulates.
  bool handled = false;
  auto deliver = [&](const fl_weak_ptr<FLEventDispatcher_impl>& weak) {
    fl_shared_ptr<FLEventDispatcher_impl> object = fl_lock(weak);
    if (object && object->invokeListeners(event)) handled = true;
  };
  e.eventPhase = 1;
  for (auto it = path.rbegin(); it != path.rend() && !e.propagationStopped; ++it) deliver(*it);
  if (!e.propagationStopped && hasListener(e.type)) {
    e.eventPhase = 2;
    if (invokeListeners(event)) handled = true;
  }
  if (!e.propagationStopped) {
    e.eventPhase = 3;
    for (auto it = path.begin(); it != path.end() && !e.propagationStopped; ++it) deliver(*it);
  }
  return handled && !e.defaultPrevented;
}

void FLEventDispatcher_impl::purgeRemovedListeners() {
  for (auto& [type, list] : listeners_) list.remove_if([](const FLListenerEntry& entry) { return entry.removed; });
  marked_ = 0;
}

}  // namespace brisk::fl::flash::events
