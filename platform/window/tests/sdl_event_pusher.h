/*
 * Lets tests feed input to a window through SDL's own event queue. Each sending method starts from
 * a zeroed, timestamped event, fills in the fields for its kind, addresses it to the window and
 * pushes it; the window sees it when the queue is next pumped.
 */
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/window/window.h"

namespace platform_test {

// Builds SDL events for one window and pushes them into SDL's queue, as a desktop would.
class SdlEventPusher {
public:
  explicit SdlEventPusher(platform::window::Window* window) : window_(window) {}

  void key(SDL_Scancode code, bool down, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e = make(down ? SDL_KEYDOWN : SDL_KEYUP);
    e.key.windowID = id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    push(e);
  }
  void window(SDL_WindowEventID event, int data1 = 0, int data2 = 0) {
    SDL_Event e = make(SDL_WINDOWEVENT);
    e.window.windowID = id();
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    push(e);
  }
  void text(const char* utf8) {
    SDL_Event e = make(SDL_TEXTINPUT);
    e.text.windowID = id();
    // Stops one byte short of the buffer: make() zeroed it, so the text stays terminated even when
    // it is cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    push(e);
  }
  // The input method's composition: its text and caret (in characters).
  void editing(const char* utf8, int start) {
    SDL_Event e = make(SDL_TEXTEDITING);
    e.edit.windowID = id();
    std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    e.edit.start = start;
    e.edit.length = 0;
    push(e);
  }
  void motion(int x, int y) {
    SDL_Event e = make(SDL_MOUSEMOTION);
    e.motion.windowID = id();
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  void button(uint8_t button, bool down, int x = 0, int y = 0) {
    SDL_Event e = make(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
    e.button.windowID = id();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  void wheel(float x, float y) {
    SDL_Event e = make(SDL_MOUSEWHEEL);
    e.wheel.windowID = id();
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    push(e);
  }

private:
  // Asked anew for each event, because an offscreen resize swaps the SDL window and with it the
  // ID.
  uint32_t id() const { return SDL_GetWindowID(window_->sdlWindow()); }
  static SDL_Event make(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    e.common.timestamp = SDL_GetTicks();
    return e;
  }
  // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
  // failure, so a lost event fails the test.
  static void push(SDL_Event& e) { EXPECT_EQ(SDL_PushEvent(&e), 1); }

  // Not owned; it must outlive the pusher's last call.
  platform::window::Window* window_;
};

}  // namespace platform_test
