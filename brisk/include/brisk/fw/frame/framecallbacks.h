#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

namespace brisk::fw::frame {

// The main frame's callback lists. Game code registers into them through the platform functions;
// the numbers are the ones those functions use.
enum class CallbackList : int {
  kUpdate = 1,
  kResize = 2,
  kTouchesBegan = 3,
  kTouchesEnded = 4,
  kTouchesCancelled = 5,
  kTouchesMoved = 6,
  kMouseMove = 7,
  kMouseWheel = 8,
  kMouseEnter = 9,
  kMouseLeave = 10,
  kKeyDown = 11,
  kKeyUp = 12,
  kChar = 13,
  kNotify = 14,
};

using UpdateCallback = std::function<void(float frameTime)>;
using ResizeCallback = std::function<void(int width, int height)>;
using TouchesCallback = std::function<void(const int32_t* x, const int32_t* y, int32_t count, bool* handled)>;
using MouseMoveCallback = std::function<void(int32_t x, int32_t y, int32_t buttons, bool* handled)>;
using WheelCallback = std::function<void(float delta, bool* handled)>;
using PointerCallback = std::function<void(bool* handled)>;
using KeyCallback = std::function<void(int32_t key, int32_t modifiers, bool* handled)>;
using CharCallback = std::function<void(int32_t character, bool* handled)>;
using NotifyCallback = std::function<void()>;

// One list: entries ordered by their order key, entries of equal order in registration order.
// An entry may remove itself or others while the list is being walked; the removed entries are
// skipped at once and erased when the walk is over.
template <class Fn>
class CallbackMap {
public:
  using Function = Fn;

  void add(int32_t order, int64_t handle, bool runInPause, Fn fn) {
    // A multimap inserts after every entry of an equal key.
    entries_.emplace(order, Entry{handle, runInPause, false, std::move(fn)});
  }

  void remove(int64_t handle) {
    for (auto at = entries_.begin(); at != entries_.end();) {
      if (at->second.handle != handle) {
        ++at;
      } else if (walking_ > 0) {
        at->second.removed = true;
        sweep_ = true;
        ++at;
      } else {
        at = entries_.erase(at);
      }
    }
  }

  size_t size() const { return entries_.size(); }

  // Calls `visit(fn)` for the entries of order 0 or below (`above` false) or above 0 (`above`
  // true), ascending; while paused only those marked to run in pause. The walk stops when `visit`
  // returns true.
  template <class Visit>
  void walk(bool above, bool paused, Visit&& visit) {
    const auto split = entries_.upper_bound(0);
    auto at = above ? split : entries_.begin();
    const auto end = above ? entries_.end() : split;
    ++walking_;
    for (; at != end; ++at) {
      const Entry& entry = at->second;
      if (entry.removed || (paused && !entry.runInPause)) continue;
      if (visit(entry.fn)) break;
    }
    if (--walking_ == 0 && sweep_) {
      sweep_ = false;
      std::erase_if(entries_, [](const auto& item) { return item.second.removed; });
    }
  }

private:
  struct Entry {
    int64_t handle;
    bool runInPause;
    bool removed;
    Fn fn;
  };
  std::multimap<int32_t, Entry> entries_;
  int walking_ = 0;
  bool sweep_ = false;
};

// The fourteen lists with one handle counter shared by all of them. Render thread only.
class FrameCallbacks {
public:
  using Maps = std::tuple<CallbackMap<UpdateCallback>, CallbackMap<ResizeCallback>, CallbackMap<TouchesCallback>,
                          CallbackMap<TouchesCallback>, CallbackMap<TouchesCallback>, CallbackMap<TouchesCallback>,
                          CallbackMap<MouseMoveCallback>, CallbackMap<WheelCallback>, CallbackMap<PointerCallback>,
                          CallbackMap<PointerCallback>, CallbackMap<KeyCallback>, CallbackMap<KeyCallback>,
                          CallbackMap<CharCallback>, CallbackMap<NotifyCallback>>;
  template <CallbackList L>
  using Map = std::tuple_element_t<static_cast<size_t>(L) - 1, Maps>;
  template <CallbackList L>
  using Fn = typename Map<L>::Function;

  // Registers `fn` after every entry of equal order; the handle is the counter plus one, and after
  // the largest value it is 1: a handle is never 0 or negative. An empty `fn` is the caller's error (std::bad_function_call
  // when it would run).
  template <CallbackList L, class F>
  int64_t add(int32_t order, bool runInPause, F&& fn) {
    const int64_t handle = nextHandle();
    map<L>().add(order, handle, runInPause, std::forward<F>(fn));
    return handle;
  }

  // The last handle handed out (tests start the counter near its largest value).
  void setLastHandle(int64_t handle) { lastHandle_ = handle; }

  // Erases every entry of that list with the handle.
  template <CallbackList L>
  void remove(int64_t handle) {
    map<L>().remove(handle);
  }

  template <CallbackList L>
  Map<L>& map() {
    return std::get<static_cast<size_t>(L) - 1>(maps_);
  }

  // Update callbacks of one half (order 0 or below, or above 0) with the frame time.
  void runUpdate(bool above, bool paused, float frameTime);
  // Resize callbacks of one half; they run also while paused.
  void runResize(bool above, int width, int height);
  // Notify callbacks of one half; they run also while paused.
  void runNotify(bool above);

private:
  int64_t nextHandle() {
    lastHandle_ = lastHandle_ <= 0 || lastHandle_ == std::numeric_limits<int64_t>::max() ? 1 : lastHandle_ + 1;
    return lastHandle_;
  }

  Maps maps_;
  int64_t lastHandle_ = 0;
};

}  // namespace brisk::fw::frame
