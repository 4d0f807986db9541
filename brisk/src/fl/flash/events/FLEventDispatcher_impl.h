#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/events/FLEvent_impl.h"
#include "brisk/src/fl/flash/events/FLFunction.h"

namespace brisk::fl::flash::events {

// What callers reach an event target through.
class FLIEventDispatcher_decl {
public:
  virtual ~FLIEventDispatcher_decl() = default;
  // `weak` is cleared for a bound listener, which is always held strongly.
  virtual void addListener(const FLString& type, fl_shared_ptr<FLFunction> listener, bool useCapture,
                           int32_t priority, bool& weak) = 0;
  virtual bool dispatch(fl_shared_ptr<FLEvent_impl> event) = 0;
  virtual bool hasListener(const FLString& type) = 0;
  virtual void removeListener(const FLString& type, fl_shared_ptr<FLFunction> listener) = 0;
  virtual bool hasListenerInChain(const FLString& type) = 0;
};

// One registration.
struct FLListenerEntry {
  fl_weak_ptr<FLFunction> listener;
  fl_shared_ptr<FLFunction> strongRef;  // empty for a weak registration
  int32_t priority = 0;
  bool useCapture = false;
  bool removed = false;  // skipped, and erased once no delivery on this object is running
};

// The listener registry and delivery engine of every FL object that receives events. A bubbling
// event dispatched on a display object travels the parent chain in capture, target and bubble
// phases. Runs on the FL update thread only.
class FLEventDispatcher_impl : public FLBaseForShared_impl, public FLIEventDispatcher_decl {
public:
  FLEventDispatcher_impl() = default;
  ~FLEventDispatcher_impl() override = default;

  void addListener(const FLString& type, fl_shared_ptr<FLFunction> listener, bool useCapture, int32_t priority,
                   bool& weak) override;
  // True when no listener ran (nobody listens) or a listener was reached and the default was not
  // prevented.
  bool dispatch(fl_shared_ptr<FLEvent_impl> event) override;
  // This object has a table for the type (a listener for it was added at some time).
  bool hasListener(const FLString& type) override;
  // Outside a delivery on this object every match goes; during one the first match is marked.
  void removeListener(const FLString& type, fl_shared_ptr<FLFunction> listener) override;
  bool hasListenerInChain(const FLString& type) override;
  bool hasAnyListener() const { return !listeners_.empty(); }

private:
  using ListenerList = std::list<FLListenerEntry>;

  bool invokeListeners(const fl_shared_ptr<FLEvent_impl>& event);
  bool dispatchAlongChain(const fl_shared_ptr<FLEvent_impl>& event);
  void purgeRemovedListeners();

  std::map<std::string, ListenerList, std::less<>> listeners_;
  // Deliveries on this object now running (a listener may dispatch to it again); marked entries are
  // erased when the outermost one ends, also when a listener throws.
  int32_t dispatching_ = 0;
  int32_t marked_ = 0;
};

}  // namespace brisk::fl::flash::events
