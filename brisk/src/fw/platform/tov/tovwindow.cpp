/*
 * Runs the main window: it turns window messages into hook calls and key input, and keeps the
 * sizes, cursor, title and monitors that other code asks for. Messages go from pumpMessages or
 * getMessage through dispatchMessage to windowProc, which offers them to the engine first. All of
 * it shares one WindowState. Other threads reach the window through its atomic pointer and post
 * private messages, so that SDL calls for title, resizing and cursor happen where the queue is
 * drained. createWindow fills the state and destroyWindow empties it.
 */
#include "brisk/fw/platform/tov/tovwindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/keytables.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowlayer.h"
#include "brisk/fw/util/fileutil.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"
#include "zu/foundation/memory.h"
#include "zu/tov/instance.h"

namespace brisk::fw::tovwrap {
namespace win = platform::window;
namespace {

// Requests other threads hand to the main thread through the window's queue.
constexpr uint32_t kMsgApplyTitle = win::kMsgApp + 1;
// Carries the target x and y packed in lParam.
constexpr uint32_t kMsgWarpCursor = win::kMsgApp + 2;
// Carries key and action packed in wParam, scan code and modifiers in lParam; postInputKey and
// windowProc must agree on this order.
constexpr uint32_t kMsgInjectKey = win::kMsgApp + 3;
// A wParam other than 0 makes the window resizable.
constexpr uint32_t kMsgApplyResizable = win::kMsgApp + 4;

// The longest one pump waits for a message, so the run loop looks at its own state that often.
constexpr int kWindowPumpWaitMs = 50;

// Puts a in the low and b in the high 32 bits, so that one atomic holds a whole pair and a reader
// never gets x from one update and y from another. The casts through uint32_t stop a negative a
// from spilling its sign into b: (-1, 2) becomes 0x00000002FFFFFFFF.
int64_t packPair(int32_t a, int32_t b) { return int64_t(uint64_t(uint32_t(a)) | (uint64_t(uint32_t(b)) << 32)); }
void unpackPair(int64_t packed, int& a, int& b) {
  a = int32_t(uint32_t(uint64_t(packed)));
  b = int32_t(uint32_t(uint64_t(packed) >> 32));
}

// The unique_ptr owns the window, while shared is a plain pointer to the same object that must be
// cleared before the window goes. The title has its own mutex, and the packed pairs are atomics;
// the other fields have no lock.
struct WindowState {
  std::unique_ptr<win::Window> window;
  std::atomic<win::Window*> shared{nullptr};   // the window as other threads may ask for it
  WindowHooks hooks;
  KeyInput keys;
  bool minimised = false;
  bool tracking = false;                   // the cursor is known to be inside
  uint32_t messageTime = 0;                // time of the message being handled
  std::atomic<int64_t> lastCursor{0};      // x, y in client pixels
  std::atomic<int64_t> windowSize{0};
  std::atomic<int64_t> framebufferSize{0};
  std::vector<MonitorRecord> monitors;
  std::mutex titleMutex;
  std::string title;
};

WindowState& layer() {
  // Lives to process exit (other threads may still ask), so it is never freed: outside the engine's count.
  static WindowState* state = new (zuMemoryAllocate_Uncounted(sizeof(WindowState), 0)) WindowState;
  return *state;
}

bool isKeyMessage(uint32_t message) {
  return message == win::kMsgKeyDown || message == win::kMsgKeyUp || message == win::kMsgSysKeyDown ||
         message == win::kMsgSysKeyUp;
}

// The callbacks look up layer().hooks when they fire, not when they are wired, so they test for an
// empty hook each time.
void wireKeyInput() {
  WindowState& s = layer();
  s.keys.setKeyHook(
      [](void*, int key, int scanCode, int action, int mods) {
        if (layer().hooks.key) layer().hooks.key(key, scanCode, action, mods);
      },
      nullptr);
  s.keys.setButtonHook(
      [](void*, int button, bool pressed, int mods) {
        if (layer().hooks.mouseButton) layer().hooks.mouseButton(button, pressed, mods);
      },
      nullptr);
}

// Passes one key message to KeyInput. Releasing Shift and any Print Screen message take their own
// routes there; other keys go in as a plain press or release.
void handleKey(const win::MessageRecord& m) {
  const int key = translateKey(m.wParam, m.lParam);
  if (key == kKeyUnknown) return;
  // Keeps nine bits, the scan code with the extended flag above it: an lParam of 0x011D0001 gives
  // 0x11D. translateKey looks up the same nine bits.
  const int scanCode = int((m.lParam >> 16) & 0x1FF);
  const int mods = getKeyMods();
  const bool pressed = (m.lParam & win::kKeyReleasedBit) == 0;
  const uint32_t vk = uint32_t(m.wParam);
  KeyInput& keys = layer().keys;
  if (vk == win::kVkShift && !pressed) {
    keys.releaseShift(scanCode, mods);
    return;
  }
  if (vk == win::kVkSnapshot) {
    keys.printScreen(scanCode, mods);
    return;
  }
  keys.inputKey(key, scanCode, pressed ? kKeyPress : kKeyRelease, mods);
}

// Reports a position only when it differs from the last one, and reports entering on the first
// move after the cursor was outside. The position hook runs before the enter hook. As lastCursor
// starts at 0, 0, a first move to that point reports only the entering.
void handleMouseMove(int x, int y) {
  WindowState& s = layer();
  int lastX = 0, lastY = 0;
  unpackPair(s.lastCursor.load(std::memory_order_relaxed), lastX, lastY);
  if (x != lastX || y != lastY) {
    s.lastCursor.store(packPair(x, y), std::memory_order_relaxed);
    if (s.hooks.cursorPosition) s.hooks.cursorPosition(double(x), double(y));
  }
  if (!s.tracking) {
    s.tracking = true;
    if (s.hooks.cursorEnter) s.hooks.cursorEnter(true);
  }
}

void setIconFromFile(SDL_Window* window, const std::string& path) {
  const std::shared_ptr<util::FileBuffer> file = util::FileUtil::readFile(path.c_str());
  if (!file || file->size() <= 0) return;
  // The decoder is given a copy in nutmeg memory, not the file buffer itself. When decoding fails,
  // the copy is deleted here.
  void* data = nutmeg::NmMemoryObjectAttr::operator new(size_t(file->size()));
  if (!data) return;
  std::memcpy(data, file->data(), size_t(file->size()));
  int32_t width = 0, height = 0;
  void* pixels = nutmeg::NmDecodePng(data, size_t(file->size()), &width, &height);
  if (!pixels) {
    nutmeg::NmMemoryObjectAttr::operator delete(data);
    logPrintfWarn("window icon %s is no PNG image", path.c_str());
    return;
  }
  // The surface uses the decoded pixels in place, with rows of width * 4 bytes (256 for a 64 pixel
  // icon), so the pixels may be freed only after the surface. SDL_SetWindowIcon keeps its own
  // copy.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
  nutmeg::NmFreeImage(pixels);
}

}  // namespace

// Replaces all hooks at once; an empty WindowHooks switches them off.
void setWindowHooks(WindowHooks hooks) {
  layer().hooks = std::move(hooks);
  wireKeyInput();
}

// Starts from a fresh KeyInput, which must be wired again before key events can reach the hooks.
void initKeyTables() {
  layer().keys = KeyInput{};
  wireKeyInput();
}

// Makes a hidden window of fixed size, at least 1 by 1, and returns null on failure. The state
// keeps ownership; the returned pointer is only borrowed.
win::Window* createWindow(int width, int height) {
  WindowState& s = layer();
  win::WindowDesc desc;
  desc.title = "";
  desc.width = uint32_t(std::max(width, 1));
  desc.height = uint32_t(std::max(height, 1));
  desc.hidden = true;
  desc.resizable = false;
  s.window = win::Window::create(desc);
  if (!s.window) return nullptr;
  // Published only once the window exists, since from here other threads can post to it.
  s.shared.store(s.window.get());
  setWindow(s.window.get());
  s.minimised = false;
  s.tracking = false;
  {
    std::lock_guard<std::mutex> hold(s.titleMutex);
    s.title.clear();
  }
  // The icon needs the program directory, so the folders must be set up before the window;
  // otherwise it is left out.
  const std::string& programDirectory = programFolders().programDirectory;
  if (!programDirectory.empty()) setIconFromFile(s.window->sdlWindow(), programDirectory + "/prog.png");
  return s.window.get();
}

// Does nothing without a window. The shared pointer is cleared first, so later requests from other
// threads find no window and are refused.
void destroyWindow() {
  WindowState& s = layer();
  if (!s.window) return;
  s.shared.store(nullptr);
  setWindow(nullptr);
  std::unique_ptr<win::Window> closing = std::move(s.window);  // the procedure sees no window from here
  // The quit message ends the loop below, which takes the messages still queued and drops them
  // without dispatching.
  closing->postQuitMessage(0);
  win::MessageRecord m;
  while (closing->getMessage(m)) {
  }
  closing.reset();
  // What belonged to the window goes with it; the next window sets it again.
  setWindowHooks({});
  releaseWindowPlacement();
  // Swapping with an empty vector also gives back the memory, which clear() would keep; the title
  // is treated the same way.
  std::vector<MonitorRecord>().swap(s.monitors);
  std::lock_guard<std::mutex> lock(s.titleMutex);
  std::string().swap(s.title);
}

// The engine sees each message first, and what it handles goes no further. The window pointer may
// be null here, so the cases that use it test it.
int64_t windowProc(const win::MessageRecord& m) {
  WindowState& s = layer();
  win::Window* w = s.window.get();
  tovInstanceData* engine = instance();
  if (engine && tovWindowProc(engine, w, m.message, m.wParam, m.lParam)) return 0;
  switch (m.message) {
    case win::kMsgDestroy:
      if (w) w->postQuitMessage(0);
      return 0;
    case win::kMsgMove:
      // The words are read as signed because a window can lie left of or above the origin, at
      // negative coordinates.
      if (s.hooks.windowMove) s.hooks.windowMove(win::signedLowWord(uint64_t(m.lParam)), win::signedHighWord(uint64_t(m.lParam)));
      return 0;
    case win::kMsgSize: {
      const bool minimised = m.wParam == win::kSizeMinimized;
      // Size messages come for many reasons, so the iconify hook is called only when the minimised
      // state really changes.
      if (minimised != s.minimised) {
        s.minimised = minimised;
        if (s.hooks.iconify) s.hooks.iconify(minimised);
      }
      const int width = int(win::lowWord(uint64_t(m.lParam))), height = int(win::highWord(uint64_t(m.lParam)));
      // Both hooks get the size from the message, framebuffer first. The stored sizes don't change
      // here; takeClientSize or setWindowSizes does that.
      if (s.hooks.framebufferSize) s.hooks.framebufferSize(width, height);
      if (s.hooks.windowSize) s.hooks.windowSize(width, height);
      return 0;
    }
    case win::kMsgActivate:
      // Losing activation is passed on as lost focus; gaining it clears the key state, but only
      // when a key hook is set.
      if (win::lowWord(m.wParam) == win::kActivateInactive) inputWindowFocus(false);
      else if (s.hooks.key) s.keys.clear();
      return 0;
    case win::kMsgClose:
      requestClose();  // the window stays; the main frame finishes first
      return 1;
    case win::kMsgKeyDown:
    case win::kMsgKeyUp:
    case win::kMsgSysKeyDown:
    case win::kMsgSysKeyUp:
      if (s.hooks.key) handleKey(m);
      return 0;
    case win::kMsgChar:
      // Lets through 32 to 126 and everything above 159, which leaves out the control characters 0
      // to 31 and 127 to 159.
      if (s.hooks.character && ((m.wParam >= 32 && m.wParam <= 126) || m.wParam > 159))
        s.hooks.character(uint32_t(m.wParam));
      return 0;
    case win::kMsgMouseMove:
      handleMouseMove(win::signedLowWord(uint64_t(m.lParam)), win::signedHighWord(uint64_t(m.lParam)));
      return 0;
    case win::kMsgLButtonDown:
    case win::kMsgLButtonUp:
    case win::kMsgRButtonDown:
    case win::kMsgRButtonUp:
    case win::kMsgMButtonDown:
    case win::kMsgMButtonUp: {
      if (!s.hooks.mouseButton) return 0;
      // Gives 0 for left, 1 for right and 2 for middle. The comparisons rely on the message values
      // rising in that order, with each button's down and up next to each other.
      const int button = m.message <= win::kMsgLButtonUp ? 0 : m.message <= win::kMsgRButtonUp ? 1 : 2;
      const bool pressed = m.message == win::kMsgLButtonDown || m.message == win::kMsgRButtonDown ||
                           m.message == win::kMsgMButtonDown;
      s.keys.inputButton(button, pressed, getKeyMods());
      return 0;
    }
    case win::kMsgMouseWheel:
      // Dividing by kWheelDelta makes one full notch 1.0, and finer wheels give fractions.
      if (s.hooks.wheel) s.hooks.wheel(0.0, win::signedHighWord(m.wParam) / double(win::kWheelDelta));
      return 0;
    case win::kMsgMouseHWheel:
      // The horizontal direction is turned round before it reaches the hook, unlike the vertical
      // one.
      if (s.hooks.wheel) s.hooks.wheel(-(win::signedHighWord(m.wParam) / double(win::kWheelDelta)), 0.0);
      return 0;
    case win::kMsgMouseLeave:
      // Clearing this lets the next mouse move report entering again.
      s.tracking = false;
      if (s.hooks.cursorEnter) s.hooks.cursorEnter(false);
      return 0;
    case kMsgApplyTitle:
      if (w) {
        // Reads the title as it is now, not as it was when the message was posted, so after two
        // quick changes both messages set the newer text. The lock is held while SDL reads the
        // string.
        std::lock_guard<std::mutex> hold(s.titleMutex);
        SDL_SetWindowTitle(w->sdlWindow(), s.title.c_str());
      }
      return 0;
    case kMsgApplyResizable:
      if (w) w->setResizable(m.wParam != 0);
      return 0;
    case kMsgInjectKey: {
      int key = 0, action = 0, scanCode = 0, mods = 0;
      unpackPair(int64_t(m.wParam), key, action);
      unpackPair(m.lParam, scanCode, mods);
      inputKey(key, scanCode, action, mods);
      return 0;
    }
    case kMsgWarpCursor: {
      int x = 0, y = 0;
      unpackPair(m.lParam, x, y);
      if (w) SDL_WarpMouseInWindow(w->sdlWindow(), x, y);
      return 0;
    }
    default:
      return 0;
  }
}

// Returns false when there is no window, so a loop on it ends then too.
bool getMessage(win::MessageRecord& message) {
  win::Window* w = layer().window.get();
  if (!w) return false;
  return w->getMessage(message);
}

void dispatchMessage(const win::MessageRecord& message) {
  // translateKey compares this time with the next message to recognise AltGr, so messages should
  // come through here and not go straight to windowProc.
  layer().messageTime = message.time;
  windowProc(message);
}

void pumpMessages() {
  win::Window* w = layer().window.get();
  if (!w) return;
  win::MessageRecord m;
  // Waits for the first message up to the limit, then handles all that are queued without waiting
  // again.
  if (w->waitMessage(kWindowPumpWaitMs))
    while (w->peekMessage(m, true)) dispatchMessage(m);
}

// Asks the window for the keys held now and builds a bit mask; either Windows key sets the super
// bit. Without a window the result is 0.
int getKeyMods() {
  const win::Window* w = layer().window.get();
  if (!w) return 0;
  int mods = 0;
  if (w->isKeyDown(win::kVkShift)) mods |= kModShift;
  if (w->isKeyDown(win::kVkControl)) mods |= kModControl;
  if (w->isKeyDown(win::kVkMenu)) mods |= kModAlt;
  if (w->isKeyDown(win::kVkLWin) || w->isKeyDown(win::kVkRWin)) mods |= kModSuper;
  return mods;
}

// Returns kKeyUnknown for keys that must not be reported, and handleKey then drops the message.
int translateKey(uint64_t wParam, int64_t lParam) {
  if (wParam == win::kVkControl) {
    if (lParam & win::kKeyExtendedBit) return kKeyRightControl;
    // AltGr arrives as a left control followed, at the same time, by a right Alt: the control is
    // not the user's.
    win::Window* w = layer().window.get();
    win::MessageRecord next;
    // Peeks without removing, so the Alt message stays queued and is handled in its own turn.
    if (w && w->peekMessage(next, false) && isKeyMessage(next.message) && next.wParam == win::kVkMenu &&
        (next.lParam & win::kKeyExtendedBit) && next.time == layer().messageTime)
      return kKeyUnknown;
    return kKeyLeftControl;
  }
  if (wParam == win::kVkProcessKey) return kKeyUnknown;  // the input method took the key
  return keyFromScanCode(int((lParam >> 16) & 0x1FF));
}

void inputKey(int key, int scanCode, int action, int mods) { layer().keys.inputKey(key, scanCode, action, mods); }

// For other threads: the key travels through the queue and reaches inputKey when the message is
// dispatched. It is dropped when there is no window.
void postInputKey(int key, int scanCode, int action, int mods) {
  if (win::Window* w = layer().shared.load())
    w->postMessage(kMsgInjectKey, uint64_t(packPair(key, action)), packPair(scanCode, mods));
}

void inputWindowFocus(bool focused) { layer().keys.inputWindowFocus(focused); }

// Rebuilds the list from nothing, so it ends up empty when video can't be acquired. The release at
// the end pairs with that acquire, so a return added in between must release too.
void pollMonitors() {
  WindowState& s = layer();
  s.monitors.clear();
  if (!win::acquireVideo()) return;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    MonitorRecord record;
    const char* name = SDL_GetDisplayName(i);
    // A missing name is treated as empty, and a long one is cut to 31 characters.
    record.area.name.assign(name ? name : "", 0, 31);
    if (record.area.name.empty()) break;
    record.area.x = bounds.x;
    record.area.y = bounds.y;
    record.area.width = bounds.w;
    record.area.height = bounds.h;
    float hdpi = 0, vdpi = 0;
    // A display that reports no usable density gets kLogicalDpi, which also keeps the divisions
    // below from dividing by zero.
    if (SDL_GetDisplayDPI(i, nullptr, &hdpi, &vdpi) != 0 || hdpi <= 0 || vdpi <= 0) hdpi = vdpi = float(kLogicalDpi);
    // Pixels divided by dots per inch give inches, and 25.4 turns them into millimetres: 1920
    // pixels at 96 dpi are 508 mm.
    record.widthMm = int32_t(bounds.w * 25.4f / hdpi);
    record.heightMm = int32_t(bounds.h * 25.4f / vdpi);
    s.monitors.push_back(record);
  }
  win::releaseVideo();
}

// The reference shows the live list, so the next pollMonitors or destroyWindow changes what it
// holds.
const std::vector<MonitorRecord>& monitors() { return layer().monitors; }

void setWindowPos(int x, int y) {
  WindowState& s = layer();
  if (s.window) SDL_SetWindowPosition(s.window->sdlWindow(), x, y);
  // The hook is told the requested position at once, even when there is no window to move.
  if (s.hooks.windowMove) s.hooks.windowMove(x, y);
}

void setWindowSize(int width, int height) {
  win::Window* w = layer().window.get();
  if (!w || width <= 0 || height <= 0) return;
  w->resize(uint32_t(width), uint32_t(height));  // nothing when the client has that size already
}

void windowSize(int& width, int& height) { unpackPair(layer().windowSize.load(std::memory_order_relaxed), width, height); }
void framebufferSize(int& width, int& height) {
  unpackPair(layer().framebufferSize.load(std::memory_order_relaxed), width, height);
}

// Gives framebuffer pixels per window unit: a 1280 wide window with a 2560 wide framebuffer has x
// = 2.0. Until a window size is stored, both factors are 1.
void scaleFactors(float& x, float& y) {
  int ww = 0, wh = 0, fw = 0, fh = 0;
  windowSize(ww, wh);
  framebufferSize(fw, fh);
  if (ww > 0 && wh > 0) {
    x = float(fw) / float(ww);
    y = float(fh) / float(wh);
  } else {
    x = y = 1.0f;
  }
}

// Each pair is stored whole, but the two are separate stores, so a reader on another thread may
// briefly see a new window size with the old framebuffer size.
void setWindowSizes(int windowWidth, int windowHeight, int framebufferWidth, int framebufferHeight) {
  layer().windowSize.store(packPair(windowWidth, windowHeight), std::memory_order_relaxed);
  layer().framebufferSize.store(packPair(framebufferWidth, framebufferHeight), std::memory_order_relaxed);
}

// Copies the sizes from the window into the atomics that other threads read; without a window the
// last sizes stay.
void takeClientSize() {
  win::Window* w = layer().window.get();
  if (!w) return;
  uint32_t width = 0, height = 0;
  w->size(width, height);
  uint32_t fbWidth = 0, fbHeight = 0;
  w->drawableSize(fbWidth, fbHeight);
  setWindowSizes(int(width), int(height), int(fbWidth), int(fbHeight));
}

void lastCursorPosition(int& x, int& y) { unpackPair(layer().lastCursor.load(std::memory_order_relaxed), x, y); }

}  // namespace brisk::fw::tovwrap

namespace brisk::fw {
namespace win = platform::window;

// True means that the request was posted, not that the title already shows. A null text counts as
// empty.
bool setWindowTitle(const char* text) {
  tovwrap::WindowState& s = tovwrap::layer();
  win::Window* w = s.shared.load();
  if (!w) return false;
  {
    std::lock_guard<std::mutex> hold(s.titleMutex);
    // Stored before the message is posted, so the handler finds this text or a newer one.
    s.title = text ? text : "";
  }
  w->postMessage(tovwrap::kMsgApplyTitle);
  return true;
}

bool setWindowResizable(bool resizable) {
  win::Window* w = tovwrap::layer().shared.load();
  if (!w) return false;
  w->postMessage(tovwrap::kMsgApplyResizable, resizable ? 1 : 0);
  return true;
}

// Returns a copy made under the lock; it can be ahead of the title on screen while the message
// waits.
std::string windowTitle() {
  tovwrap::WindowState& s = tovwrap::layer();
  std::lock_guard<std::mutex> hold(s.titleMutex);
  return s.title;
}

// Moves the cursor relative to its last handled position and keeps it inside the client area: in
// an 800 wide window, x = 790 with dx = 20 gives 799.
bool warpCursor(int dx, int dy) {
  win::Window* w = tovwrap::layer().shared.load();
  if (!w) return false;
  int width = 0, height = 0, x = 0, y = 0;
  tovwrap::windowSize(width, height);
  tovwrap::lastCursorPosition(x, y);
  // The inner max keeps the upper bound from falling below 0 when no size is known, as std::clamp
  // needs ordered bounds.
  const int targetX = std::clamp(x + dx, 0, std::max(width - 1, 0));
  const int targetY = std::clamp(y + dy, 0, std::max(height - 1, 0));
  // Nothing is posted when the cursor would stay where it is, yet the call still counts as a
  // success.
  if (targetX != x || targetY != y) w->postMessage(tovwrap::kMsgWarpCursor, 0, tovwrap::packPair(targetX, targetY));
  return true;
}

bool isCursorInClient() {
  if (!tovwrap::layer().shared.load()) return false;
  int width = 0, height = 0, x = 0, y = 0;
  tovwrap::windowSize(width, height);
  tovwrap::lastCursorPosition(x, y);
  // The right and bottom edges are outside: at width 800, x = 799 is in and 800 is not. A size of
  // zero therefore never contains the cursor.
  return x >= 0 && x < width && y >= 0 && y < height;
}

}  // namespace brisk::fw
