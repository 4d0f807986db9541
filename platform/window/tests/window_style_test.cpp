#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/window/window.h"

namespace platform::window {
namespace {

bool sdlResizable(const Window& window) { return (SDL_GetWindowFlags(window.sdlWindow()) & SDL_WINDOW_RESIZABLE) != 0; }

// The switch holds across size changes, including where the layer has to make a new SDL window.
TEST(WindowStyle, TheResizableSwitchHoldsAcrossSizeChanges) {
  auto window = Window::create({"style", 64, 48, true, false});
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isResizable());
  EXPECT_FALSE(sdlResizable(*window));

  window->setResizable(true);
  EXPECT_TRUE(window->isResizable());
  window->resize(80, 60);
  EXPECT_TRUE(sdlResizable(*window));

  window->setResizable(false);
  window->resize(96, 72);
  EXPECT_FALSE(window->isResizable());
  EXPECT_FALSE(sdlResizable(*window));
  uint32_t w = 0, h = 0;
  window->size(w, h);
  EXPECT_EQ(w, 96u);
  EXPECT_EQ(h, 72u);
}

}  // namespace
}  // namespace platform::window
