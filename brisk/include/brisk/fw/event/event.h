#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

namespace brisk::fw::event {

// What travels through the dispatchers, always by shared pointer. The game derives its events from
// it; the module only reads these fields and never creates events.
struct Event {
  // Zero: the event is not live and reaches no listener.
  uintptr_t live = 0;
  // Smaller keys leave the manager's queues first.
  int32_t order = 0;
  // Set by a listener: no later listener receives the event.
  bool stopped = false;
  // Set on a live event: the manager's update stops at it and offers it again, first, next frame.
  bool hold = false;

  bool isLive() const { return live != 0; }
};

using EventPtr = std::shared_ptr<Event>;
using EventCallback = std::function<void(EventPtr&)>;

// Base of listeners and dispatchers, always owned by shared pointers.
class AbstractEventListener : public std::enable_shared_from_this<AbstractEventListener> {
public:
  virtual ~AbstractEventListener() = default;
  virtual void handleEvent(EventPtr& event) = 0;
  virtual bool isDisabled() const = 0;
  int32_t priority() const { return priority_; }

  void setPriority(int32_t priority) { priority_ = priority; }
  void setDisabled(bool disabled) { disabled_ = disabled; }

protected:
  bool disabled_ = false;
  int32_t priority_ = 0;  // higher priorities are served first
};

// A listener that hands each live, unstopped event to its callback.
class EventListener final : public AbstractEventListener {
public:
  explicit EventListener(EventCallback callback) : callback_(std::move(callback)) {}
  void handleEvent(EventPtr& event) override;
  // Also true when the callback is empty.
  bool isDisabled() const override { return disabled_ || !callback_; }

private:
  EventCallback callback_;
};

// A listener that passes events on to its own listeners (dispatchers nest), highest priority first,
// equal priorities in the order they were added.
class EventDispatcher final : public AbstractEventListener {
public:
  // The returned pointer is the handle to remove the listener with.
  std::shared_ptr<AbstractEventListener> addListener(EventCallback callback);
  // Adds a listener or dispatcher made elsewhere.
  void addListener(std::shared_ptr<AbstractEventListener> listener);
  // Removes the first entry for the same object, keeping the others' order; nothing when absent.
  void removeListener(const std::shared_ptr<AbstractEventListener>& listener);

  // Listeners added while an event is being dispatched see the next event; listeners removed then
  // receive nothing more, not even the current event.
  void handleEvent(EventPtr& event) override;
  // Also true when there are no listeners.
  bool isDisabled() const override { return disabled_ || listeners_.empty(); }

  size_t listenerCount() const { return listeners_.size(); }

private:
  bool contains(const AbstractEventListener* listener) const;

  std::vector<std::shared_ptr<AbstractEventListener>> listeners_;
  uint64_t changes_ = 0;  // counts additions and removals, so a dispatch notices them
};

using UpdateCallback = std::function<void(float)>;

// The game's hub: the root dispatcher, the per-frame callbacks and the two event queues. Everything
// but `post` belongs to the frame thread.
class EventManager {
public:
  // Replaces (and deletes) any earlier manager.
  static EventManager& create();
  static void destroy();
  // Null before `create` and after `destroy`.
  static EventManager* instance();

  EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  EventDispatcher& rootDispatcher() { return *root_; }
  const std::shared_ptr<EventDispatcher>& root() const { return root_; }

  std::shared_ptr<UpdateCallback> addPreUpdateCallback(UpdateCallback callback);
  std::shared_ptr<UpdateCallback> addPostUpdateCallback(UpdateCallback callback);
  // Remove the first entry for the same function and drop the caller's pointer.
  void removePreUpdateCallback(std::shared_ptr<UpdateCallback>& callback);
  void removePostUpdateCallback(std::shared_ptr<UpdateCallback>& callback);

  // Queues an event for the next dispatch; any thread.
  void post(EventPtr event);

  // Pre-update callbacks, then the events queued when the update began until a held one (events
  // posted meanwhile wait for the next update), then post-update callbacks.
  void update(float seconds);

private:
  struct LaterFirst {
    bool operator()(const EventPtr& a, const EventPtr& b) const { return a->order > b->order; }
  };
  using EventQueue = std::priority_queue<EventPtr, std::vector<EventPtr>, LaterFirst>;

  static void runCallbacks(const std::vector<std::shared_ptr<UpdateCallback>>& callbacks, float seconds);

  std::shared_ptr<EventDispatcher> root_;
  std::vector<std::shared_ptr<UpdateCallback>> preUpdate_;
  std::vector<std::shared_ptr<UpdateCallback>> postUpdate_;
  std::mutex pendingMutex_;
  EventQueue pending_;
  EventQueue ready_;
};

}  // namespace brisk::fw::event
