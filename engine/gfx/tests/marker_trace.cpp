/*
 * Keeps a log of marker opens and closes for each context, filled by the two listener callbacks.
 * They append under one mutex, and events() copies a log out under the same mutex; opened(),
 * paths() and balanced() then work on that copy without holding the lock. order_ gains a context
 * exactly when its log is created, and clear() empties both together so they stay in step.
 */
#include "engine/gfx/tests/marker_trace.h"

namespace gfx::testing {

MarkerTrace::MarkerTrace() { zuDebugMarkerScope::setListener(this); }

MarkerTrace::~MarkerTrace() { zuDebugMarkerScope::setListener(nullptr); }

void MarkerTrace::markerOpened(zuContext* context, const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, added] = events_.try_emplace(context);
  // The map sorts by pointer, so the order of first markers has to be kept separately.
  if (added) order_.push_back(context);
  it->second.push_back({true, name ? name : ""});
}

void MarkerTrace::markerClosed(zuContext* context, const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, added] = events_.try_emplace(context);
  if (added) order_.push_back(context);
  it->second.push_back({false, name ? name : ""});
}

std::vector<MarkerTrace::Event> MarkerTrace::events(zuContext* context) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = events_.find(context);
  return it == events_.end() ? std::vector<Event>{} : it->second;
}

std::vector<std::string> MarkerTrace::opened(zuContext* context) const {
  std::vector<std::string> names;
  for (const Event& event : events(context)) {
    if (event.opened) names.push_back(event.name);
  }
  return names;
}

std::vector<std::string> MarkerTrace::paths(zuContext* context) const {
  std::vector<std::string> result, stack;
  for (const Event& event : events(context)) {
    if (!event.opened) {
      // A close with nothing open is ignored, and names are not compared here; balanced() does
      // that.
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(event.name);
    std::string path;
    // Opening a, opening b, closing b and opening c gives "a", "a/b" and "a/c".
    for (const std::string& name : stack) path += (path.empty() ? "" : "/") + name;
    result.push_back(path);
  }
  return result;
}

bool MarkerTrace::balanced(zuContext* context) const {
  std::vector<std::string> stack;
  for (const Event& event : events(context)) {
    if (event.opened) {
      stack.push_back(event.name);
    } else {
      // Opening a, then b, then closing a fails here, since b is innermost. A context without
      // events counts as balanced.
      if (stack.empty() || stack.back() != event.name) return false;
      stack.pop_back();
    }
  }
  return stack.empty();
}

std::vector<zuContext*> MarkerTrace::contexts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_;
}

void MarkerTrace::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
  order_.clear();
}

}  // namespace gfx::testing
