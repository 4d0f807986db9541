/*
 * Connects window events to the main frame and assembles the window layer the game uses.
 * installShellHooks turns the events into calls on an IWindowInputTarget, which is looked up anew
 * at each event and may be null. MainFrameWindowInput is the standard target, and
 * setWindowInputTarget can put another in its place. Size and move events also update the recorded
 * window sizes and placement, whether or not a target exists.
 */
#include "brisk/fw/platform/tov/windowhooks.h"

#include <SDL2/SDL_video.h>

#include <cmath>
#include <utility>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/keytables.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "platform/window/window.h"
#include "zu/tov/instance.h"

namespace brisk::fw::tovwrap {
namespace {

// value is the short side divided by the long one, so 16:9 is stored as 9 / 16 = 0.5625. One entry
// serves both orientations and only the message differs.
struct Ratio {
  float value;
  const char* landscape;
  const char* portrait;
};

// The cycle, in order; the current ratio is looked for among the first five only.
constexpr Ratio kRatios[] = {
    {0.5625f, "---------- Change aspect ratio -> 16:9 (ex. Almost Devices)",
     "---------- Change aspect ratio -> 9:16 (ex. Almost Devices)"},
    {0.69849247f, "---------- Change aspect ratio -> 199:139 (ex. iPad Pro 11\")",
     "---------- Change aspect ratio -> 139:199 (ex. iPad pro 11\")"},
    {0.75f, "---------- Change aspect ratio -> 4:3 (ex. iPad)", "---------- Change aspect ratio -> 3:4 (ex. iPad)"},
    {0.42857143f, "---------- Change aspect ratio -> 21:9 (ex. Xperia 1)",
     "---------- Change aspect ratio -> 9:21 (ex. Xperia 1)"},
    {0.46153846f, "---------- Change aspect ratio -> 19.5:9 (ex. iPhione X)",
     "---------- Change aspect ratio -> 9:19.5 (ex. iPhione X)"},
    {0.5f, "---------- Change aspect ratio -> 2:1 (ex. near Xperia XZ2 Compact)",
     "---------- Change aspect ratio -> 1:2 (ex. near Xperia XZ2 Compact)"},
};
constexpr int kRatioCount = int(std::size(kRatios));

// Handles the two debug keys and then passes the key on, so F1 and F2 reach the frame as well.
// With a modifier held they change nothing here. An action other than press or release is dropped.
void onKey(const std::function<IWindowInputTarget*()>& target, int key, int action, int mods) {
  IWindowInputTarget* frame = target();
  if (!frame) return;
  if (action == kKeyPress && mods == 0 && frame->isReady() && frame->debugMode()) {
    int width = 0, height = 0;
    windowSize(width, height);
    if (key == kKeyF1) {
      const AspectChange change = nextAspectRatio(width, height, frame->orientation());
      logPrintf("%s", change.message);
      setWindowSize(change.width, change.height);
    } else if (key == kKeyF2 && frame->orientation() == 0) {
      setWindowSize(height, width);
    }
  }
  if (action == kKeyPress || action == kKeyRelease) frame->inputKey(action, key, mods);
}

}  // namespace

// Keeps one side, the width in landscape or the height in portrait, and computes the other from
// the next ratio. Orientation 1 forces landscape and 2 portrait; otherwise the shape decides, a
// square counting as portrait. Example: 1280 x 720 matches the first entry, as 1280 * 0.5625 =
// 720, so the next one gives 1280 * 0.69849247 = 894.07 and the result is 1280 x 894.
AspectChange nextAspectRatio(int width, int height, int orientation) {
  const bool landscape = orientation == 1 || (orientation != 2 && height < width);
  const float along = float(landscape ? width : height), across = float(landscape ? height : width);
  int next = 0;
  for (int i = 0; i + 1 < kRatioCount; ++i) {
    // The tolerance of two pixels absorbs the fraction cut off below, so a size set by the
    // previous step is found again: 894 against 894.07. Without a match next stays 0, which is
    // also how the cycle closes: 1280 x 640, the last ratio, fits none of the entries tried and
    // leads back to 16:9.
    if (std::fabs(across - along * kRatios[i].value) < 2.0f) {
      next = (i + 1) % kRatioCount;
      break;
    }
  }
  const Ratio& r = kRatios[next];
  const int scaled = int(along * r.value);
  if (landscape) return {width, scaled, r.landscape};
  return {scaled, height, r.portrait};
}

// The hooks that need the frame each keep a copy of target, so the getter outlives this call. It
// runs once per event, and its result is tested before use because the frame can come and go.
void installShellHooks(std::function<IWindowInputTarget*()> target) {
  WindowHooks hooks;
  hooks.key = [target](int key, int, int action, int mods) { onKey(target, key, action, mods); };
  hooks.character = [target](uint32_t code) {
    IWindowInputTarget* frame = target();
    if (frame && frame->isInputAccepted()) frame->pushChar(int32_t(code));
  };
  hooks.framebufferSize = [target](int width, int height) {
    logPrintf("change framebuffer %d %d", width, height);
    // The event brings only the framebuffer size, so the window size is asked for separately;
    // setWindowSizes takes both. The windowSize hook does the same the other way round.
    int windowWidth = 0, windowHeight = 0;
    windowSize(windowWidth, windowHeight);
    setWindowSizes(windowWidth, windowHeight, width, height);
    IWindowInputTarget* frame = target();
    // The sizes above are recorded even while no frame is ready; only the notice to the frame
    // depends on it.
    if (frame && frame->isReady()) frame->onResolutionUpdated(width, height);
  };
  hooks.windowSize = [](int width, int height) {
    int fbWidth = 0, fbHeight = 0;
    framebufferSize(fbWidth, fbHeight);
    setWindowSizes(width, height, fbWidth, fbHeight);
    recordWindowSize(width, height);
  };
  hooks.windowMove = [](int x, int y) { setWindowPosition(x, y); };
  hooks.cursorPosition = [target](double x, double y) {
    IWindowInputTarget* frame = target();
    if (!frame) return;
    // The cursor comes in window units and is multiplied by the scale factors before the fraction
    // is cut: with a factor of 2, 100.5 becomes 201.
    float sx = 1, sy = 1;
    scaleFactors(sx, sy);
    frame->inputMousePosition(int(float(x) * sx), int(float(y) * sy));
  };
  hooks.cursorEnter = [target](bool entered) {
    IWindowInputTarget* frame = target();
    if (frame && frame->isInputAccepted()) frame->pushMouseInside(entered);
  };
  hooks.mouseButton = [target](int button, bool pressed, int) {
    IWindowInputTarget* frame = target();
    // Buttons numbered above 2 are dropped.
    if (frame && button <= 2) frame->inputMouseButton(button, pressed);
  };
  hooks.wheel = [target](double, double y) {
    if (IWindowInputTarget* frame = target()) frame->inputWheel(float(y));
  };
  hooks.iconify = [target](bool minimised) {
    IWindowInputTarget* frame = target();
    if (!frame || !frame->isReady()) return;
    if (minimised) {
      logPrintf("brisk suspend\n");
      frame->onSuspend();
    } else {
      logPrintf("brisk resume\n");
      frame->onResume();
    }
  };
  setWindowHooks(std::move(hooks));
}

namespace {

// Runs main-frame work that belongs to the render thread there, at the engine's next frame; with
// no engine running, at once.
void hooksOnRenderThread(std::function<void()> work) {
  if (!instance()) {
    work();
    return;
  }
  tovInvokeJobArgs args{};
  args.version = tovINVOKE_JOB_ARGS_VERSION;
  args.queue = 0;
  args.wait = 0;
  // The job takes work over by move, so whatever it captured stays alive until the job is done. A
  // refused job is logged and not tried again.
  if (tovInvokeJob(tovJob([work = std::move(work)](void*) { work(); }), &args) != tovSUCCESS)
    logPrintfError("window event for the main frame dropped: the engine took no job");
}

// The process-wide main frame as the window's hooks reach it. Raw input goes to its input part,
// which takes it on this thread; resolution, suspend and resume run on the render thread.
class MainFrameWindowInput final : public IWindowInputTarget {
public:
  bool isReady() const override { return mainFrameReady(); }
  bool debugMode() const override { return frame::debugSwitch(); }
  int orientation() const override { return getScreenOrientation(); }
  bool isInputAccepted() const override {
    // The shared_ptr keeps the frame alive between the null test and the use of its input part.
    // The input methods below hold it in the same way.
    const std::shared_ptr<frame::MainFrame> frame = frame::MainFrame::getInstance();
    return frame && frame->input().accepted();
  }
  void inputKey(int action, int key, int mods) override {
    if (auto frame = frame::MainFrame::getInstance()) frame->input().inputKey(action, key, mods);
  }
  void inputMousePosition(int x, int y) override {
    if (auto frame = frame::MainFrame::getInstance()) frame->input().inputMousePosition(x, y);
  }
  void inputMouseButton(int button, bool down) override {
    if (auto frame = frame::MainFrame::getInstance()) frame->input().inputMouseButton(button, down);
  }
  void inputWheel(float delta) override {
    if (auto frame = frame::MainFrame::getInstance()) frame->input().inputWheel(delta);
  }
  // Characters and the mouse-inside flag go straight to HidSys, past the frame's input part.
  // Whether input is accepted is not tested here: the hooks ask isInputAccepted before they call
  // either method.
  void pushChar(int32_t character) override {
    if (io::hid::HidSys* hid = io::hid::HidSys::instance()) hid->pushChar(character);
  }
  void pushMouseInside(bool inside) override {
    if (io::hid::HidSys* hid = io::hid::HidSys::instance()) hid->pushMouseInside(inside);
  }
  void onResolutionUpdated(int width, int height) override {
    forFrame([width, height](frame::MainFrame& frame) { frame.onResolutionUpdated(width, height); });
  }
  void onSuspend() override {
    forFrame([](frame::MainFrame& frame) { frame.onSuspend(); });
  }
  void onResume() override {
    forFrame([](frame::MainFrame& frame) { frame.onResume(); });
  }

private:
  // The frame is looked up on the calling thread and the job holds a shared_ptr to it, so it lives
  // until the job has run even if the process-wide frame is released meanwhile. With no frame
  // nothing is queued.
  static void forFrame(std::function<void(frame::MainFrame&)> call) {
    std::shared_ptr<frame::MainFrame> frame = frame::MainFrame::getInstance();
    if (!frame) return;
    hooksOnRenderThread([frame = std::move(frame), call = std::move(call)] { call(*frame); });
  }
};

// Built at first use. It returns a reference so that setWindowInputTarget can assign a new getter
// into it.
std::function<IWindowInputTarget*()>& inputTarget() {
  static MainFrameWindowInput mainFrameInput;
  static std::function<IWindowInputTarget*()> target = [] { return static_cast<IWindowInputTarget*>(&mainFrameInput); };
  return target;
}

// Without a work folder there is no place for the file: the size stays as the caller gave it, and
// no placement state is created here.
void loadPlacement(int* width, int* height) {
  const std::string& workDirectory = programFolders().workDirectory;
  if (!workDirectory.empty()) loadWindowPlacement(workDirectory, *width, *height);
}

// The saved position is applied before the window is shown, so that it does not appear elsewhere
// first. The size is read back afterwards, because the real one may differ from the one asked for.
// With no window, width and height stay as they were.
void showWindow(int* width, int* height) {
  restoreWindowPlacement();
  platform::window::Window* w = window();
  if (!w) return;
  SDL_ShowWindow(w->sdlWindow());
  takeClientSize();
  windowSize(*width, *height);
}

void installHooks() {
  // The getter reads inputTarget() at each event, so a later setWindowInputTarget takes effect
  // without installing the hooks again. An empty function set there counts as no target.
  installShellHooks([]() -> IWindowInputTarget* { return inputTarget() ? inputTarget()() : nullptr; });
}

// Drops the result; saveWindowPlacement decides itself whether a write is due, so this can be
// called often.
void savePlacement() { saveWindowPlacement(); }

}  // namespace

void setWindowInputTarget(std::function<IWindowInputTarget*()> target) { inputTarget() = std::move(target); }

// Only fills a table of function pointers and runs none of them, so it needs neither a window nor
// an engine. The layer slot starts out with this table.
WindowLayer gameWindowLayer() {
  WindowLayer layer;
  layer.initKeyTables = &initKeyTables;
  layer.loadPlacement = &loadPlacement;
  layer.createWindow = &createWindow;
  layer.pollMonitors = &pollMonitors;
  layer.showWindow = &showWindow;
  layer.installHooks = &installHooks;
  layer.pumpMessages = &pumpMessages;
  layer.destroyWindow = &destroyWindow;
  layer.inputKey = &postInputKey;
  layer.isCursorInClient = &isCursorInClient;
  layer.savePlacementIfSettled = &savePlacement;
  return layer;
}

}  // namespace brisk::fw::tovwrap
