#pragma once

namespace platform::window {

class Window;

// The live windows of the process, so that a pump hands each SDL event to the window it belongs to.
void registerWindow(Window* window);
void unregisterWindow(Window* window);

}  // namespace platform::window
