#pragma once

#include <cstdint>

namespace platform::window {
class Window;
}

namespace brisk::fw {

// What the program's run and the engine binding need of the window layer, on the main thread unless
// said otherwise. Operations left null are skipped. The game's window layer
// (tovwrap::gameWindowLayer) is used unless another table is installed; the plain stand-in is a hidden window with an empty title, shown at start-up, whose close button,
// quit signals and posted messages reach the engine and then the close request; it has no key tables,
// placement, monitors, input hooks or cursor.
struct WindowLayer {
  // Before the window exists: every key released, the scan-code table filled.
  void (*initKeyTables)() = nullptr;
  // Reads the saved placement, which may replace the client size.
  void (*loadPlacement)(int* width, int* height) = nullptr;
  // The window, hidden, with that client size; null when none can be made.
  platform::window::Window* (*createWindow)(int width, int height) = nullptr;
  // Once the engine instance exists.
  void (*pollMonitors)() = nullptr;
  // End of start-up: position tracking on, the saved position restored (or the current one
  // recorded), the window shown; the client size it has then is written back.
  void (*showWindow)(int* width, int* height) = nullptr;
  // The event hooks that hand window input to the main frame.
  void (*installHooks)() = nullptr;
  // Waits for the next message (a short while at most) and dispatches what arrived, each message to
  // the engine first.
  void (*pumpMessages)() = nullptr;
  // Destroys the window and dispatches its last messages.
  void (*destroyWindow)() = nullptr;
  // Render thread: a key fed to the window's key handler as if typed (scan code 0).
  void (*inputKey)(int key, int scancode, int action, int mods) = nullptr;
  // Render thread: the cursor lies inside the client area.
  bool (*isCursorInClient)() = nullptr;
  // Render thread, after each draw: the placement is saved once it changed and settled for 0.5 s.
  void (*savePlacementIfSettled)() = nullptr;
};

// Installs the window layer's table (operations it leaves null fall back to the stand-in's where it
// has one); `plainWindowLayer` is the stand-in's.
void setWindowLayer(const WindowLayer& layer);
const WindowLayer& windowLayer();
WindowLayer plainWindowLayer();

// The close request: the window procedure sets it on WM_CLOSE (the window stays); the next engine
// frame hands it to the main frame as its quit request.
void requestClose();
bool closeRequested();
void clearCloseRequest();

// Hands a message to the engine first and then to the shell's handling (the stand-in's: WM_CLOSE
// sets the close request); true when handled.
bool dispatchPlainMessage(uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace brisk::fw
