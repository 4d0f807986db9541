#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/messages.h"

struct SDL_Window;
union SDL_Event;

namespace platform::window {

struct DisplayMode {
  uint32_t width = 0, height = 0;
  uint32_t refreshRate = 0;   // Hz; 0 when the display does not say
};

struct WindowDesc {
  std::string title;
  uint32_t width = 640, height = 480;
  bool hidden = false;
  bool resizable = true;
  bool borderless = false;   // no frame and no caption
};

// An SDL window able to show GL output. Headless (no display, or SDL_VIDEODRIVER=offscreen) it is
// an offscreen window with the same behaviour.
//
// SDL's offscreen driver gives a window a GL surface of the size it was created with and cannot
// switch display modes. So that such a window behaves like a shown one, the layer re-creates the
// SDL window whenever its size changes (sdlWindow() then returns the new one; the Window object
// stays), and keeps exclusive fullscreen itself: the window takes the mode's size and gets its
// windowed size back when it leaves fullscreen.
class Window {
 public:
  static std::unique_ptr<Window> create(const WindowDesc& desc);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Client size in window units, and the size of what GL draws into.
  void size(uint32_t& width, uint32_t& height) const;
  void drawableSize(uint32_t& width, uint32_t& height) const;
  // While fullscreen this sets the size the window gets back when it leaves fullscreen.
  void resize(uint32_t width, uint32_t height);
  // Exclusive fullscreen on the window's display at `mode` (null: the display's mode nearest the
  // window's size); a fullscreen window given another mode switches to it. Leaving gives the
  // window its windowed size back. False when the display refuses.
  bool setFullscreen(bool fullscreen, const DisplayMode* mode = nullptr);
  bool isFullscreen() const;
  // A frame with a caption, as opposed to a borderless window.
  bool bordered() const;
  // Owning thread: whether the user may resize and maximise the window through its frame. Kept by
  // the object, so it holds also where the video driver has no such switch (offscreen).
  void setResizable(bool resizable);
  bool isResizable() const { return resizable_; }
  int displayIndex() const;
  SDL_Window* sdlWindow() const { return window_; }

  // State that any thread may read: what the owning thread last published, at creation, at every
  // size change made through this object, at every size or minimise message the pump translates
  // (a resize by the user or the desktop: the size that message reports) and at refreshState().
  void publishedClientSize(uint32_t& width, uint32_t& height) const;
  bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
  bool isMinimised() const { return minimised_.load(std::memory_order_relaxed); }
  // Whether the window takes input; a disabled window is not drawn into by renderers that ask.
  void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
  // On the owning thread, after it handled the window's events: publishes size and minimised state.
  void refreshState();

  // Any thread: queues a message for the owning thread, in order, and wakes a thread waiting for
  // SDL events with an event of wakeEventType() whose data1 is this window.
  void postMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
  // The same for a message built whole; its time is kept.
  void postMessage(const MessageRecord& message);
  // Owning thread: takes the oldest queued message without pumping; false when none is queued.
  bool takePostedMessage(MessageRecord& out);
  // The SDL event type of the wake-up a post pushes (registered once per process).
  static uint32_t wakeEventType();

  // Any thread: puts the text on the desktop's clipboard, from the owning thread at its next pump
  // (the latest text wins when several come between two pumps). Headless (SDL's offscreen driver)
  // there is no clipboard: false, and nothing is kept.
  bool setClipboardText(std::string text);

  // ---- the message loop (owning thread) ----
  // Turns SDL's pending events into messages, queued after what is there, each for the window it
  // belongs to: keys as kMsgKeyDown/kMsgKeyUp (kMsgSys... while Alt is held without Control, and for
  // Alt and F10) with the virtual-key code and the set-1 scan code with its extended bit, Print
  // Screen only on release; one kMsgChar per character of text input; mouse messages with the wheel
  // in 1/120 steps; size (0 x 0 when minimised), move, activation, leave; and kMsgClose for the close
  // button and for SDL's quit request, which SIGINT and SIGTERM raise. Events still queued for an
  // SDL window this object replaced (see the class comment) stay its own.
  void pumpEvents();
  // After a pump: the oldest queued message; `remove` takes it (and updates the key states). False
  // when nothing is queued.
  bool peekMessage(MessageRecord& out, bool remove);
  // Waits until a message is queued or `timeoutMs` (-1: no limit) has passed; true when one is.
  // A post from another thread ends the wait at once; window events and signals, which SDL only
  // sees when it pumps, are pumped at least every 4 ms.
  bool waitMessage(int timeoutMs = -1);
  // Takes the next message, waiting for one; false when it is kMsgQuit.
  bool getMessage(MessageRecord& out);
  // Queues kMsgQuit with the exit code.
  void postQuitMessage(int exitCode);
  // Whether a virtual key is down as the key messages taken so far leave it (Shift, Control and
  // Menu also as their left and right forms).
  bool isKeyDown(uint32_t virtualKey) const { return virtualKey < 256 && keyDown_[virtualKey] != 0; }
  void clearKeyStates();

 private:
  Window(SDL_Window* window, bool offscreen);
  void setSize_(uint32_t width, uint32_t height);
  // The translation of one SDL event into this window's messages (pumpEvents).
  void translateEvent(const ::SDL_Event& event, bool retired);
  void queueMessage(uint32_t message, uint64_t wParam, int64_t lParam, uint32_t time);
  void noteKeyMessage(const MessageRecord& m);
  // Publishes the size and minimised state the last translated size message reported.
  void publishReported();
  bool ownsWindowId(uint32_t id, bool& retired) const;
  friend void routeEvent(const ::SDL_Event& event, Window* pumping);

  SDL_Window* window_;
  bool offscreen_;                 // SDL's offscreen driver: see the class comment
  bool resizable_ = false;
  bool fullscreen_ = false;        // offscreen driver only
  uint32_t windowedWidth_ = 0, windowedHeight_ = 0;   // offscreen driver: the size to return to
  std::atomic<uint64_t> publishedSize_{0};   // width in the low, height in the high 32 bits
  std::atomic<bool> enabled_{true};
  std::atomic<bool> minimised_{false};
  std::mutex postedMutex_;
  std::condition_variable postedReady_;   // a post from another thread
  std::deque<MessageRecord> posted_;   // posts and translated events, in arrival order
  std::vector<uint32_t> retiredIds_;    // SDL windows this object replaced (owning thread)
  int32_t reportedWidth_ = 0, reportedHeight_ = 0;
  bool reportedMinimised_ = false;
  uint8_t keyDown_[256] = {};
  std::mutex clipboardMutex_;
  std::string clipboardText_;     // waiting for the owning thread's next pump
  bool clipboardPending_ = false;
};

// Modes of one display, largest first as SDL lists them; empty when there is no such display.
// Under SDL's offscreen driver, which knows only its 1024x768 desktop, a fixed list of common
// modes up to that size at 60 Hz, so that fullscreen mode choice runs headless too.
std::vector<DisplayMode> displayModes(int display);

// Starts SDL's video part once for the process (counted); false when no video driver works.
bool acquireVideo();
void releaseVideo();

}  // namespace platform::window
