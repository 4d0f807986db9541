#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/display/FLStage_impl.h"
#include "brisk/src/fl/flash/events/FLEvent_impl.h"
#include "brisk/src/flcore/fl_sound_manager.h"
#include "brisk/src/flcore/fl_timer_manager.h"
#include "brisk/src/flcore/fl_url_loader_manager.h"

namespace brisk::flcore {

// How content attaches to the runtime; every call site tests the process-wide pointer first.
class fl_application_hook_decl {
public:
  virtual ~fl_application_hook_decl() = default;
  virtual void onCreationBegins() {}
  virtual void onInstanceCreated(int32_t /*width*/, int32_t /*height*/) {}
  virtual void onDisposalBegins() {}
  virtual void onInstanceDestroyed() {}
  virtual void onDisposalFinished() {}
  virtual void onNotify(int64_t, int64_t, int64_t) {}
  // The content root the stage gets at creation (may be empty).
  virtual fl_shared_ptr<fl::flash::display::FLDisplayObject_impl> makeContentRoot() { return {}; }
};

// Null unless content (in this program: a test) installs one.
extern fl_application_hook_decl* fl_application_hook;

// The root of the FL runtime: the stage, the timer, URL-loader and sound managers, the background
// pool "fl_bg_job", the pre-made frame and input events, and the queue through which worker threads
// hand events back. Everything runs on the framework's update thread but postEvent.
class fl_manager_impl : public fl_unique_base {
public:
  using Dispatcher = fl::flash::events::FLEventDispatcher_impl;
  using Event = fl::flash::events::FLEvent_impl;

  fl_manager_impl(int32_t width, int32_t height);
  ~fl_manager_impl() override;

  void update();
  void resize(int32_t width, int32_t height);
  void touchBegin(int32_t x, int32_t y, bool* handled);
  void touchEnd(int32_t x, int32_t y, bool* handled);
  void touchCancel(int32_t x, int32_t y, bool* handled);
  void touchMove(int32_t x, int32_t y, bool* handled);
  void mouseMove(int32_t x, int32_t y, int32_t buttons, bool* handled);
  void mouseWheel(float delta, bool* handled);
  void mouseLeave(bool* handled);
  void keyDown(int32_t key, int32_t modifiers, bool* handled);
  void keyUp(int32_t key, int32_t modifiers, bool* handled);
  // Any thread: the pair is delivered by the next update, in posting order.
  void postEvent(fl_shared_ptr<Dispatcher> target, fl_shared_ptr<Event> event);

  // The first and the last step of a disposal.
  void dispose();
  void onDisposeInstance();
  // The managers' drains of every disposal poll; true while any of them still holds work.
  bool drainManagers();
  bool isComplete() const;

  fl_shared_ptr<fl::flash::display::FLStage_impl> stage_;
  fl_shared_ptr<Event> enterFrameEvent_;
  fl_shared_ptr<Event> renderEvent_;
  fl_unique_ptr<fl_timer_manager_impl> timerManager_;
  fl_unique_ptr<fl_url_loader_manager_impl> urlLoaderManager_;
  fl_unique_ptr<fl_sound_manager_impl> soundManager_;
  float frameTime_ = 0;
  int32_t exitCode_ = 0;
  bool halted_ = false;

private:
  using PostedPair = std::pair<fl_shared_ptr<Dispatcher>, fl_shared_ptr<Event>>;

  void collectPostedEvents();
  void dispatchPostedEvents();
  // Dispatches the event on the stage; true when it ended with its propagation stopped.
  bool sendToStage(const fl_shared_ptr<Event>& event);
  bool sendMouse(const fl_shared_ptr<fl::flash::events::FLMouseEvent_impl>& event, int32_t x, int32_t y,
                 bool buttonDown);
  void sendKey(const fl_shared_ptr<fl::flash::events::FLKeyboardEvent_impl>& event, int32_t key, int32_t modifiers,
               bool* handled);

  std::list<PostedPair> pendingEvents_;
  std::list<PostedPair> postedEvents_;
  std::mutex postedEventsMutex_;
  fl_shared_ptr<fl::flash::events::FLTouchEvent_impl> touchBeginEvent_, touchEndEvent_, touchMoveEvent_;
  fl_shared_ptr<fl::flash::events::FLMouseEvent_impl> mouseDownEvent_, mouseUpEvent_, mouseMoveEvent_,
      mouseWheelEvent_;
  fl_shared_ptr<Event> mouseLeaveEvent_;
  fl_shared_ptr<fl::flash::events::FLKeyboardEvent_impl> keyDownEvent_, keyUpEvent_;
};

// Creation and polled disposal of the one instance.
class fl_manager {
public:
  enum class InstanceStatus : int { NOT_INSTANCED = 0, INSTANCING = 1, INSTANCED = 2, DISPOSING = 3 };

  // 1 when running, 0 when the instance could not be completed (it is torn down again), -1 while a
  // disposal runs.
  static int32_t createInstance(int32_t width, int32_t height);
  // 0 while loads, timers or sounds still hold work, 1 once the instance is gone (or there was
  // none), -1 while a creation runs.
  static int32_t disposeInstance();
  // A non-owning view of the instance (empty before creation and after disposal); any thread.
  static fl_manager_impl* current() { return sInstanceView.load(std::memory_order_acquire); }
  static InstanceStatus status();

private:
  static std::atomic<fl_manager_impl*> sInstanceView;
};

// The multitouch input state every construction resets: touches arrive as mouse events only.
extern bool sTouchEventsEnabled;
extern bool sTouchToMouse;
extern fl::FLString sInputMode;
extern double sScreenWidth, sScreenHeight;

}  // namespace brisk::flcore
