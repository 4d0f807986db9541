#pragma once

// Mouse capture: while a window holds it, the mouse keeps reporting to that window when the cursor
// leaves it (a drag that runs past the edge goes on). One window holds it at a time, like the
// keyboard focus. Without a window (a null one) nothing happens; on SDL's offscreen driver the
// holder is kept but there is no cursor to follow.

namespace platform::window {

class Window;

// The window takes the capture (from whichever window held it). Null: nothing happens.
void setMouseCapture(Window* window);
// Whoever holds the capture lets it go; nothing when no window holds it.
void releaseMouseCapture();
// The window that holds the capture, or null.
Window* mouseCaptureWindow();

}  // namespace platform::window
