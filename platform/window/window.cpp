#include "platform/window/window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <mutex>

namespace platform::window {

namespace {
std::mutex videoMutex;
int videoUsers = 0;
}  // namespace

bool acquireVideo() {
  std::lock_guard<std::mutex> hold(videoMutex);
  if (videoUsers == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window: no video driver: %s\n", SDL_GetError());
    return false;
  }
  ++videoUsers;
  return true;
}

void releaseVideo() {
  std::lock_guard<std::mutex> hold(videoMutex);
  if (videoUsers > 0 && --videoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Window> Window::create(const WindowDesc& desc) {
  if (!acquireVideo()) return nullptr;
  // Every window can carry the one GL context, so all are made with the same GL attributes.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* w = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   static_cast<int>(desc.width), static_cast<int>(desc.height), flags);
  if (!w) {
    std::fprintf(stderr, "window: cannot create a window: %s\n", SDL_GetError());
    releaseVideo();
    return nullptr;
  }
  return std::unique_ptr<Window>(new Window(w));
}

Window::~Window() {
  SDL_DestroyWindow(window_);
  releaseVideo();
}

void Window::size(uint32_t& width, uint32_t& height) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
}

void Window::drawableSize(uint32_t& width, uint32_t& height) const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
}

void Window::resize(uint32_t width, uint32_t height) {
  SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
}

bool Window::setFullscreen(bool fullscreen) {
  return SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

bool Window::isFullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

int Window::displayIndex() const {
  int i = SDL_GetWindowDisplayIndex(window_);
  return i < 0 ? 0 : i;
}

std::vector<DisplayMode> displayModes(int display) {
  std::vector<DisplayMode> modes;
  if (!acquireVideo()) return modes;
  int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) == 0)
      modes.push_back({static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate)});
  }
  releaseVideo();
  return modes;
}

}  // namespace platform::window
