#pragma once

// The instance window's messages (tovWindowProc): the size-move flag, and in debug mode the debug
// keys and the mouse. Each message is decoded and answered on the window's thread; what the render
// thread must do about it waits in the instance's window-event queue for the next frame start.

#include <cstdint>
#include <functional>

#include "runtime/tov/src/tov_viewermousecamera.h"

struct tovInstanceData;

// The mouse event of a mouse message: the position from lParam, the buttons, Ctrl and Shift from
// wParam, Alt from the window's key state, the wheel from wParam's high word (0 under a notch), and
// the window's client size (0 x 0 without a window).
tov::MouseEvent tovMouseEventFromMessage(platform::window::Window* window, uint64_t wParam, int64_t lParam);

// Any thread: `work` runs on the render thread at the start of its next frame, under the instance
// mutex, in the order posted. Work still queued when the loop ends does not run.
void tovPostWindowEvent(tovInstanceData* instance, std::function<void()> work);
// The render thread at each frame start: runs and drops what was posted.
void tovRunWindowEvents(tovInstanceData* instance);
