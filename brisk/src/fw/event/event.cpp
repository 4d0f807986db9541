#include "brisk/fw/event/event.h"

#include <algorithm>

namespace brisk::fw::event {
namespace {

std::unique_ptr<EventManager>& managerSlot() {
  static std::unique_ptr<EventManager> manager;
  return manager;
}

template <typename T>
void removeFirst(std::vector<std::shared_ptr<T>>& list, const T* target) {
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == target; });
  if (found != list.end()) list.erase(found);
}

}  // namespace

void EventListener::handleEvent(EventPtr& event) {
  if (isDisabled() || !event || !event->isLive() || event->stopped) return;
  callback_(event);
}

std::shared_ptr<AbstractEventListener> EventDispatcher::addListener(EventCallback callback) {
  auto listener = std::make_shared<EventListener>(std::move(callback));
  addListener(listener);
  return listener;
}

void EventDispatcher::addListener(std::shared_ptr<AbstractEventListener> listener) {
  if (!listener) return;
  listeners_.push_back(std::move(listener));
  ++changes_;
}

void EventDispatcher::removeListener(const std::shared_ptr<AbstractEventListener>& listener) {
  const size_t before = listeners_.size();
  removeFirst(listeners_, listener.get());
  if (listeners_.size() != before) ++changes_;
}

bool EventDispatcher::contains(const AbstractEventListener* listener) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const auto& entry) { return entry.get() == listener; });
}

void EventDispatcher::handleEvent(EventPtr& event) {
  std::stable_sort(listeners_.begin(), listeners_.end(),
                   [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
  // A listener may add or remove listeners of this dispatcher (or drop the last reference to
  // another): walk a copy, which also keeps every listener alive until the walk is done.
  const std::vector<std::shared_ptr<AbstractEventListener>> walk = listeners_;
  const uint64_t changesAtStart = changes_;
  for (const auto& listener : walk) {
    if (isDisabled() || !event || !event->isLive() || event->stopped) return;
    if (changes_ != changesAtStart && !contains(listener.get())) continue;
    listener->handleEvent(event);
  }
}

EventManager& EventManager::create() {
  auto& slot = managerSlot();
  slot.reset();
  slot = std::make_unique<EventManager>();
  return *slot;
}

void EventManager::destroy() { managerSlot().reset(); }

EventManager* EventManager::instance() { return managerSlot().get(); }

EventManager::EventManager() : root_(std::make_shared<EventDispatcher>()) {}

std::shared_ptr<UpdateCallback> EventManager::addPreUpdateCallback(UpdateCallback callback) {
  auto entry = std::make_shared<UpdateCallback>(std::move(callback));
  preUpdate_.push_back(entry);
  return entry;
}

std::shared_ptr<UpdateCallback> EventManager::addPostUpdateCallback(UpdateCallback callback) {
  auto entry = std::make_shared<UpdateCallback>(std::move(callback));
  postUpdate_.push_back(entry);
  return entry;
}

void EventManager::removePreUpdateCallback(std::shared_ptr<UpdateCallback>& callback) {
  removeFirst(preUpdate_, callback.get());
  callback.reset();
}

void EventManager::removePostUpdateCallback(std::shared_ptr<UpdateCallback>& callback) {
  removeFirst(postUpdate_, callback.get());
  callback.reset();
}

void EventManager::post(EventPtr event) {
  if (!event) return;
  std::lock_guard<std::mutex> lock(pendingMutex_);
  pending_.push(std::move(event));
}

void EventManager::runCallbacks(const std::vector<std::shared_ptr<UpdateCallback>>& callbacks, float seconds) {
  // A copy: a callback may remove itself or others.
  const auto walk = callbacks;
  for (const auto& callback : walk) {
    if (*callback) (*callback)(seconds);
  }
}

void EventManager::update(float seconds) {
  runCallbacks(preUpdate_, seconds);
  // Only the events queued when the step begins: what listeners post meanwhile waits for the next
  // frame, so a listener that posts on every event cannot hold the frame.
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    while (!pending_.empty()) {
      ready_.push(pending_.top());
      pending_.pop();
    }
  }
  while (!ready_.empty()) {
    EventPtr event = ready_.top();
    root_->handleEvent(event);
    if (event && event->isLive() && event->hold) break;
    ready_.pop();
  }
  runCallbacks(postUpdate_, seconds);
}

}  // namespace brisk::fw::event
