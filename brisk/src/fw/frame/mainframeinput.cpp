#include "brisk/fw/frame/mainframeinput.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/util/systemconfig.h"

namespace brisk::fw::frame {

using io::hid::HidEvent;

namespace {

constexpr const char* kInputSection = "brisk";
constexpr float kSpeedRates[5] = {1.0f, 2.0f, 4.0f, 0.5f, 0.1f};

HidEvent touchEvent(int32_t kind, const int32_t* x, const int32_t* y, int32_t count) {
  HidEvent event{};
  event.kind = kind;
  event.count = std::clamp(count, 0, 3);
  for (int i = 0; i < event.count; ++i) {
    event.x[i] = x[i];
    event.y[i] = y[i];
  }
  return event;
}

HidEvent plainEvent(int32_t kind) {
  HidEvent event{};
  event.kind = kind;
  return event;
}

bool isDebugKey(int32_t key) {
  switch (key) {
    case MainFrameInput::kKeyPrintScreen:
    case MainFrameInput::kKeyF13:
    case MainFrameInput::kKeyPageUp:
    case MainFrameInput::kKeyPageDown:
    case MainFrameInput::kKeyF6:
    case MainFrameInput::kKeyF7:
    case MainFrameInput::kKeyF8:
    case MainFrameInput::kKeyF9:
    case MainFrameInput::kKeyF10:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GUI ring

bool GuiInputRing::push(const GuiInputEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint16_t next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  slots_[tail_] = event;
  ++count_;
  tail_ = next;
  return true;
}

int GuiInputRing::take(GuiInputEvent (&batch)[kSlots]) {
  std::lock_guard<std::mutex> lock(mutex_);
  int taken = 0;
  while (head_ != tail_) {
    batch[taken++] = slots_[head_];
    --count_;
    head_ = (head_ + 1) % kSlots;
  }
  return taken;
}

int GuiInputRing::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

// ---------------------------------------------------------------------------------------------
// Callback lists

void FrameCallbacks::runUpdate(bool above, bool paused, float frameTime) {
  map<CallbackList::kUpdate>().walk(above, paused, [frameTime](const UpdateCallback& fn) {
    fn(frameTime);
    return false;
  });
}

void FrameCallbacks::runResize(bool above, int width, int height) {
  map<CallbackList::kResize>().walk(above, false, [width, height](const ResizeCallback& fn) {
    fn(width, height);
    return false;
  });
}

void FrameCallbacks::runNotify(bool above) {
  map<CallbackList::kNotify>().walk(above, false, [](const NotifyCallback& fn) {
    fn();
    return false;
  });
}

// ---------------------------------------------------------------------------------------------
// Set-up

MainFrameInput::MainFrameInput(IMainFrameInputHost& host, MainConfig& config, util::SystemConfig& file)
    : host_(host), config_(config), file_(file) {}

MainFrameInput::~MainFrameInput() { stop(); }

void MainFrameInput::start() {
  if (started()) return;
  if (hid_) hid_->addCallback(this);
  started_.store(true, std::memory_order_release);
}

void MainFrameInput::stop() {
  if (!started()) return;
  started_.store(false, std::memory_order_release);
  if (hid_) hid_->removeCallback(this);
}

bool MainFrameInput::accepted() const {
  return started() && (lockCount() <= 0 || passThrough() != 0);
}

// ---------------------------------------------------------------------------------------------
// Raw input (window thread)

void MainFrameInput::pointerPosition(int32_t& x, int32_t& y) const {
  const uint64_t packed = pointer_.load(std::memory_order_relaxed);
  x = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
  y = static_cast<int32_t>(static_cast<uint32_t>(packed));
}

// Each raw entry point judges the gate and queues under the queue's mutex, which lockInput also
// takes: a record is either queued before a lock (and applied before the lock clears the pad
// manager) or refused by it, never applied after the clearing.

void MainFrameInput::inputWheel(float delta) {
  std::lock_guard<std::mutex> lock(rawMutex_);
  if (!accepted()) return;
  if (hid_) hid_->pushWheel(delta);
  rawQueue_.push_back({RawRecord::kWheel, 0, 0, delta});
}

void MainFrameInput::inputMouseButton(int button, bool down) {
  std::lock_guard<std::mutex> lock(rawMutex_);
  if (!accepted()) return;
  if (hid_) {
    int32_t x, y;
    pointerPosition(x, y);
    if (button == 0) {
      if (down) hid_->pushLeftButtonDown(x, y);
      else hid_->pushLeftButtonUp(x, y);
    } else if (button == 1) {
      if (down) hid_->pushRightButtonDown(x, y);
      else hid_->pushRightButtonUp(x, y);
    }
  }
  rawQueue_.push_back({RawRecord::kButton, button, down ? 1 : 0, 0.0f});
}

void MainFrameInput::inputMousePosition(int x, int y) {
  std::lock_guard<std::mutex> lock(rawMutex_);
  int32_t lastX, lastY;
  pointerPosition(lastX, lastY);
  if (accepted() && (x != lastX || y != lastY)) {
    if (hid_) hid_->pushMouseMove(x, y);
    rawQueue_.push_back({RawRecord::kMove, x, y, 0.0f});
  }
  pointer_.store((uint64_t(uint32_t(x)) << 32) | uint32_t(y), std::memory_order_relaxed);
}

void MainFrameInput::inputKey(int action, int key, int modifiers) {
  std::lock_guard<std::mutex> lock(rawMutex_);
  // Debug keys are judged on the render thread, which owns debug_mode and everything they change.
  if (action == 1 && modifiers == 0 && isDebugKey(key) && started())
    rawQueue_.push_back({RawRecord::kDebugKey, key, 0, 0.0f});
  if (!accepted() || (action != 0 && action != 1)) return;
  if (hid_) {
    if (action == 1) hid_->pushKeyDown(key, modifiers);
    else hid_->pushKeyUp(key, modifiers);
  }
  rawQueue_.push_back({RawRecord::kKey, key, action, 0.0f});
}

void MainFrameInput::applyQueuedInput() {
  // A debug key's notification may lock input, which drains the queue: the batch being applied is
  // not taken again.
  if (applying_) return;
  applying_ = true;
  {
    std::lock_guard<std::mutex> lock(rawMutex_);
    rawBatch_.swap(rawQueue_);
  }
  for (const RawRecord& record : rawBatch_) {
    switch (record.kind) {
      case RawRecord::kDebugKey:
        if (config_.debugMode) applyDebugKey(record.a);
        break;
      case RawRecord::kKey:
        if (pads_) pads_->onKey(record.a, record.b == 1);
        break;
      case RawRecord::kButton:
        if (pads_) pads_->onMouseButton(record.a, record.b != 0);
        break;
      case RawRecord::kMove:
        if (pads_) pads_->onMouseMove(record.a, record.b);
        break;
      case RawRecord::kWheel:
        if (pads_) pads_->onWheel(record.f);
        break;
    }
  }
  rawBatch_.clear();
  applying_ = false;
}

// ---------------------------------------------------------------------------------------------
// Debug keys and remote keys (render thread)

void MainFrameInput::applyDebugKey(int32_t key) {
  switch (key) {
    case kKeyPrintScreen:
    case kKeyF13: {
      std::string name = file_.getString(kInputSection, "screenshot_filename");
      if (!name.empty()) screenshotName_ = std::move(name);
      break;
    }
    case kKeyPageUp:
    case kKeyPageDown:
      speedIndex_ = (speedIndex_ + (key == kKeyPageUp ? 1 : -1) + 5) % 5;
      config_.debugSpeedRate = kSpeedRates[speedIndex_];
      break;
    case kKeyF6:
      file_.loadTree();
      host_.onNotify();
      logPrintf("brisk.config reloaded.");
      break;
    case kKeyF7:
      config_.dispDebugMode = (config_.dispDebugMode + dispDebugModulus_ + 1) % dispDebugModulus_;
      break;
    case kKeyF8:
      tickMode_ = uint8_t((tickMode_ + 4) % 3);
      break;
    case kKeyF9:
      host_.setPausedByte(!host_.isPaused());
      break;
    case kKeyF10:
      host_.stepSingleFrame();
      break;
    default:
      break;
  }
}

void MainFrameInput::queueRemoteKey(int32_t action, int32_t key, int32_t modifiers) {
  std::lock_guard<std::mutex> lock(remoteMutex_);
  remoteKeys_.push_back({action, key, modifiers});
}

void MainFrameInput::setKeyHook(std::function<void(int32_t, int32_t, int32_t)> hook) { keyHook_ = std::move(hook); }

void MainFrameInput::runRemoteKeys() {
  if (!config_.debugMode) return;
  for (;;) {
    RemoteKey next;
    {
      std::lock_guard<std::mutex> lock(remoteMutex_);
      if (remoteKeys_.empty()) return;
      next = remoteKeys_.front();
      remoteKeys_.pop_front();
    }
    if (keyHook_) keyHook_(next.action, next.key, next.modifiers);
    else inputKey(next.action, next.key, next.modifiers);
  }
}

// ---------------------------------------------------------------------------------------------
// Lock

void MainFrameInput::lockInput() {
  {
    std::lock_guard<std::mutex> lock(rawMutex_);
    lockCount_.fetch_add(1, std::memory_order_relaxed);
  }
  // What came in before the lock reaches the pad manager before it is cleared.
  applyQueuedInput();
  if (hid_) {
    const float x[1] = {0.0f}, y[1] = {0.0f};
    hid_->pushTouchesCancel(x, y, 0.0f);
  }
  if (pads_) pads_->reset();
}

void MainFrameInput::unlockInput() {
  int32_t count = lockCount_.load(std::memory_order_relaxed);
  while (count > 0 && !lockCount_.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
  }
}

void MainFrameInput::setPassThrough(int32_t bits, bool on) {
  if (on) passThrough_.fetch_or(bits, std::memory_order_relaxed);
  else passThrough_.fetch_and(~bits, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// HID callbacks (render thread)

struct MainFrameInput::Route {
  Group group;
  int32_t guiKind;   // 0: never into the ring
  bool lockTest;     // false: handled as unlocked
  bool debugMenus;   // the debug menus see it first
};

bool MainFrameInput::pausedFor(Group group) const {
  if (!host_.isPaused()) return false;
  if (!config_.debugMode) return true;
  static constexpr const char* kSwitches[] = {"enable_touch_event_in_pause", "enable_mouse_event_in_pause",
                                              "enable_key_event_in_pause"};
  return !file_.getBool(kInputSection, kSwitches[static_cast<int>(group)], false);
}

bool MainFrameInput::offerToDebugMenus(const HidEvent& e) {
  if (!debugMenus_) return false;
  switch (e.kind) {
    case io::hid::kHidTouchesBegan: return debugMenus_->onTouchesBegan(e.x, e.y, e.count);
    case io::hid::kHidTouchesEnded: return debugMenus_->onTouchesEnded(e.x, e.y, e.count);
    case io::hid::kHidTouchesCancelled: return debugMenus_->onTouchesCancelled(e.x, e.y, e.count);
    case io::hid::kHidTouchesMoved: return debugMenus_->onTouchesMoved(e.x, e.y, e.count);
    default: return false;
  }
}

void MainFrameInput::runInputCallbacks(const HidEvent& e, bool above, bool paused, bool& handled) {
  using namespace io::hid;
  bool* flag = &handled;
  const auto touches = [&](CallbackMap<TouchesCallback>& map) {
    map.walk(above, paused, [&](const TouchesCallback& fn) {
      fn(e.x, e.y, e.count, flag);
      return *flag;
    });
  };
  switch (e.kind) {
    case kHidTouchesBegan: touches(callbacks_.map<CallbackList::kTouchesBegan>()); break;
    case kHidTouchesEnded: touches(callbacks_.map<CallbackList::kTouchesEnded>()); break;
    case kHidTouchesCancelled: touches(callbacks_.map<CallbackList::kTouchesCancelled>()); break;
    case kHidTouchesMoved: touches(callbacks_.map<CallbackList::kTouchesMoved>()); break;
    case kHidMouseMove:
      callbacks_.map<CallbackList::kMouseMove>().walk(above, paused, [&](const MouseMoveCallback& fn) {
        fn(e.x[0], e.y[0], e.buttons, flag);
        return *flag;
      });
      break;
    case kHidWheel:
      callbacks_.map<CallbackList::kMouseWheel>().walk(above, paused, [&](const WheelCallback& fn) {
        fn(e.wheel, flag);
        return *flag;
      });
      break;
    case kHidMouseEnter:
    case kHidMouseLeave: {
      auto& map = e.kind == kHidMouseEnter ? callbacks_.map<CallbackList::kMouseEnter>()
                                           : callbacks_.map<CallbackList::kMouseLeave>();
      map.walk(above, paused, [&](const PointerCallback& fn) {
        fn(flag);
        return *flag;
      });
      break;
    }
    case kHidKeyDown:
    case kHidKeyUp: {
      auto& map = e.kind == kHidKeyDown ? callbacks_.map<CallbackList::kKeyDown>()
                                        : callbacks_.map<CallbackList::kKeyUp>();
      map.walk(above, paused, [&](const KeyCallback& fn) {
        fn(e.key, e.modifiers, flag);
        return *flag;
      });
      break;
    }
    case kHidChar:
      callbacks_.map<CallbackList::kChar>().walk(above, paused, [&](const CharCallback& fn) {
        fn(e.character, flag);
        return *flag;
      });
      break;
    default:
      break;
  }
}

void MainFrameInput::pushToRing(const HidEvent& e, int32_t guiKind) {
  GuiInputEvent event;
  event.count = 1;
  GuiInputPoint& first = event.points[0];
  first.kind = guiKind;
  switch (guiKind) {
    case kGuiTouchesBegan:
    case kGuiTouchesEnded:
    case kGuiTouchesMoved:
    case kGuiTouchesCancelled:
      pushGuiEvent(e.x, e.y, e.count, guiKind);
      return;
    case kGuiMousePosition:
      first.x = e.x[0];
      first.y = e.y[0];
      break;
    case kGuiWheel: first.value = std::bit_cast<int32_t>(e.wheel); break;
    case kGuiKeyDown:
    case kGuiKeyUp: first.value = e.key; break;
    case kGuiChar: first.value = e.character; break;
    default: break;
  }
  ring_.push(event);
}

bool MainFrameInput::pushGuiEvent(const int32_t* x, const int32_t* y, int32_t count, int32_t kind) {
  // An event without points (a cancel of everything) still reaches the GUI, as one point at 0, 0.
  GuiInputEvent event;
  const int32_t given = std::clamp(count, 0, 3);
  event.count = std::max(given, 1);
  for (int i = 0; i < event.count; ++i) {
    GuiInputPoint& point = event.points[i];
    point.kind = kind;
    if (i < given) {
      point.x = x[i];
      point.y = y[i];
    }
  }
  return ring_.push(event);
}

void MainFrameInput::route(const HidEvent& e, const Route& how) {
  const bool paused = pausedFor(how.group);
  if (how.lockTest && lockCount() > 0) {
    if (how.guiKind != 0 && passThrough() != 0 && !paused) pushToRing(e, how.guiKind);
    return;
  }
  if (how.debugMenus && offerToDebugMenus(e)) return;
  if (how.group == Group::kTouch || e.kind == io::hid::kHidMouseMove) {
    if (e.count > 0 || e.kind == io::hid::kHidMouseMove) {
      lastPointer_.x = e.x[0];
      lastPointer_.y = e.y[0];
      lastPointer_.touchDown = e.kind == io::hid::kHidTouchesBegan;
    }
  }
  if (e.kind == io::hid::kHidWheel) lastWheel_ = e.wheel;

  bool handled = false;
  runInputCallbacks(e, false, paused, handled);
  if (!paused && !handled) {
    handled = host_.offerToSubFrames(e);
    if (!handled && how.guiKind != 0) pushToRing(e, how.guiKind);
  }
  if (!handled) runInputCallbacks(e, true, paused, handled);
  host_.onDebugCameraInput(e);
}

void MainFrameInput::onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count) {
  if (!started()) return;
  const HidEvent event = touchEvent(io::hid::kHidTouchesBegan, x, y, count);
  if (event.count > 0) host_.onTouchesBeganOverlays(event.x, event.y, std::min(event.count, 2));
  route(event, {Group::kTouch, kGuiTouchesBegan, true, true});
}

void MainFrameInput::onTouchesEnded(const int32_t* x, const int32_t* y, int32_t count) {
  if (!started()) return;
  route(touchEvent(io::hid::kHidTouchesEnded, x, y, count), {Group::kTouch, kGuiTouchesEnded, true, true});
}

void MainFrameInput::onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t count) {
  if (!started()) return;
  route(touchEvent(io::hid::kHidTouchesCancelled, x, y, count), {Group::kTouch, kGuiTouchesCancelled, false, true});
}

void MainFrameInput::onTouchesMoved(const int32_t* x, const int32_t* y, int32_t count) {
  if (!started()) return;
  route(touchEvent(io::hid::kHidTouchesMoved, x, y, count), {Group::kTouch, kGuiTouchesMoved, true, true});
}

void MainFrameInput::onMouseMove(int32_t x, int32_t y, int32_t buttons) {
  if (!started()) return;
  HidEvent event = plainEvent(io::hid::kHidMouseMove);
  event.count = 1;
  event.x[0] = x;
  event.y[0] = y;
  event.buttons = buttons;
  route(event, {Group::kMouse, kGuiMousePosition, true, false});
}

void MainFrameInput::onMouseWheel(float wheel) {
  if (!started()) return;
  HidEvent event = plainEvent(io::hid::kHidWheel);
  event.wheel = wheel;
  route(event, {Group::kMouse, kGuiWheel, true, false});
}

void MainFrameInput::onMouseEnter() {
  if (!started()) return;
  route(plainEvent(io::hid::kHidMouseEnter), {Group::kMouse, 0, true, false});
}

void MainFrameInput::onMouseLeave() {
  if (!started()) return;
  route(plainEvent(io::hid::kHidMouseLeave), {Group::kMouse, 0, true, false});
}

void MainFrameInput::onKeyDown(int32_t key, int32_t modifiers) {
  if (!started()) return;
  HidEvent event = plainEvent(io::hid::kHidKeyDown);
  event.key = key;
  event.modifiers = modifiers;
  route(event, {Group::kKey, kGuiKeyDown, true, false});
}

void MainFrameInput::onKeyUp(int32_t key, int32_t modifiers) {
  if (!started()) return;
  HidEvent event = plainEvent(io::hid::kHidKeyUp);
  event.key = key;
  event.modifiers = modifiers;
  route(event, {Group::kKey, kGuiKeyUp, true, false});
}

void MainFrameInput::onChar(int32_t character) {
  if (!started()) return;
  HidEvent event = plainEvent(io::hid::kHidChar);
  event.character = character;
  route(event, {Group::kKey, kGuiChar, true, false});
}

// ---------------------------------------------------------------------------------------------
// GUI dispatch (render thread)

void MainFrameInput::dispatchGuiInput(mk::gui::GuiSystem& gui, const GuiFrameInput& frame) {
  GuiInputEvent batch[GuiInputRing::kSlots];
  const int taken = ring_.take(batch);
  const float time = frame.frameTime * frame.timeScale;

  gui.setCollisionMode(frame.cursorInside);
  gui.setTouchCount(frame.activeTouches);
  const bool busy = gui.isTransitionBusy();

  // A cancel wins over everything else of the batch.
  for (int i = 0; i < taken; ++i) {
    for (int p = 0; p < batch[i].count; ++p) {
      if (batch[i].points[p].kind != kGuiTouchesCancelled) continue;
      gui.setTouch(&batch[i].points[p], 1);
      gui.update(time);
      return;
    }
  }

  if (!busy) {
    uint32_t hold = 0, press = 0, release = 0, repeat = 0;
    const io::PadAction* actions = pads_ ? pads_->actions() : nullptr;
    if (actions && !pads_->mousePadMode()) {
      const io::PadState& pad = *pads_->padState();
      hold = pad.held;
      press = pad.pressed;
      release = pad.released;
      repeat = pad.repeat;
      if ((hold | press | release | repeat) == 0) {
        for (int i = 0; i < io::GamePadManager::kActionCount; ++i) {
          hold |= pads_->actionHeld(actions[i]);
          press |= pads_->actionPressed(actions[i]);
          release |= pads_->actionReleased(actions[i]);
          repeat |= pads_->actionRepeat(actions[i]);
        }
      }
    }
    gui.setPadHold(hold);
    gui.setPadPress(press);
    gui.setPadRelease(release);
    gui.setPadRepeat(repeat);
  }

  if (frame.mousePadHover) {
    if (pads_ && pads_->isActive() && pads_->mousePadMode()) {
      const io::PadMouseState& mouse = *pads_->mouseState();
      // Jump to the point, no slide, the point is in screen pixels.
      const mk::gui::GuiPointerRecord record{float(mouse.x), float(mouse.y), {1, 1, 1}};
      gui.mouseHover(&record);
      hoverActive_ = true;
    } else if (hoverActive_) {
      gui.mouseLeave();
      hoverActive_ = false;
    }
  }

  // Pointer positions reach the GUI only when nothing else came with them; they never count as
  // events of their own in the sharing of the frame time.
  int events = 0;
  for (int i = 0; i < taken; ++i) {
    GuiInputEvent& event = batch[i];
    const bool hover = std::any_of(event.points, event.points + event.count,
                                   [](const GuiInputPoint& p) { return p.kind == kGuiMousePosition; });
    if (!hover) {
      if (event.count > 0) ++events;
      continue;
    }
    if (taken == 1) {
      const auto at = std::find_if(event.points, event.points + event.count,
                                   [](const GuiInputPoint& p) { return p.kind == kGuiMousePosition; });
      gui.setTouch(at, 1);
    }
    event.count = 0;
  }

  if (events < 1) {
    gui.update(time);
    return;
  }
  const float share = time / float(events);
  for (int i = 0; i < taken; ++i) {
    const GuiInputEvent& event = batch[i];
    if (event.count == 0) continue;
    if (!busy) {
      for (int p = 0; p < event.count; ++p) {
        const GuiInputPoint& point = event.points[p];
        switch (point.kind) {
          case kGuiWheel: gui.setMouseWheel(std::bit_cast<float>(point.value)); break;
          case kGuiKeyDown: gui.setKeyDown(point.value); break;
          case kGuiKeyUp: gui.setKeyUp(point.value); break;
          case kGuiChar: gui.setCharInput(point.value); break;
          default: gui.setTouch(&point, 1); break;
        }
      }
    }
    gui.update(share);
  }
}

}  // namespace brisk::fw::frame
