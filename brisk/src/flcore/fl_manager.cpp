/*
 * Runs the life cycle of the single runtime instance and moves frame ticks, input and posted
 * events to its stage. createInstance builds the stage, managers and job pool, lets the
 * application hook add content, and publishes the instance last; disposeInstance is polled until
 * the managers are empty, then undoes this. Between the two, update broadcasts the frame event,
 * advances the managers and delivers what other threads queued with postEvent. Input methods
 * refill pre-made event objects and dispatch them on the stage, steered by the file-wide touch
 * switches. The status variable decides which creation and disposal calls are accepted.
 */
#include "brisk/src/flcore/fl_manager.h"

#include <memory>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/fl/mx/events/FLResizeEvent_impl.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"
#include "brisk/src/flcore/fl_font_manager.h"
#include "brisk/src/flcore/fl_net_controller.h"
#include "brisk/src/fw/thread/JobManager.h"

namespace brisk::flcore {

namespace events = fl::flash::events;
namespace event_type = events::event_type;

fl_application_hook_decl* fl_application_hook = nullptr;
bool sTouchEventsEnabled = false;
bool sTouchToMouse = true;
fl::FLString sInputMode;
double sScreenWidth = 0, sScreenHeight = 0;
// Kept apart from the owning sInstance so that other threads can look up the instance through an
// atomic load. It gives no ownership, so a pointer read from it does not keep the instance alive
// through a disposal.
std::atomic<fl_manager_impl*> fl_manager::sInstanceView{nullptr};

namespace {

constexpr const char* kManagerSource = "flcore/fl_manager";

// The input state the runtime's input forwarding reads, and the screen size.
bool sInputFlagA = false, sInputFlagB = false;
int32_t sInputValue = 0;
fl_shared_ptr<fl_object> sInputModule;

// Registered at static initialization, but the values are set when the manager's constructor runs
// the construct entries, so a second instance starts from the same input state as the first. The
// second function drops the module reference during the manager's destructor.
const fl_ctor_dtor_registration kInputStateEntry(
    [] {
      sInputMode = fl::FLString("none");
      sTouchEventsEnabled = false;
      sTouchToMouse = true;
      sInputFlagA = sInputFlagB = false;
      sInputValue = 0;
      sInputModule.reset();
    },
    [] { sInputModule.reset(); });
// Zeroes the size at the construct run, which is why the constructor stores its width and height
// only after that run.
const fl_ctor_dtor_registration kScreenSizeEntry([] { sScreenWidth = sScreenHeight = 0; }, nullptr);

fl_unique_ptr<fl_manager_impl> sInstance;
fl_manager::InstanceStatus sInstanceStatus = fl_manager::InstanceStatus::NOT_INSTANCED;
std::unique_ptr<fw::thread::JobManager> sBgJobMan;

void trace(const char* line) { fl::fl_trace_line(line); }

// The mouse events are reused, so each call has to overwrite what the previous one left behind.
// Local and stage coordinates start out equal because the event is dispatched on the stage itself.
void fillMouse(events::FLMouseEvent_impl& event, int32_t x, int32_t y) {
  event.localX = event.stageX = x;
  event.localY = event.stageY = y;
  event.relatedObject.reset();
  event.flag1 = event.flag2 = event.flag3 = event.flag4 = event.flag5 = event.flag6 = false;
  event.buttonDown = false;
  event.delta = 0;
  event.extraInt = 0;
  event.extraX = event.extraY = 0;
}

// Clears a cancellation left by touchCancel, among other things. Pressure is not touched here;
// touchBegin sets it on its own event after this call.
void fillTouch(events::FLTouchEvent_impl& event, int32_t id, int32_t x, int32_t y) {
  event.touchPointId = id;
  event.localX = event.stageX = x;
  event.localY = event.stageY = y;
  event.extentX = event.extentY = 0;
  event.relatedObject.reset();
  event.extraObject.reset();
  event.flag1 = event.flag2 = event.flag3 = event.flag4 = event.flag5 = event.flag6 = event.flag7 = false;
  event.canceled = false;
  event.extraValue = 0;
  event.extraText = fl::FLString();
}

}  // namespace

// The order matters: fonts, the network controller and the registered construct entries come
// before the stage and the managers, and the destructor takes them down after those are gone.
fl_manager_impl::fl_manager_impl(int32_t width, int32_t height) {
  trace("Initialized fl_manager");
  trace("fl_font_manager::initialize()");
  fl_font_manager::initialize();
  trace("Initialized fl_regex_controller: RE2");
  fl_net_controller::initialize();
  // Must precede the two assignments below: the screen-size entry would otherwise reset a size
  // such as 800 by 600 to 0 by 0.
  fl_ctor_dtor_run_construct();
  sScreenWidth = width;
  sScreenHeight = height;
  stage_ = fl_make_shared<fl::flash::display::FLStage_impl>(width, height);
  enterFrameEvent_ = fl_make_shared<Event>(event_type::enterFrame);
  renderEvent_ = fl_make_shared<Event>(event_type::render);
  timerManager_ = fl_make_unique<fl_timer_manager_impl>();
  urlLoaderManager_ = fl_make_unique<fl_url_loader_manager_impl>();
  soundManager_ = fl_make_unique<fl_sound_manager_impl>();
  if (sBgJobMan) fl_report_check(kManagerSource, __LINE__, "!sBgJobMan");
  auto pool = std::make_unique<fw::thread::JobManager>("fl_bg_job");
  // Starts one worker only if the new pool has none yet.
  if (pool->workerCount() == 0) pool->start(1);
  sBgJobMan = std::move(pool);
  // One object per kind of input serves the whole life of the instance. A listener that holds on
  // to an event will see its fields change with the next input of that kind.
  touchBeginEvent_ = fl_make_shared<events::FLTouchEvent_impl>(events::touch_event_type::touchBegin);
  touchEndEvent_ = fl_make_shared<events::FLTouchEvent_impl>(events::touch_event_type::touchEnd);
  touchMoveEvent_ = fl_make_shared<events::FLTouchEvent_impl>(events::touch_event_type::touchMove);
  mouseDownEvent_ = fl_make_shared<events::FLMouseEvent_impl>(events::mouse_event_type::mouseDown);
  mouseUpEvent_ = fl_make_shared<events::FLMouseEvent_impl>(events::mouse_event_type::mouseUp);
  mouseMoveEvent_ = fl_make_shared<events::FLMouseEvent_impl>(events::mouse_event_type::mouseMove);
  mouseWheelEvent_ = fl_make_shared<events::FLMouseEvent_impl>(events::mouse_event_type::mouseWheel);
  mouseLeaveEvent_ = fl_make_shared<Event>(event_type::mouseLeave);
  keyDownEvent_ = fl_make_shared<events::FLKeyboardEvent_impl>(events::keyboard_event_type::keyDown);
  keyUpEvent_ = fl_make_shared<events::FLKeyboardEvent_impl>(events::keyboard_event_type::keyUp);
  events::setDefaultMouseCursor();
}

// The pool is stopped first, while the managers and the stage still exist. The registered destruct
// entries run after the stage has been released, and the network controller and fonts go last.
fl_manager_impl::~fl_manager_impl() {
  if (!sBgJobMan) {
    fl_report_check(kManagerSource, __LINE__, "sBgJobMan");
  } else {
    sBgJobMan->stop();
    sBgJobMan.reset();
  }
  soundManager_.reset();
  urlLoaderManager_.reset();
  timerManager_.reset();
  stage_.reset();
  fl_ctor_dtor_run_destruct();
  fl_net_controller::finalize();
  trace("Finalized fl_regex_controller");
  trace("fl_font_manager::finalize()");
  fl_font_manager::finalize();
  trace("Finalized fl_manager");
  // The events, the posted pairs (undelivered) and the rest go with the members.
}

// The exit code is tested again before most steps because a handler or manager run in this same
// frame may have set it. The job pool is still updated after an exit code is set, while halted_
// skips the whole frame.
void fl_manager_impl::update() {
  if (halted_) return;
  stage_->broadcastEvent(enterFrameEvent_);
  if (exitCode_ == 0) timerManager_->update();
  if (exitCode_ == 0) urlLoaderManager_->update();
  if (exitCode_ == 0) soundManager_->update();
  if (sBgJobMan) sBgJobMan->update();
  if (exitCode_ == 0) {
    collectPostedEvents();
    dispatchPostedEvents();
  }
}

// The lock covers just the append, so a worker never waits for event handlers to run. A null
// target is accepted here and skipped at delivery.
void fl_manager_impl::postEvent(fl_shared_ptr<Dispatcher> target, fl_shared_ptr<Event> event) {
  std::lock_guard<std::mutex> lock(postedEventsMutex_);
  postedEvents_.emplace_back(std::move(target), std::move(event));
}

void fl_manager_impl::collectPostedEvents() {
  std::lock_guard<std::mutex> lock(postedEventsMutex_);
  // Splicing relinks the list nodes without copying pairs, which keeps the lock short, and leaves
  // postedEvents_ empty. Delivery then works on pendingEvents_ without the mutex, so a handler may
  // call postEvent without deadlock; its event waits for the next collection.
  pendingEvents_.splice(pendingEvents_.end(), postedEvents_);
}

void fl_manager_impl::dispatchPostedEvents() {
  while (!pendingEvents_.empty()) {
    // The reference stays valid during the dispatch because list nodes do not move; the pair is
    // removed only afterwards, which keeps target and event alive while handlers run.
    PostedPair& pair = pendingEvents_.front();
    if (pair.first) pair.first->dispatch(pair.second);
    pendingEvents_.pop_front();
    if (exitCode_ != 0) break;
  }
  // A nonzero exit code drops what is left: with three pairs pending and the code set while
  // handling the second, the third is never delivered.
  if (exitCode_ != 0) pendingEvents_.clear();
}

void fl_manager_impl::resize(int32_t width, int32_t height) {
  // A size with a zero side is ignored entirely, so the last usable screen and stage size stays in
  // force.
  if (width == 0 || height == 0) return;
  sScreenWidth = width;
  sScreenHeight = height;
  // Built before the stage is changed because the event carries the old size. Going from 800x600
  // to 1024x768, listeners get 800 and 600 in the event, dispatched after the new size has been
  // set.
  auto event = fl_make_shared<fl::mx::events::FLResizeEvent_impl>(event_type::resize, false, false,
                                                                   static_cast<int32_t>(stage_->getWidth()),
                                                                   static_cast<int32_t>(stage_->getHeight()));
  stage_->setWidth(width);
  stage_->setHeight(height);
  stage_->dispatch(event);
}

bool fl_manager_impl::sendToStage(const fl_shared_ptr<Event>& event) {
  stage_->dispatch(event);
  return event->propagationStopped;
}

namespace {

// Touches arrive as mouse events while touch events are off, or when asked to.
bool mouseCondition() { return sTouchToMouse || !sTouchEventsEnabled; }

}  // namespace

bool fl_manager_impl::sendMouse(const fl_shared_ptr<events::FLMouseEvent_impl>& event, int32_t x, int32_t y,
                                bool buttonDown) {
  fillMouse(*event, x, y);
  event->buttonDown = buttonDown;
  return sendToStage(event);
}

// With the default switches only the mouse event is sent; with both switches on, the mouse event
// goes first and the touch event follows. The handled flag is only ever raised, never cleared, so
// the caller must initialize it; null is allowed.
void fl_manager_impl::touchBegin(int32_t x, int32_t y, bool* handled) {
  bool stopped = mouseCondition() && sendMouse(mouseDownEvent_, x, y, true);
  if (sTouchEventsEnabled) {
    fillTouch(*touchBeginEvent_, 0, x, y);
    touchBeginEvent_->pressure = 1.0;
    // The dispatch stands left of the || so that the touch event is sent even when the mouse event
    // was already stopped.
    stopped = sendToStage(touchBeginEvent_) || stopped;
  }
  if (stopped && handled) *handled = true;
}

void fl_manager_impl::touchEnd(int32_t x, int32_t y, bool* handled) {
  bool stopped = mouseCondition() && sendMouse(mouseUpEvent_, x, y, false);
  if (sTouchEventsEnabled) {
    fillTouch(*touchEndEvent_, 0, x, y);
    stopped = sendToStage(touchEndEvent_) || stopped;
  }
  if (stopped && handled) *handled = true;
}

// A cancellation travels as a touchMove event with canceled set, and no mouse event is sent for
// it. The next touchMove clears the flag again through fillTouch.
void fl_manager_impl::touchCancel(int32_t x, int32_t y, bool* handled) {
  if (!sTouchEventsEnabled) return;
  fillTouch(*touchMoveEvent_, 0, x, y);
  touchMoveEvent_->canceled = true;
  if (sendToStage(touchMoveEvent_) && handled) *handled = true;
}

void fl_manager_impl::touchMove(int32_t x, int32_t y, bool* handled) {
  if (!sTouchEventsEnabled) return;
  fillTouch(*touchMoveEvent_, 0, x, y);
  if (sendToStage(touchMoveEvent_) && handled) *handled = true;
}

void fl_manager_impl::mouseMove(int32_t x, int32_t y, int32_t buttons, bool* handled) {
  // Only bit 0 of the mask counts as the pressed button: a mask of 3 gives true, a mask of 2 gives
  // false.
  if (mouseCondition() && sendMouse(mouseMoveEvent_, x, y, (buttons & 1) != 0) && handled) *handled = true;
}

void fl_manager_impl::mouseWheel(float delta, bool* handled) {
  if (!mouseCondition()) return;
  // The call brings no pointer position, so -1, -1 stands in for the coordinates.
  fillMouse(*mouseWheelEvent_, -1, -1);
  // The conversion truncates toward zero: 2.7 becomes 2 and -1.5 becomes -1.
  mouseWheelEvent_->delta = static_cast<int32_t>(static_cast<double>(delta));
  if (sendToStage(mouseWheelEvent_) && handled) *handled = true;
}

void fl_manager_impl::mouseLeave(bool* handled) {
  if (mouseCondition() && sendToStage(mouseLeaveEvent_) && handled) *handled = true;
}

void fl_manager_impl::sendKey(const fl_shared_ptr<events::FLKeyboardEvent_impl>& event, int32_t key, int32_t modifiers,
                              bool* handled) {
  // The modifiers are a bit mask, so 5 sets shift and alt and clears the other two. All four flags
  // are rewritten because the event object is reused.
  event->shiftKey = (modifiers & 1) != 0;
  event->ctrlKey = (modifiers & 2) != 0;
  event->altKey = (modifiers & 4) != 0;
  event->systemKey = (modifiers & 8) != 0;
  event->charCode = events::translateCharCode(key, modifiers);
  event->keyCode = events::translateKeyCode(key);
  event->keyLocation = events::keyLocationOf(key);
  if (sendToStage(event) && handled) *handled = true;
}

void fl_manager_impl::keyDown(int32_t key, int32_t modifiers, bool* handled) { sendKey(keyDownEvent_, key, modifiers, handled); }

void fl_manager_impl::keyUp(int32_t key, int32_t modifiers, bool* handled) { sendKey(keyUpEvent_, key, modifiers, handled); }

void fl_manager_impl::dispose() {
  trace("fl_manager::dispose()");
  trace("fl_timer_manager_impl::dispose()");
  timerManager_->dispose();
  urlLoaderManager_->dispose();
  soundManager_->dispose();
}

// Called on each disposal poll. It disposes the timers again, polls local and HTTP loads
// separately and drains the sounds, then reports whether anything remains.
bool fl_manager_impl::drainManagers() {
  timerManager_->dispose();
  urlLoaderManager_->pollActive(urlLoaderManager_->localActive());
  urlLoaderManager_->pollActive(urlLoaderManager_->httpActive());
  soundManager_->drain();
  return !isComplete();
}

bool fl_manager_impl::isComplete() const {
  return timerManager_->empty() && urlLoaderManager_->localActive().empty() && urlLoaderManager_->httpActive().empty() &&
         soundManager_->empty();
}

void fl_manager_impl::onDisposeInstance() {
  trace("fl_manager::onDisposeInstance()");
  trace("fl_timer_manager_impl::onDisposeInstance()");
  trace("fl_url_loader_manager_impl::onDisposeInstance()");
  trace("fl_sound_manager_impl::onDisposeInstance()");
}

fl_manager::InstanceStatus fl_manager::status() { return sInstanceStatus; }

namespace {

// Destroys the instance and undoes what its creation set up around it.
void tearDownInstance() {
  // The instance goes first because its destructor still writes trace lines; the trace may be
  // destroyed only after that.
  sInstance.reset();
  fl::fl_trace_destroy();
  fl_pending_self_release();
}

}  // namespace

int32_t fl_manager::createInstance(int32_t width, int32_t height) {
  if (sInstanceStatus == InstanceStatus::DISPOSING) {
    fl_report_check(kManagerSource, __LINE__, "false");
    return -1;
  }
  if (!sInstance) {
    // While this status holds, a disposeInstance call made from the hook or from construction is
    // refused with -1.
    sInstanceStatus = InstanceStatus::INSTANCING;
    if (fl_application_hook) fl_application_hook->onCreationBegins();
    sUseNmAllocator = false;
    fl_pending_self_reset();
    // The trace has to exist before the constructor runs, since its first statements write to it.
    fl::fl_trace_create();
    sInstance = fl_make_unique<fl_manager_impl>(width, height);
    if (!sInstance) {
      fl_report_check(kManagerSource, __LINE__, "instance_");
      sInstanceStatus = InstanceStatus::NOT_INSTANCED;
      fl::fl_trace_destroy();
      fl_pending_self_release();
      return 0;
    }
  }
  fl_manager_impl& instance = *sInstance;
  if (!instance.stage_ || !instance.timerManager_ || !instance.urlLoaderManager_ || !instance.soundManager_) {
    // An instance that cannot run is not kept half-made: it goes, and a later call starts afresh.
    sInstanceView.store(nullptr, std::memory_order_release);
    tearDownInstance();
    sInstanceStatus = InstanceStatus::NOT_INSTANCED;
    return 0;
  }
  if (fl_application_hook) {
    if (auto root = fl_application_hook->makeContentRoot()) instance.stage_->addChild(root);
  }
  if (fl_application_hook) fl_application_hook->onInstanceCreated(width, height);
  // Published after the hook calls, so on a first creation current() still answers null inside
  // makeContentRoot and onInstanceCreated. The release store pairs with the acquire load in
  // current(), which makes the finished instance visible to the reading thread.
  sInstanceView.store(sInstance.get(), std::memory_order_release);
  sInstanceStatus = InstanceStatus::INSTANCED;
  return 1;
}

// Meant to be called repeatedly until it answers 1. The first call on a running instance starts
// the disposal; later calls find the status DISPOSING and go straight to draining.
int32_t fl_manager::disposeInstance() {
  if (sInstanceStatus == InstanceStatus::INSTANCING) {
    fl_report_check(kManagerSource, __LINE__, "false");
    return -1;
  }
  if (!sInstance) {
    if (sInstanceStatus != InstanceStatus::NOT_INSTANCED)
      fl_report_check(kManagerSource, __LINE__, "instanceStatus_ == InstanceStatus::NOT_INSTANCED");
    return 1;
  }
  fl_manager_impl& instance = *sInstance;
  if (sInstanceStatus == InstanceStatus::INSTANCED) {
    sInstanceStatus = InstanceStatus::DISPOSING;
    if (const auto frame = fw::frame::getMainFrame()) {
      // An open common dialog is ended according to its mode, 1 by closing and 2 by resetting, and
      // the mode returns to 0 in either case.
      const int mode = frame->getCommonDialogMode();
      if (mode == 1) frame->closeCommonDialog();
      if (mode == 2) frame->resetCommonDialog();
      frame->setCommonDialogMode(0);
    }
    if (fl_application_hook) fl_application_hook->onDisposalBegins();
    instance.dispose();
  }
  // Work remains, so the instance stays alive and published, and the status stays DISPOSING;
  // createInstance answers -1 until a later poll completes.
  if (instance.drainManagers()) return 0;
  instance.onDisposeInstance();
  // Cleared before the destruction so that a new current() call cannot obtain an instance that is
  // being torn down.
  sInstanceView.store(nullptr, std::memory_order_release);
  sInstance.reset();
  if (fl_application_hook) fl_application_hook->onInstanceDestroyed();
  fl::fl_trace_destroy();
  fl_pending_self_release();
  if (fl_application_hook) fl_application_hook->onDisposalFinished();
  // Set after the last hook call: a createInstance made from inside onDisposalFinished is still
  // refused.
  sInstanceStatus = InstanceStatus::NOT_INSTANCED;
  return 1;
}

}  // namespace brisk::flcore
