// The platform functions' registration into the main frame's callback lists.
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/platform/tov/platformapi.h"

namespace brisk::fw {
namespace {

using frame::CallbackList;

// The list is a template argument, so each wrapper below fixes its list at compile time. Without a
// main frame the answer is 0 and the callback is dropped, not kept for later, so registration has
// to wait until the frame exists.
template <CallbackList L, class Fn>
int64_t add(int32_t order, bool runInPause, Fn fn) {
  const auto frame = frame::MainFrame::getInstance();
  return frame ? frame->input().callbacks().add<L>(order, runInPause, std::move(fn)) : 0;
}

// Does nothing once the main frame is gone, so a late removal during shutdown needs no check by
// the caller.
template <CallbackList L>
void remove(int64_t id) {
  if (const auto frame = frame::MainFrame::getInstance()) frame->input().callbacks().remove<L>(id);
}

}  // namespace

// The pattern for the pairs below: the returned id belongs with the remove function of the same
// event, as that one searches the same list. Order and runInPause are passed on unchanged.
int64_t registerTouchesBeganCallback(int32_t order, bool runInPause, frame::TouchesCallback fn) {
  return add<CallbackList::kTouchesBegan>(order, runInPause, std::move(fn));
}
void removeTouchesBeganCallback(int64_t id) { remove<CallbackList::kTouchesBegan>(id); }

int64_t registerTouchesEndedCallback(int32_t order, bool runInPause, frame::TouchesCallback fn) {
  return add<CallbackList::kTouchesEnded>(order, runInPause, std::move(fn));
}
void removeTouchesEndedCallback(int64_t id) { remove<CallbackList::kTouchesEnded>(id); }

// Cancelled touches have a list of their own, so a callback registered for ended touches is not
// registered for these.
int64_t registerTouchesCancelledCallback(int32_t order, bool runInPause, frame::TouchesCallback fn) {
  return add<CallbackList::kTouchesCancelled>(order, runInPause, std::move(fn));
}
void removeTouchesCancelledCallback(int64_t id) { remove<CallbackList::kTouchesCancelled>(id); }

int64_t registerTouchesMovedCallback(int32_t order, bool runInPause, frame::TouchesCallback fn) {
  return add<CallbackList::kTouchesMoved>(order, runInPause, std::move(fn));
}
void removeTouchesMovedCallback(int64_t id) { remove<CallbackList::kTouchesMoved>(id); }

int64_t registerMouseMoveCallback(int32_t order, bool runInPause, frame::MouseMoveCallback fn) {
  return add<CallbackList::kMouseMove>(order, runInPause, std::move(fn));
}
void removeMouseMoveCallback(int64_t id) { remove<CallbackList::kMouseMove>(id); }

// The wheel has its own callback type and list, apart from mouse movement.
int64_t registerMouseWheelCallback(int32_t order, bool runInPause, frame::WheelCallback fn) {
  return add<CallbackList::kMouseWheel>(order, runInPause, std::move(fn));
}
void removeMouseWheelCallback(int64_t id) { remove<CallbackList::kMouseWheel>(id); }

// Enter and leave share a callback type but not a list, so code that follows the pointer in and
// out registers twice and keeps two ids.
int64_t registerMouseEnterCallback(int32_t order, bool runInPause, frame::PointerCallback fn) {
  return add<CallbackList::kMouseEnter>(order, runInPause, std::move(fn));
}
void removeMouseEnterCallback(int64_t id) { remove<CallbackList::kMouseEnter>(id); }

int64_t registerMouseLeaveCallback(int32_t order, bool runInPause, frame::PointerCallback fn) {
  return add<CallbackList::kMouseLeave>(order, runInPause, std::move(fn));
}
void removeMouseLeaveCallback(int64_t id) { remove<CallbackList::kMouseLeave>(id); }

// Key down and key up also share a type, so the compiler does not notice if one is registered in
// place of the other.
int64_t registerKeyDownCallback(int32_t order, bool runInPause, frame::KeyCallback fn) {
  return add<CallbackList::kKeyDown>(order, runInPause, std::move(fn));
}
void removeKeyDownCallback(int64_t id) { remove<CallbackList::kKeyDown>(id); }

int64_t registerKeyUpCallback(int32_t order, bool runInPause, frame::KeyCallback fn) {
  return add<CallbackList::kKeyUp>(order, runInPause, std::move(fn));
}
void removeKeyUpCallback(int64_t id) { remove<CallbackList::kKeyUp>(id); }

// Characters are registered apart from keys, with a type of their own.
int64_t registerCharCallback(int32_t order, bool runInPause, frame::CharCallback fn) {
  return add<CallbackList::kChar>(order, runInPause, std::move(fn));
}
void removeCharCallback(int64_t id) { remove<CallbackList::kChar>(id); }

// The caller gets no choice about pausing: runInPause is fixed to true here. The callbacks sit in
// the kNotify list, which the remove function below must name as well.
int64_t registerConfigReloadCallback(int32_t order, frame::NotifyCallback fn) {
  return add<CallbackList::kNotify>(order, true, std::move(fn));
}
void removeConfigReloadCallback(int64_t id) { remove<CallbackList::kNotify>(id); }

}  // namespace brisk::fw
