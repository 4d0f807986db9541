#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "brisk/fw/frame/debugmenumanager.h"
#include "brisk/fw/frame/framecallbacks.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "gui/core/guisystem.h"
#include "gui/input/guifocusmanager.h"
#include "gui/input/guitouchmanager.h"

namespace brisk::fw::util {
class SystemConfig;
}
namespace brisk::fw::io {
class GamePadManager;
}

namespace brisk::fw::frame {

struct MainConfig;

// Kinds of the events the GUI receives through the input ring.
enum GuiInputKind : int32_t {
  kGuiTouchesBegan = 1,
  kGuiTouchesEnded = 2,
  kGuiTouchesMoved = 4,
  kGuiTouchesCancelled = 5,
  kGuiMousePosition = 7,
  kGuiWheel = 8,
  kGuiKeyDown = 9,
  kGuiKeyUp = 10,
  kGuiChar = 11,
};

// One input record in the GUI's layout: the value is the key code for key events, the character for
// character input, the wheel delta's float bits for the wheel, else 0.
using GuiInputPoint = mk::gui::GuiInputEvent;

// One event for the GUI: up to three points (touches), one for everything else.
struct GuiInputEvent {
  int32_t count = 0;
  GuiInputPoint points[3] = {};
};

// Events waiting for the GUI, between the input callbacks and the GUI's turn in the frame update.
// Eight slots, one always free: a push onto seven stored events drops the new one. The mutex is
// held only while an event is copied in or the batch is copied out.
class GuiInputRing {
public:
  static constexpr int kSlots = 8;

  // False when the ring is full and the event was dropped.
  bool push(const GuiInputEvent& event);
  // Moves every stored event, oldest first, into `batch`; returns how many.
  int take(GuiInputEvent (&batch)[kSlots]);
  int count() const;

private:
  mutable std::mutex mutex_;
  GuiInputEvent slots_[kSlots];
  uint16_t head_ = 0, tail_ = 0, count_ = 0;
};

// The rest of the main frame, as its input part sees it.
class IMainFrameInputHost {
public:
  virtual ~IMainFrameInputHost() = default;
  // The main frame's pause state (its paused byte, or a common dialog up).
  virtual bool isPaused() const = 0;
  // The main frame's own paused byte (the pause debug key).
  virtual void setPausedByte(bool paused) = 0;
  // Offers the event to the frames below the main frame, from the running sub-frame down, until
  // one handles it; true when one did.
  virtual bool offerToSubFrames(const io::hid::HidEvent& event) = 0;
  // The main frame's notification after its configuration was read again.
  virtual void onNotify() = 0;
  // The engine steps a single frame.
  virtual void stepSingleFrame() {}
  // A touch began (also while input is locked): the tap mark and the common dialog see its first
  // points (at most two).
  virtual void onTouchesBeganOverlays(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) {}
  // The world's debug camera, when it is the current camera, follows drags and the wheel.
  virtual void onDebugCameraInput(const io::hid::HidEvent& /*event*/) {}
};

// Hands one event to a frame's input operation of its kind. `Frame` is the frame base or a double
// with the same operations.
template <class Frame>
void deliverToFrame(Frame& frame, const io::hid::HidEvent& e, bool* handled) {
  using namespace io::hid;
  switch (e.kind) {
    case kHidTouchesBegan: frame.onTouchesBegan(e.x, e.y, e.count, handled); break;
    case kHidTouchesEnded: frame.onTouchesEnded(e.x, e.y, e.count, handled); break;
    case kHidTouchesCancelled: frame.onTouchesCancelled(e.x, e.y, e.count, handled); break;
    case kHidTouchesMoved: frame.onTouchesMoved(e.x, e.y, e.count, handled); break;
    case kHidMouseMove: frame.onMouseMove(e.x[0], e.y[0], e.buttons, handled); break;
    case kHidWheel: frame.onMouseWheel(e.wheel, handled); break;
    case kHidMouseEnter: frame.onMouseEnter(handled); break;
    case kHidMouseLeave: frame.onMouseLeave(handled); break;
    case kHidKeyDown: frame.onKeyDown(e.key, e.modifiers, handled); break;
    case kHidKeyUp: frame.onKeyUp(e.key, e.modifiers, handled); break;
    case kHidChar: frame.onChar(e.character, handled); break;
    default: break;
  }
}

// What the main frame gives the GUI input step each frame.
struct GuiFrameInput {
  float frameTime = 0.0f;
  float timeScale = 1.0f;
  bool cursorInside = false;  // the pointer is inside the window
  int32_t activeTouches = 0;  // of the HID queue
  bool mousePadHover = true;  // off for a frame while the pad configuration runs
};

// The main frame's input: raw window input into the HID queue and the pad manager, the HID queue's
// events through debug menus, callbacks, sub-frames and the GUI ring, the callback lists, the input
// lock, the debug keys and the remote key actions.
//
// Threads: the raw entry points (input*) run on the window's thread. They push into the HID queue,
// which locks itself, and queue the pad manager's records and the debug keys, which the render
// thread applies in order at the start of its next update (applyQueuedInput). Everything else runs
// on the render thread.
class MainFrameInput final : public io::hid::IHidSysCallback {
public:
  // Debug keys (window key codes).
  static constexpr int32_t kKeyPrintScreen = 283, kKeyF13 = 302, kKeyPageUp = 266, kKeyPageDown = 267;
  static constexpr int32_t kKeyF6 = 295, kKeyF7 = 296, kKeyF8 = 297, kKeyF9 = 298, kKeyF10 = 299;

  // `config` holds debug_mode, disp_debug_mode and the debug speed rate, which the debug keys
  // change; `file` is the parsed configuration the in-pause switches and the screenshot name are
  // read from, and which F6 reads again.
  MainFrameInput(IMainFrameInputHost& host, MainConfig& config, util::SystemConfig& file);
  ~MainFrameInput() override;
  MainFrameInput(const MainFrameInput&) = delete;
  MainFrameInput& operator=(const MainFrameInput&) = delete;

  // The queues input goes through, once they exist (render thread, before start()).
  void attach(io::hid::HidSys* hid, io::GamePadManager* pads) {
    hid_ = hid;
    pads_ = pads;
  }
  void setDebugMenus(DebugMenuManager* menus) { debugMenus_ = menus; }
  // Starts listening to the HID queue and accepting raw input (the end of the main frame's
  // initialise); stop() undoes both (the start of its finalise).
  void start();
  void stop();
  bool started() const { return started_.load(std::memory_order_acquire); }

  // Raw input from the window (its thread). Buttons: 0 left, 1 right, 2 middle. Keys: action 1
  // press, 0 release.
  void inputWheel(float delta);
  void inputMouseButton(int button, bool down);
  void inputMousePosition(int x, int y);
  void inputKey(int action, int key, int modifiers);

  // Render thread, first thing of the update: the pad manager's records and the debug keys queued
  // since the last call, in order.
  void applyQueuedInput();

  // The input gate: started and (not locked, or something passes through).
  bool accepted() const;
  // The last pointer position the window gave (any thread).
  void pointerPosition(int32_t& x, int32_t& y) const;

  // IHidSysCallback: the HID queue's events (render thread).
  void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count) override;
  void onTouchesEnded(const int32_t* x, const int32_t* y, int32_t count) override;
  void onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t count) override;
  void onTouchesMoved(const int32_t* x, const int32_t* y, int32_t count) override;
  void onMouseMove(int32_t x, int32_t y, int32_t buttons) override;
  void onMouseWheel(float wheel) override;
  void onMouseEnter() override;
  void onMouseLeave() override;
  void onKeyDown(int32_t key, int32_t modifiers) override;
  void onKeyUp(int32_t key, int32_t modifiers) override;
  void onChar(int32_t character) override;

  // The GUI ring. The array form takes up to three points; an event always has at least one.
  bool pushGuiEvent(const int32_t* x, const int32_t* y, int32_t count, int32_t kind);
  bool pushGuiEvent(const GuiInputEvent& event) { return ring_.push(event); }
  const GuiInputRing& ring() const { return ring_; }

  // The GUI's turn in the update: call only with the GUI set up and the main frame not paused.
  void dispatchGuiInput(mk::gui::GuiSystem& gui, const GuiFrameInput& frame);
  bool hoverActive() const { return hoverActive_; }

  // Callback lists (render thread).
  FrameCallbacks& callbacks() { return callbacks_; }
  template <CallbackList L, class F>
  int64_t addCallback(int32_t order, bool runInPause, F&& fn) {
    return callbacks_.add<L>(order, runInPause, std::forward<F>(fn));
  }
  template <CallbackList L>
  void removeCallback(int64_t handle) {
    callbacks_.remove<L>(handle);
  }

  // The input lock of system dialogs (render thread). Locking cancels the touches and clears the
  // pad manager; the count never goes below 0.
  void lockInput();
  void unlockInput();
  int32_t lockCount() const { return lockCount_.load(std::memory_order_relaxed); }
  // Bit 0 is set while a system dialog is open; the menus own the others.
  void setPassThrough(int32_t bits, bool on);
  int32_t passThrough() const { return passThrough_.load(std::memory_order_relaxed); }

  // Remote key actions from the debug link (any thread) and the hook (render thread) that takes
  // them instead of inputKey when set.
  void queueRemoteKey(int32_t action, int32_t key, int32_t modifiers);
  void setKeyHook(std::function<void(int32_t action, int32_t key, int32_t modifiers)> hook);
  // Render thread, once per update: the queued actions, front first, while debug_mode is on.
  void runRemoteKeys();

  // Debug key state.
  const std::string& pendingScreenshotName() const { return screenshotName_; }
  void clearPendingScreenshotName() { screenshotName_.clear(); }
  int speedIndex() const { return speedIndex_; }
  uint8_t tickMode() const { return tickMode_; }
  void setTickMode(uint8_t mode) { tickMode_ = mode; }

  // What the debug pages show.
  struct PointerRecord {
    int32_t x = 0, y = 0;
    bool touchDown = false;
  };
  const PointerRecord& lastPointer() const { return lastPointer_; }
  float lastWheel() const { return lastWheel_; }

private:
  enum class Group { kTouch, kMouse, kKey };
  struct Route;
  struct RawRecord {
    enum Kind : uint8_t { kKey, kButton, kMove, kWheel, kDebugKey } kind;
    int32_t a, b;
    float f;
  };

  void route(const io::hid::HidEvent& event, const Route& how);
  bool pausedFor(Group group) const;
  bool offerToDebugMenus(const io::hid::HidEvent& event);
  void runInputCallbacks(const io::hid::HidEvent& event, bool above, bool paused, bool& handled);
  void pushToRing(const io::hid::HidEvent& event, int32_t guiKind);
  void applyDebugKey(int32_t key);

  IMainFrameInputHost& host_;
  MainConfig& config_;
  util::SystemConfig& file_;
  io::hid::HidSys* hid_ = nullptr;
  io::GamePadManager* pads_ = nullptr;
  DebugMenuManager* debugMenus_ = nullptr;

  std::atomic<bool> started_{false};
  std::atomic<int32_t> lockCount_{0};
  std::atomic<int32_t> passThrough_{0};

  // The last pointer position: written by the window's thread, read by the pad manager's clicks on
  // the render thread; x in the high half, y in the low.
  std::atomic<uint64_t> pointer_{0};
  // Raw records for the render thread: filled under the mutex, swapped out whole.
  std::mutex rawMutex_;
  std::vector<RawRecord> rawQueue_;
  std::vector<RawRecord> rawBatch_;
  bool applying_ = false;  // render thread

  struct RemoteKey {
    int32_t action, key, modifiers;
  };
  std::mutex remoteMutex_;
  std::deque<RemoteKey> remoteKeys_;
  std::function<void(int32_t, int32_t, int32_t)> keyHook_;

  GuiInputRing ring_;
  FrameCallbacks callbacks_;
  bool hoverActive_ = false;

  PointerRecord lastPointer_;
  float lastWheel_ = 0.0f;
  std::string screenshotName_;
  int speedIndex_ = 0;
  uint8_t tickMode_ = 0;
  uint8_t dispDebugModulus_ = 2;
};

}  // namespace brisk::fw::frame
