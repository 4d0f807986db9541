#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform::window {

struct DisplayMode {
  uint32_t width = 0, height = 0;
  uint32_t refreshRate = 0;   // Hz; 0 when the display does not say
};

struct WindowDesc {
  std::string title;
  uint32_t width = 640, height = 480;
  bool hidden = false;
  bool resizable = true;
};

// An SDL window able to show GL output. Headless (no display, or SDL_VIDEODRIVER=offscreen) it is
// an offscreen window with the same behaviour.
class Window {
 public:
  static std::unique_ptr<Window> create(const WindowDesc& desc);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Client size in window units, and the size of what GL draws into.
  void size(uint32_t& width, uint32_t& height) const;
  void drawableSize(uint32_t& width, uint32_t& height) const;
  void resize(uint32_t width, uint32_t height);
  bool setFullscreen(bool fullscreen);
  bool isFullscreen() const;
  int displayIndex() const;
  SDL_Window* sdlWindow() const { return window_; }

 private:
  explicit Window(SDL_Window* window) : window_(window) {}
  SDL_Window* window_;
};

// Modes of one display, largest first as SDL lists them; empty when there is no such display.
std::vector<DisplayMode> displayModes(int display);

// Starts SDL's video part once for the process (counted); false when no video driver works.
bool acquireVideo();
void releaseVideo();

}  // namespace platform::window
