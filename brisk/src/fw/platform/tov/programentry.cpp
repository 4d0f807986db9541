#include "brisk/fw/platform/tov/programentry.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/platform/tov/joysticks.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowlayer.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/src/flcore/fl_manager.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/os/lockfile.h"
#include "platform/window/gamepad.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "zu/tov/behavior.h"
#include "zu/tov/instance.h"

namespace brisk::fw {
namespace {

// Between two finalise polls after the loop; the render thread keeps running meanwhile.
constexpr std::chrono::nanoseconds kFinalizePollInterval{14285000};
constexpr float kFinalizeFrameTime = 0.014285f;
constexpr int kInitializePollsPerFrame = 64;
// A FL runtime still there after the main frame finished is disposed with up to this many polls,
// a millisecond apart (its managers drain their loads and sounds).
constexpr int kFlDisposePolls = 3000;

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Stands in for the main frame until it exists: ready at once, running until asked to quit.
class IdleMainFrame final : public frame::IRunnableMainFrame {
public:
  int onInitialize(float) override { return 1; }
  int onUpdate(float) override { return quit_.load() ? frame::kQuitResult : 0; }
  void onDraw() override {}
  void onPostDraw() override {}
  int onFinalize(float) override { return 1; }
  void onResolutionUpdated(int, int) override {}
  void requestQuit() override { quit_.store(true); }
  void setFrameStartStamp(int64_t) override {}
  void measureFrameTime() override {}
  void setCursorInside(bool) override {}
  void setKeyInjectionHook(KeyInjection) override {}
  void setCommandLine(int, char**) override {}

private:
  std::atomic<bool> quit_{false};
};

MainFrameMaker idleMainFrameMaker() {
  auto held = std::make_shared<std::shared_ptr<frame::IRunnableMainFrame>>();
  MainFrameMaker maker;
  maker.create = [held](int, int, int) {
    if (!*held) *held = std::make_shared<IdleMainFrame>();
    return *held;
  };
  maker.release = [held] { held->reset(); };
  return maker;
}

MainFrameMaker& mainFrameMaker() {
  static MainFrameMaker maker = idleMainFrameMaker();
  return maker;
}

// What one run keeps; set on the main thread before the engine calls the behaviour's hooks.
struct RunState {
  std::shared_ptr<frame::IRunnableMainFrame> frame;
  std::atomic<bool> windowReady{false};
  std::atomic<bool> mainFrameReady{false};
  std::atomic<int> framebufferWidth{0};
  std::atomic<int> framebufferHeight{0};
  // Frame steps: 0 initialising, 1 running.
  int stepState = 0;
  int64_t previousStep = 0;
  // The main frame's update result once it has finished.
  std::atomic<int> finishResult{0};
  // Game pads are read while the window exists.
  bool joysticksAcquired = false;
};

RunState& run() {
  static RunState state;
  return state;
}

std::atomic<bool> closeRequested_s{false};

void resetRun() {
  RunState& state = run();
  state.frame.reset();
  state.windowReady.store(false);
  state.mainFrameReady.store(false);
  state.stepState = 0;
  state.previousStep = 0;
  state.finishResult.store(0);
  closeRequested_s.store(false);
}

// A start-up failure: the log sink drops lines until the configuration is read, so the line also
// goes to standard error.
void reportFailure(const std::string& line) {
  logPrintfError("%s", line.c_str());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Drives the main frame from the engine's frame passes (render thread). Closing the window only
// records the request; the next update hands it to the main frame, which finishes through its own
// steps; then the behaviour goes inactive and posts WM_CLOSE so the message loop ends.
class BriskBehavior final : public tov::UserBehavior<BriskBehavior> {
public:
  void onUpdate() override {
    if (!active_.load()) return;
    RunState& state = run();
    if (closeRequested() && state.frame) state.frame->requestQuit();
    if (stepMainFrame()) {
      active_.store(false);
      if (platform::window::Window* window = tovwrap::window()) {
        // Nothing is drawn from here on: the window keeps its last picture, and the render thread
        // no longer presents into it, so the shutdown's work on that thread (and the thread's end)
        // waits for no present, however slowly the machine presents.
        window->setEnabled(false);
        window->postMessage(platform::window::kMsgClose);
      }
    }
  }
  void onLateUpdate() override {
    if (!active_.load()) return;
    if (run().frame) run().frame->setFrameStartStamp(steadyNow());
  }
  void onPostDraw() override {
    if (!active_.load()) return;
    drawMainFrame();
    if (run().frame) run().frame->measureFrameTime();
    if (windowLayer().savePlacementIfSettled) windowLayer().savePlacementIfSettled();
  }

  bool active() const { return active_.load(); }

private:
  std::atomic<bool> active_{true};
};

// Runs `work` on the render thread between frames and waits for it.
void onRenderThread(const std::function<void()>& work) {
  tovInvokeJobArgs args{};
  args.version = tovINVOKE_JOB_ARGS_VERSION;
  args.queue = 0;
  args.data = nullptr;
  args.wait = 1;
  tovInvokeJob(tovJob([work](void*) { work(); }), &args);
}

void loopGraphics() {
  zuGrab<BriskBehavior> behavior(new BriskBehavior());
  tov::Instance* engine = tovwrap::itov();
  // Made between frames, so no frame sees it half connected or unnamed.
  onRenderThread([&] {
    behavior->create(engine);
    if (tov::Behavior* piece = behavior->behavior()) {
      if (tov::Node* node = piece->owner()) node->setName("briskbehavior");
      piece->setExecutionOrder(uint16_t(-1));  // before every ordinary behaviour
    }
  });
  // A WM_QUIT does not end this loop; only the behaviour going inactive does.
  while (behavior->active()) {
    if (windowLayer().pumpMessages) {
      windowLayer().pumpMessages();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  onRenderThread([&] { behavior->destroy(); });
}

void loopHeadless() {
  while (!stepMainFrame()) {
  }
}

// 0 when the main frame finished after a quit; the failure's status otherwise.
int statusOfFinish(int result) {
  if (result >= 0 || result == frame::kQuitResult) return kExitOk;
  reportFailure("main frame ended in failure (error: " + std::to_string(result) + ")");
  return kExitFailed;
}

}  // namespace

void requestClose() { closeRequested_s.store(true); }
bool closeRequested() { return closeRequested_s.load(); }
void clearCloseRequest() { closeRequested_s.store(false); }

void setMainFrameMaker(MainFrameMaker maker) {
  mainFrameMaker() = maker.create ? std::move(maker) : idleMainFrameMaker();
}

bool windowReady() { return run().windowReady.load(); }
bool mainFrameReady() { return run().mainFrameReady.load(); }
int framebufferWidth() { return run().framebufferWidth.load(); }
int framebufferHeight() { return run().framebufferHeight.load(); }
void setFramebufferSize(int width, int height) {
  run().framebufferWidth.store(width);
  run().framebufferHeight.store(height);
}

int initGraphics() {
  int width = brisk::game::initialScreenWidth();
  int height = brisk::game::initialScreenHeight();
  const int orientation = getScreenOrientation();
  if ((orientation == 1 && height > width) || (orientation == 2 && width > height)) std::swap(width, height);
  // Sizes are in logical pixels (96 per inch): no scaling.
  const WindowLayer& layer = windowLayer();
  if (layer.loadPlacement) layer.loadPlacement(&width, &height);
  setFramebufferSize(width, height);

  int status = 0;
  const int created = tovwrap::createInstance(width, height, &status);
  if (created != 0) {
    reportFailure("tovの初期化に失敗(error: " + std::to_string(tovwrap::window() ? status : created) + ")");
    return -1;
  }
  run().windowReady.store(true);
  // The pads' state is refreshed as the window's events are pumped and read by each frame step.
  run().joysticksAcquired = platform::window::acquireJoysticks();

  // The GUI drawing layer draws on the render thread with the engine's draw handle.
  int drawLayer = 0;
  onRenderThread([&] { drawLayer = nutmeg::NmDwApi::initialize(tovGetDrawHandle(tovwrap::instance())); });
  if (drawLayer != 0) {
    reportFailure("NmDwApi初期化");
    return -4;
  }

  if (layer.showWindow) layer.showWindow(&width, &height);
  setFramebufferSize(width, height);
  debugPrint(("InitialScreenSize: " + std::to_string(width) + "x" + std::to_string(height) + "\n").c_str());
  debugPrint(("InitialFramebufferSize: " + std::to_string(width) + "x" + std::to_string(height) +
              " (scale:1x1)\n")
                 .c_str());
  if (layer.installHooks) layer.installHooks();
  return 0;
}

bool stepMainFrame() {
  RunState& state = run();
  if (!state.frame) return true;
  const int64_t now = steadyNow();
  if (state.stepState == 0) {
    // The initialise's steps wait no frame for one another (those that wait for a thread or a load
    // answer 0 until it is there): up to this many polls a frame.
    int initialized = 0;
    for (int poll = 0; poll < kInitializePollsPerFrame && (initialized = state.frame->onInitialize(0.0f)) == 0; ++poll) {
    }
    if (initialized > 0) {
      state.mainFrameReady.store(true);
      state.frame->onResolutionUpdated(framebufferWidth(), framebufferHeight());
      state.previousStep = now;
      state.stepState = 1;
      state.frame->setKeyInjectionHook([](int action, int key, int mods) {
        if (frame::debugSwitch() && windowLayer().inputKey) windowLayer().inputKey(key, 0, action, mods);
      });
    }
    return false;
  }
  const float delta = float((now - state.previousStep) / 1000) * 0.000001f;
  state.frame->setCursorInside(windowLayer().isCursorInClient && windowLayer().isCursorInClient());
  pollJoysticks(delta);
  const int result = state.frame->onUpdate(delta);
  state.previousStep = now;
  if (result == 0) return false;
  state.finishResult.store(result);
  return true;
}

void drawMainFrame() {
  RunState& state = run();
  if (!state.frame) return;
  state.frame->applyGuiViewportOffset();
  state.frame->onDraw();
  state.frame->onPostDraw();
  nutmeg::NmDwApi::flush();
}

int runMain(int argc, char** argv) {
  resetRun();
  setFramebufferSize(brisk::game::initialScreenWidth(), brisk::game::initialScreenHeight());
  const bool headless = isWindowlessMode();
  setWindowless(headless);
  setConsoleAttached(isatty(STDOUT_FILENO) == 1);
  addLogSinkSlot();

  int status = kExitOk;
  bool started = true;
  if (!headless && initGraphics() < 0) {
    started = false;
    status = kExitFailed;
  }
  if (started) {
    RunState& state = run();
    state.frame = mainFrameMaker().create(framebufferWidth(), framebufferHeight(), headless ? kMainFrameWindowless : 0);
    if (nutmeg::NmOsMemorySpace* space = nutmeg::NmOsMemorySpace::instance()) space->setTracking(true);
    if (!state.frame) {
      reportFailure("the main frame could not be made");
      status = kExitFailed;
    } else {
      state.frame->setCommandLine(argc, argv);
      if (headless) {
        loopHeadless();
      } else {
        loopGraphics();
      }
      state.frame->setCommandLine(0, nullptr);
      status = statusOfFinish(state.finishResult.load());
    }
  }

  // Shutdown. The render thread still runs and presents into the window until the engine instance
  // is destroyed, so the window goes last.
  if (std::shared_ptr<frame::IRunnableMainFrame> frame = run().frame) {
    int finalized = 0;
    while ((finalized = frame->onFinalize(kFinalizeFrameTime)) == 0) std::this_thread::sleep_for(kFinalizePollInterval);
    // The finalise reports the frame's result again: the quit code is no failure.
    if (finalized < 0 && finalized != frame::kQuitResult && status == kExitOk) {
      reportFailure("main frame finalise failed (error: " + std::to_string(finalized) + ")");
      status = kExitFailed;
    }
    // A quit that named its status ends the program with it, once everything was torn down.
    if (status == kExitOk) status = frame->exitStatus();
  }
  // The FL runtime goes in order while the log, the engine and its threads are all still there:
  // one left behind (made by a late resize after the application frame had finished) would
  // otherwise go among the static destructors after main, logging into a torn-down log and
  // joining its loader threads there.
  if (flcore::fl_manager::current() != nullptr) {
    const auto disposeFlRuntime = [] {
      for (int poll = 0; poll < kFlDisposePolls && flcore::fl_manager::disposeInstance() == 0; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    if (tovwrap::instance()) {
      onRenderThread(disposeFlRuntime);
    } else {
      disposeFlRuntime();
    }
  }
  run().frame.reset();
  mainFrameMaker().release();
  if (tovwrap::instance()) onRenderThread([] { nutmeg::NmDwApi::finalize(); });
  tovwrap::destroyInstance();
  if (tovwrap::window()) {
    if (windowLayer().destroyWindow) windowLayer().destroyWindow();
    tovwrap::setWindow(nullptr);
  }
  run().windowReady.store(false);
  run().mainFrameReady.store(false);
  if (run().joysticksAcquired) {
    platform::window::releaseJoysticks();
    run().joysticksAcquired = false;
  }
  return status;
}

int startProgram(int argc, char** argv) {
  if (!setupDirectories(brisk::game::getApplicationId())) {
    reportFailure("the program and work folders could not be set up");
    return kExitFailed;
  }
  // One start a work folder: a second one would write the save data, settings and data root that the
  // first holds. The lock goes with the process, however it ends.
  platform::os::LockFile workFolderLock;
  const std::string lockPath = frame::workingFolder() + "/" + kWorkFolderLockName;
  if (!workFolderLock.acquire(lockPath)) {
    if (workFolderLock.heldElsewhere()) {
      reportFailure("the game is already running in " + frame::workingFolder() + ": this start ends");
      return kExitFailed;
    }
    logPrintfWarn("the work folder's lock %s could not be made: a second start would not be noticed", lockPath.c_str());
  }
  const int status = runMain(argc, argv);
  openExitPage();
  return status;
}

}  // namespace brisk::fw
