#pragma once

namespace platform::window {

class Window;

// The live windows of the process, so that a pump hands each SDL event to the window it belongs to.
void registerWindow(Window* window);
void unregisterWindow(Window* window);
// Whether any window lives; the display of the first one (-1 without a window).
bool anyWindow();
int firstWindowDisplay();

}  // namespace platform::window
