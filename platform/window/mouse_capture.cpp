#include "platform/window/mouse_capture.h"

#include <SDL2/SDL.h>

#include <atomic>

#include "platform/window/window.h"

namespace platform::window {
namespace {

std::atomic<Window*> captureHolder{nullptr};

}  // namespace

void setMouseCapture(Window* window) {
  if (!window) return;
  // SDL captures for the window that has the mouse focus; a window without it (or the offscreen
  // driver, which has no cursor) refuses, and the holder is still the one asked for.
  SDL_CaptureMouse(SDL_TRUE);
  captureHolder.store(window, std::memory_order_relaxed);
}

void releaseMouseCapture() {
  if (!captureHolder.exchange(nullptr, std::memory_order_relaxed)) return;
  SDL_CaptureMouse(SDL_FALSE);
}

Window* mouseCaptureWindow() { return captureHolder.load(std::memory_order_relaxed); }

}  // namespace platform::window
