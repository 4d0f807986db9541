// The event half of the window: SDL events become window messages, and the message queue is read
// as the window procedure's callers expect (peek, get, wait, quit).
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/window/keys.h"
#include "platform/window/text_entry.h"
#include "platform/window/window.h"
#include "platform/window/window_registry.h"

namespace platform::window {
namespace {

// Guards registry. routeEvent holds it through the whole of translateEvent, so a window can't be
// unregistered from another thread while it handles an event. Two rules follow: the lock order is
// registryMutex, then a window's postedMutex_, and nothing reached from translateEvent or
// displayIndex() may call the four registry functions below, because the mutex is not recursive.
std::mutex registryMutex;
std::vector<Window*> registry;

// The longest the message wait sleeps before pumping again, well within a frame. It sleeps on the
// posted queue, not on SDL's wait: that one waits on the display connection, which the GL driver
// shares, and every reply meant for the render thread would wake it at once, over and over. SDL also
// turns a caught SIGINT or SIGTERM into its quit event only when it pumps.
constexpr int kWaitSliceMs = 4;

// The buttons come from the caller's SDL mask, but Shift and Control are read from SDL's modifier
// state at the time of the call, not at the time of the event.
uint64_t mouseKeyBits(uint32_t buttons) {
  uint64_t bits = 0;
  if (buttons & SDL_BUTTON_LMASK) bits |= kMkLButton;
  if (buttons & SDL_BUTTON_RMASK) bits |= kMkRButton;
  if (buttons & SDL_BUTTON_MMASK) bits |= kMkMButton;
  if (buttons & SDL_BUTTON_X1MASK) bits |= kMkXButton1;
  if (buttons & SDL_BUTTON_X2MASK) bits |= kMkXButton2;
  const SDL_Keymod mods = SDL_GetModState();
  if (mods & KMOD_SHIFT) bits |= kMkShift;
  if (mods & KMOD_CTRL) bits |= kMkControl;
  return bits;
}

// The 16-bit casts keep negative coordinates as two's complement: x = -1 is stored as 0xFFFF, so a
// reader has to sign-extend each half.
int64_t pointLParam(int32_t x, int32_t y) { return makeLParam(static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }

// The next code point of UTF-8 text; malformed bytes are skipped one at a time.
bool nextCodePoint(const unsigned char*& p, uint32_t& cp) {
  while (*p) {
    const unsigned char lead = *p;
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      ++p;
      continue;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three extra bytes. E2 82 AC has extra = 2 and goes 0x2, 0x82, 0x20AC.
    uint32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
    int i = 1;
    for (; i <= extra; ++i) {
      // The terminating zero is no continuation byte either, so a sequence cut off by the end of
      // the text stops here and nothing past the terminator is read.
      if ((p[i] & 0xC0) != 0x80) break;
      value = (value << 6) | (p[i] & 0x3F);
    }
    // Only the lead byte is dropped, since the byte that broke the sequence may itself start a
    // valid character.
    if (i <= extra) {
      ++p;
      continue;
    }
    p += extra + 1;
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, surrogates and values above the Unicode range. C0 80 decodes to 0,
    // below the least value 0x80 for two bytes, and is passed over whole because p has already
    // moved.
    if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) continue;
    cp = value;
    return true;
  }
  return false;
}

uint32_t eventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    // SDL numbers its windows from 1, so 0 is free to mean "no window". Event types not listed
    // here also reach the pumping window, whose translateEvent ignores those it has no case for.
    default: return 0;
  }
}

}  // namespace

void registerWindow(Window* window) {
  std::lock_guard<std::mutex> hold(registryMutex);
  registry.push_back(window);
}

void unregisterWindow(Window* window) {
  std::lock_guard<std::mutex> hold(registryMutex);
  // Removes every entry equal to the pointer; a window that was not registered changes nothing.
  registry.erase(std::remove(registry.begin(), registry.end(), window), registry.end());
  // The list outlives every window: its storage goes with the last one, not after the exit's leak report.
  if (registry.empty()) std::vector<Window*>().swap(registry);
}

bool anyWindow() {
  std::lock_guard<std::mutex> hold(registryMutex);
  return !registry.empty();
}

int firstWindowDisplay() {
  std::lock_guard<std::mutex> hold(registryMutex);
  // The front entry is the longest-registered window still in the list.
  return registry.empty() ? -1 : registry.front()->displayIndex();
}

// True for the current SDL window's id and for the ids of those it replaced; retired tells the two
// apart and is written on every call.
bool Window::ownsWindowId(uint32_t id, bool& retired) const {
  retired = false;
  if (id == SDL_GetWindowID(window_)) return true;
  retired = std::find(retiredIds_.begin(), retiredIds_.end(), id) != retiredIds_.end();
  return retired;
}

// Events without a window (quit, and keys while no window has the focus) go to the pumping window;
// events of a window without an object here are dropped.
void routeEvent(const ::SDL_Event& event, Window* pumping) {
  if (event.type == Window::wakeEventType()) return;  // its message was queued by the post
  const uint32_t id = eventWindowId(event);
  if (id == 0) {
    pumping->translateEvent(event, false);
    return;
  }
  std::lock_guard<std::mutex> hold(registryMutex);
  for (Window* w : registry) {
    bool retired = false;
    if (w->ownsWindowId(id, retired)) {
      // Input from a replaced SDL window is still translated; the retired flag holds back only its
      // window-state events.
      w->translateEvent(event, retired);
      return;
    }
  }
}

// Only stores the text; pumpEvents gives it to SDL on the pumping thread. True therefore means
// accepted, not yet set, and a second call before the next pump replaces the first text.
bool Window::setClipboardText(std::string text) {
  if (offscreen_) return false;
  {
    std::lock_guard<std::mutex> hold(clipboardMutex_);
    clipboardText_ = std::move(text);
    clipboardPending_ = true;
  }
  SDL_Event wake{};
  wake.type = wakeEventType();
  wake.user.data1 = this;
  SDL_PushEvent(&wake);
  return true;
}

void Window::pumpEvents() {
  {
    std::lock_guard<std::mutex> hold(clipboardMutex_);
    // The flag decides, not the text, so an empty string is passed on as well.
    if (clipboardPending_) SDL_SetClipboardText(clipboardText_.c_str());
    clipboardPending_ = false;
    clipboardText_.clear();
  }
  // A text-entry session takes the keyboard, text and mouse buttons while it runs.
  syncTextEntryInput();
  // SDL_PeepEvents does not gather new events itself, so one pump comes first and the loop then
  // drains the queue one event at a time.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    if (!routeTextEntryEvent(event)) routeEvent(event, this);
}

// Takes postedMutex_, so it must not be called with that lock held. It does not signal
// postedReady_: a thread asleep in waitMessage notices the entry when its slice of at most
// kWaitSliceMs ends.
void Window::queueMessage(uint32_t message, uint64_t wParam, int64_t lParam, uint32_t time) {
  std::lock_guard<std::mutex> hold(postedMutex_);
  posted_.push_back(MessageRecord{message, wParam, lParam, time});
}

void Window::translateEvent(const ::SDL_Event& e, bool retired) {
  switch (e.type) {
    case SDL_QUIT: {
      // The close button of the last window also raises a quit request: one close is enough.
      std::lock_guard<std::mutex> hold(postedMutex_);
      // Only the newest entry of this window's queue is compared. The push is done directly
      // because queueMessage would lock postedMutex_ a second time.
      if (posted_.empty() || posted_.back().message != kMsgClose)
        posted_.push_back(MessageRecord{kMsgClose, 0, 0, e.quit.timestamp});
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const KeyCodes codes = keyCodesFromSdl(e.key.keysym.scancode);
      if (codes.virtualKey == 0) return;
      const bool released = e.type == SDL_KEYUP;
      if (codes.virtualKey == kVkSnapshot && !released) return;  // the system reports it on release only
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0, control = (e.key.keysym.mod & KMOD_CTRL) != 0;
      // Alt alone makes a key a system key, while Control with Alt leaves it ordinary: Alt+Enter
      // gives kMsgSysKeyDown, Ctrl+Alt+Q gives kMsgKeyDown. Alt itself and F10 are system keys
      // whatever else is held.
      const bool system = codes.virtualKey == kVkMenu || codes.virtualKey == kVkF10 || (alt && !control);
      const uint32_t message = released ? (system ? kMsgSysKeyUp : kMsgKeyUp) : (system ? kMsgSysKeyDown : kMsgKeyDown);
      // A release implies that the key was down before; a press counts as such only when it is an
      // auto-repeat.
      const bool wasDown = released || e.key.repeat != 0;
      queueMessage(message, codes.virtualKey, makeKeyLParam(codes.scanCode, released, wasDown, alt), e.key.timestamp);
      return;
    }
    case SDL_TEXTINPUT: {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
      // Each code point becomes one message with its full value in wParam, not split into UTF-16
      // units: U+1F600 arrives as a single 0x1F600.
      uint32_t cp = 0;
      while (nextCodePoint(p, cp)) queueMessage(kMsgChar, cp, 1, e.text.timestamp);
      return;
    }
    case SDL_MOUSEMOTION:
      queueMessage(kMsgMouseMove, mouseKeyBits(e.motion.state), pointLParam(e.motion.x, e.motion.y), e.motion.timestamp);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      uint64_t xButton = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? kMsgLButtonDown : kMsgLButtonUp; break;
        case SDL_BUTTON_RIGHT: message = down ? kMsgRButtonDown : kMsgRButtonUp; break;
        case SDL_BUTTON_MIDDLE: message = down ? kMsgMButtonDown : kMsgMButtonUp; break;
        case SDL_BUTTON_X1: message = down ? kMsgXButtonDown : kMsgXButtonUp; xButton = 1; break;
        case SDL_BUTTON_X2: message = down ? kMsgXButtonDown : kMsgXButtonUp; xButton = 2; break;
        default: return;
      }
      // A button event names only its own button, so the held ones are asked from SDL. The X
      // button's number goes in the high word: X2 adds 2 << 16 = 0x20000.
      const uint64_t keys = mouseKeyBits(SDL_GetMouseState(nullptr, nullptr)) | (xButton << 16);
      queueMessage(message, keys, pointLParam(e.button.x, e.button.y), e.button.timestamp);
      return;
    }
    case SDL_MOUSEWHEEL: {
      const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // Precise deltas let a fraction of a notch through: 0.5 gives half of kWheelDelta. A
      // movement that rounds to 0 queues nothing, and its remainder is not kept.
      const int vertical = static_cast<int>(std::lround(e.wheel.preciseY * sign * kWheelDelta));
      const int horizontal = static_cast<int>(std::lround(e.wheel.preciseX * sign * kWheelDelta));
      int x = 0, y = 0;
      // Wheel messages carry desktop coordinates, unlike the move and button messages, whose
      // positions are relative to the window.
      SDL_GetGlobalMouseState(&x, &y);
      const uint64_t keys = mouseKeyBits(SDL_GetMouseState(nullptr, nullptr));
      // The 16-bit cast keeps a negative step inside its field: -1 becomes 0xFFFF in the high word
      // instead of filling all the bits above it.
      if (vertical != 0)
        queueMessage(kMsgMouseWheel, keys | (uint64_t(static_cast<uint16_t>(vertical)) << 16), pointLParam(x, y),
                     e.wheel.timestamp);
      if (horizontal != 0)
        queueMessage(kMsgMouseHWheel, keys | (uint64_t(static_cast<uint16_t>(horizontal)) << 16), pointLParam(x, y),
                     e.wheel.timestamp);
      return;
    }
    case SDL_WINDOWEVENT:
      break;
    default:
      return;
  }
  if (retired) return;  // a replaced SDL window's own state is not this window's
  const uint32_t time = e.window.timestamp;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: queueMessage(kMsgClose, 0, 0, time); break;
    case SDL_WINDOWEVENT_MOVED: queueMessage(kMsgMove, 0, pointLParam(e.window.data1, e.window.data2), time); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      // SDL can send both events for one resize; the second finds its size already recorded and is
      // dropped. Sizes that arrive while minimised are ignored, as the restore branch asks SDL for
      // the size afresh.
      if (reportedMinimised_ || (e.window.data1 == reportedWidth_ && e.window.data2 == reportedHeight_)) break;
      reportedWidth_ = e.window.data1;
      reportedHeight_ = e.window.data2;
      publishReported();
      queueMessage(kMsgSize, kSizeRestored, makeLParam(uint32_t(reportedWidth_), uint32_t(reportedHeight_)), time);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (reportedMinimised_) break;
      reportedMinimised_ = true;
      publishReported();
      queueMessage(kMsgSize, kSizeMinimized, 0, time);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
      reportedMinimised_ = false;
      int w = 0, h = 0;
      // These events carry no size. Recording the one read here also silences a later size event
      // with the same numbers, while the message itself is sent even for an unchanged size, since
      // its kind may differ.
      SDL_GetWindowSize(window_, &w, &h);
      reportedWidth_ = w;
      reportedHeight_ = h;
      publishReported();
      const uint64_t kind = e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? kSizeMaximized : kSizeRestored;
      queueMessage(kMsgSize, kind, makeLParam(uint32_t(w), uint32_t(h)), time);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: queueMessage(kMsgActivate, kActivateActive, 0, time); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: queueMessage(kMsgActivate, kActivateInactive, 0, time); break;
    case SDL_WINDOWEVENT_LEAVE: queueMessage(kMsgMouseLeave, 0, 0, time); break;
    case SDL_WINDOWEVENT_EXPOSED: queueMessage(kMsgPaint, 0, 0, time); break;
    default: break;
  }
}

// Runs when peekMessage removes a message, so keyDown_ reflects the keys as far as the caller has
// read the queue, not the keyboard at this moment.
void Window::noteKeyMessage(const MessageRecord& m) {
  if (m.message != kMsgKeyDown && m.message != kMsgKeyUp && m.message != kMsgSysKeyDown && m.message != kMsgSysKeyUp)
    return;
  const uint32_t vk = static_cast<uint32_t>(m.wParam & 0xFF);
  const uint8_t down = (m.message == kMsgKeyDown || m.message == kMsgSysKeyDown) ? 1 : 0;
  if (vk != kVkShift && vk != kVkControl && vk != kVkMenu) {
    keyDown_[vk] = down;
    return;
  }
  // Relies on each right-hand key code being the left-hand one plus 1.
  const uint32_t left = vk == kVkShift ? kVkLShift : vk == kVkControl ? kVkLControl : kVkLMenu, right = left + 1;
  // Shift is told apart by the nine lParam bits from bit 16 up: 0x036 there means right, anything
  // else left. Control and Alt use the extended bit.
  const bool rightKey = vk == kVkShift ? ((m.lParam >> 16) & 0x1FF) == 0x036 : (m.lParam & kKeyExtendedBit) != 0;
  if (vk == kVkShift && !down) keyDown_[left] = keyDown_[right] = 0;  // one release stands for both shifts
  else keyDown_[rightKey ? right : left] = down;
  // The side-neutral key stays down while either side is: with both Controls held, releasing the
  // left leaves 0 | 1 = 1.
  keyDown_[vk] = keyDown_[left] | keyDown_[right];
}

// Leaves the queue alone, so a key-down message still waiting there sets its entry again when it
// is taken.
void Window::clearKeyStates() { std::fill(std::begin(keyDown_), std::end(keyDown_), uint8_t(0)); }

// Pumps on every call, even with messages waiting. On false, out is left untouched; without
// remove, the same message is returned next time and the key state does not change.
bool Window::peekMessage(MessageRecord& out, bool remove) {
  pumpEvents();
  {
    std::lock_guard<std::mutex> hold(postedMutex_);
    if (posted_.empty()) return false;
    out = posted_.front();
    if (remove) posted_.pop_front();
  }
  if (remove) noteKeyMessage(out);
  return true;
}

// Reports whether a message is queued and takes none. A negative timeout waits without limit; 0
// pumps once and returns.
bool Window::waitMessage(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Must run before the lock is taken, since translating events locks postedMutex_ too.
    pumpEvents();
    std::unique_lock<std::mutex> hold(postedMutex_);
    if (!posted_.empty()) return true;
    Clock::duration slice = std::chrono::milliseconds(kWaitSliceMs);
    if (timeoutMs >= 0) {
      const Clock::duration left = end - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      // Trims the last sleep to the time left: a timeout of 10 ms sleeps about 4, 4 and 2.
      slice = std::min(slice, left);
    }
    // A post from another thread ends the sleep at once.
    if (postedReady_.wait_for(hold, slice, [this] { return !posted_.empty(); })) return true;
  }
}

bool Window::getMessage(MessageRecord& out) {
  while (!peekMessage(out, true)) waitMessage(-1);
  // The quit message is removed and filled into out like any other, so the caller can read the
  // exit code from its wParam after the false.
  return out.message != kMsgQuit;
}

void Window::postQuitMessage(int exitCode) {
  // Widening through int64_t preserves the sign, so -1 comes back as -1 when wParam is cast to
  // int. Messages queued earlier are still delivered first.
  queueMessage(kMsgQuit, static_cast<uint64_t>(static_cast<int64_t>(exitCode)), 0, SDL_GetTicks());
}

}  // namespace platform::window
