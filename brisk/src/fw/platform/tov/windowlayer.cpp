/*
 * Holds the window layer in use, a table of functions that create, show, pump and destroy the
 * window, and offers a plain one built on a simple hidden window. The slot starts with the game's
 * layer; setWindowLayer replaces it and fills gaps in those four entries from the plain layer.
 * Events that ask to close and messages posted to the plain window both end in
 * dispatchPlainMessage.
 */
#include "brisk/fw/platform/tov/windowlayer.h"

#include <SDL.h>

#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowhooks.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "zu/tov/instance.h"

namespace brisk::fw {
namespace {

// How long the stand-in's pump waits for an event; SDL notices a quit signal only while it pumps.
constexpr int kPumpWaitMs = 50;

// Owns the plain window, while tovwrap::window() holds a pointer without owning it.
std::unique_ptr<platform::window::Window>& plainWindow() {
  static std::unique_ptr<platform::window::Window> window;
  return window;
}

platform::window::Window* createPlainWindow(int width, int height) {
  platform::window::WindowDesc desc;
  desc.title = "";
  // Zero and negative sizes become 1; a negative int cast to uint32_t would turn into a huge size.
  desc.width = uint32_t(width > 0 ? width : 1);
  desc.height = uint32_t(height > 0 ? height : 1);
  desc.hidden = true;
  desc.resizable = false;
  plainWindow() = platform::window::Window::create(desc);
  return plainWindow().get();
}

void showPlainWindow(int* width, int* height) {
  platform::window::Window* window = tovwrap::window();
  if (!window) return;
  SDL_ShowWindow(window->sdlWindow());
  uint32_t w = 0, h = 0;
  window->size(w, h);
  *width = int(w);
  *height = int(h);
}

void handlePlainEvent(const SDL_Event& event) {
  if (event.type == SDL_QUIT ||
      (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
    dispatchPlainMessage(platform::window::kMsgClose, 0, 0);
  }
}

// Waits for the first event only and then drains the rest without waiting. Posted messages are
// taken afterwards, also when no event came.
void pumpPlainMessages() {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, kPumpWaitMs)) {
    handlePlainEvent(event);
    while (SDL_PollEvent(&event)) handlePlainEvent(event);
  }
  platform::window::Window* window = tovwrap::window();
  platform::window::MessageRecord message;
  while (window && window->takePostedMessage(message))
    dispatchPlainMessage(message.message, message.wParam, message.lParam);
}

void destroyPlainWindow() {
  // Cleared first, so that tovwrap::window() does not hand out a window that has been destroyed.
  tovwrap::setWindow(nullptr);
  plainWindow().reset();
}

WindowLayer& layerSlot() {
  static WindowLayer layer = tovwrap::gameWindowLayer();
  return layer;
}

}  // namespace

WindowLayer plainWindowLayer() {
  WindowLayer layer;
  layer.createWindow = &createPlainWindow;
  layer.showWindow = &showPlainWindow;
  layer.pumpMessages = &pumpPlainMessages;
  layer.destroyWindow = &destroyPlainWindow;
  return layer;
}

void setWindowLayer(const WindowLayer& layer) {
  const WindowLayer plain = plainWindowLayer();
  WindowLayer& current = layerSlot();
  current = layer;
  if (!current.createWindow) current.createWindow = plain.createWindow;
  if (!current.showWindow) current.showWindow = plain.showWindow;
  if (!current.pumpMessages) current.pumpMessages = plain.pumpMessages;
  if (!current.destroyWindow) current.destroyWindow = plain.destroyWindow;
}

const WindowLayer& windowLayer() { return layerSlot(); }

// The engine sees the message first, and if it takes it nothing more happens. A close it leaves
// alone becomes requestClose(); false means nobody handled the message.
bool dispatchPlainMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (tovWindowProc(tovwrap::instance(), tovwrap::window(), message, wParam, lParam)) return true;
  if (message == platform::window::kMsgClose) {
    requestClose();
    return true;
  }
  return false;
}

}  // namespace brisk::fw
