#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "brisk/fw/platform/tov/windowplacement.h"
#include "platform/window/messages.h"

namespace platform::window {
class Window;
}

// The game's one window: its procedure (every message goes to the engine first), the key, mouse
// and window events it hands to the hooks in the shape the rest of the shell takes (key codes,
// actions and modifier bits of the key tables), the monitor list, the client and framebuffer sizes,
// and the window services (position, size, title, cursor). Main thread, unless a function says so.
namespace brisk::fw::tovwrap {

// The event hooks; an empty one is skipped.
struct WindowHooks {
  std::function<void(int key, int scanCode, int action, int mods)> key;
  std::function<void(uint32_t code)> character;
  std::function<void(int width, int height)> framebufferSize;
  std::function<void(int width, int height)> windowSize;
  std::function<void(int x, int y)> windowMove;
  std::function<void(double x, double y)> cursorPosition;
  std::function<void(bool entered)> cursorEnter;
  std::function<void(int button, bool pressed, int mods)> mouseButton;
  std::function<void(double x, double y)> wheel;
  std::function<void(bool minimised)> iconify;
};
void setWindowHooks(WindowHooks hooks);

// All key states released (before the window exists).
void initKeyTables();

// Creates the window, hidden, with a client area of that size and an empty title; the icon is
// "prog.png" of the program folder when there is one. Null (with its line on stderr) when no window
// can be made.
// The window is also the binding's (`tovwrap::window()`).
platform::window::Window* createWindow(int width, int height);
// Destroys the window: both handles are cleared, so nothing more reaches the procedure; its queue is
// read up to the quit message.
void destroyWindow();

// The window procedure (the engine instance sees every message first) and the message loop's
// reading of the queue.
int64_t windowProc(const platform::window::MessageRecord& message);
// A close request (close button, SIGINT, SIGTERM or a post) becomes the run's close request.
// Takes the next message, waiting for one; false for the quit message or when there is no window.
bool getMessage(platform::window::MessageRecord& message);
void dispatchMessage(const platform::window::MessageRecord& message);
// The run loop's turn: waits a short while for a message, then dispatches every queued one.
void pumpMessages();

// The key machinery of the procedure and of injected keys.
int getKeyMods();
int translateKey(uint64_t wParam, int64_t lParam);
void inputKey(int key, int scanCode, int action, int mods);
// Any thread: the same key, handled on the main thread's next message.
void postInputKey(int key, int scanCode, int action, int mods);
void inputWindowFocus(bool focused);

// One display: its name (at most 31 bytes), its area on the desktop in pixels, and its size in
// millimetres (pixels x 25.4 / DPI; the logical 96 DPI when the display does not say).
struct MonitorRecord {
  MonitorArea area;
  int32_t widthMm = 0, heightMm = 0;
};
void pollMonitors();
const std::vector<MonitorRecord>& monitors();
// Dots per inch the start-up sizes are authored for, and the desktop's logical value.
constexpr int kLogicalDpi = 96;

// Moves the client area's top-left corner to (x, y) and tells the window-move hook.
void setWindowPos(int x, int y);
// Resizes the client area unless it has that size already.
void setWindowSize(int width, int height);

// Client and framebuffer sizes as the size events left them, and framebuffer over window per axis
// (1 when a window side is 0). Any thread reads them.
void windowSize(int& width, int& height);
void framebufferSize(int& width, int& height);
void scaleFactors(float& x, float& y);
void setWindowSizes(int windowWidth, int windowHeight, int framebufferWidth, int framebufferHeight);
// The client size now, put into both sizes (end of start-up).
void takeClientSize();

// The last cursor position in client pixels (any thread).
void lastCursorPosition(int& x, int& y);

}  // namespace brisk::fw::tovwrap

namespace brisk::fw {

// Any thread: the title (UTF-8) is set on the main thread's next message. False without a window.
bool setWindowTitle(const char* text);
std::string windowTitle();
// Any thread: whether the user may resize and maximise the window through its frame; the main
// thread applies it at its next message. False without a window.
bool setWindowResizable(bool resizable);
// Any thread: moves the cursor by (dx, dy) from its last position, kept inside the client area; the
// main thread moves it. False without a window.
bool warpCursor(int dx, int dy);
// Any thread: the last cursor position lies in the client area. False without a window.
bool isCursorInClient();

// The placement file ".win.bin" of the work folder: loaded before the window exists, restored when
// start-up ends, recorded as the window moves and resizes, and saved half a second after the last
// change (`saveWindowPlacement` from the post-draw, on the render thread).
// Loading: `width` and `height` (the default size) are replaced by a file's usable size.
void loadWindowPlacement(const std::string& workDirectory, int& width, int& height);
// The placement goes with the window (`destroyWindow`); the next window loads it again. A change not
// yet saved is dropped with it.
void releaseWindowPlacement();
bool windowPlacementLoaded();
WindowPlacement windowPlacement();
// Position tracking on; the saved position restored when a monitor shows it, else the client area's
// current position recorded.
void restoreWindowPlacement();
void setWindowPosition(int x, int y);
void recordWindowSize(int width, int height);
// Writes the file when a change is more than half a second old (see WindowPlacementState).
bool saveWindowPlacement();
// The steady clock (nanoseconds) the placement times are read from; tests put in their own.
void setPlacementClock(int64_t (*clock)());

}  // namespace brisk::fw
