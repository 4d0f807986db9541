/*
 * Wraps SDL windows and the video subsystem they depend on. Each Window holds one counted use of
 * the subsystem from create to its destructor. Size and minimised state are copied into atomics
 * that can be read without calling SDL. Under the offscreen driver, fullscreen is only simulated
 * and a size change swaps the SDL window for a new one. Posted messages wait in a mutex-guarded
 * queue, and each post also pushes an SDL event to wake a thread waiting there.
 */
#include "platform/window/window.h"

#include "platform/window/mouse_capture.h"
#include "platform/window/window_registry.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::window {

namespace {
std::mutex videoMutex;
// Guarded by videoMutex; the windows' hold on SDL's video lasts while this is above zero.
int videoUsers = 0;

// Largest first, as SDL lists modes; the first is the offscreen driver's own desktop size.
constexpr DisplayMode kOffscreenModes[] = {
    {1024, 768, 60}, {1024, 576, 60}, {800, 600, 60}, {800, 450, 60}, {640, 480, 60}, {640, 360, 60},
};

bool offscreenDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") == 0;
}

// Every window can carry the one GL context, so all are made with the same GL attributes.
void setGlAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// The smallest listed mode that holds the size, as SDL chooses; the largest when none does.
DisplayMode nearestMode(const std::vector<DisplayMode>& modes, uint32_t width, uint32_t height) {
  DisplayMode best{width, height, 0};
  bool found = false;
  for (const DisplayMode& m : modes) {
    if (m.width < width || m.height < height) continue;
    // For 700x500 the offscreen list gives 800x600: 800x450 is too low, the 640 modes are too
    // narrow and the 1024 modes have a larger area. Equal areas keep the first listed.
    if (!found || uint64_t(m.width) * m.height < uint64_t(best.width) * best.height) best = m;
    found = true;
  }
  // Relies on the list being largest first. With an empty list the requested size comes back with
  // refresh rate 0.
  if (!found && !modes.empty()) best = modes.front();
  return best;
}

}  // namespace

bool acquireVideo() {
  std::lock_guard<std::mutex> hold(videoMutex);
  // On X11 the GL context reaches windows through EGL: a GLX binding of a plain window is dropped
  // whenever the context is released, so every frame's present would make the window's buffers
  // anew and fault in their pages. The environment variable of the same name still decides.
  if (videoUsers == 0) SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
  // A failed start leaves the count at zero, so the next caller tries again.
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
  setGlAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* w = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   static_cast<int>(desc.width), static_cast<int>(desc.height), flags);
  if (!w) {
    std::fprintf(stderr, "window: cannot create a window: %s\n", SDL_GetError());
    // No Window exists yet to give the video use back, so it is done here.
    releaseVideo();
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window(w, offscreenDriver()));
  // Kept beside SDL's own flag because setSize_ reads it when making a replacement window.
  window->resizable_ = desc.resizable;
  window->refreshState();
  return window;
}

Window::Window(SDL_Window* window, bool offscreen) : window_(window), offscreen_(offscreen) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  reportedWidth_ = w;
  reportedHeight_ = h;
  registerWindow(this);
}

Window::~Window() {
  // The order matters: the capture and the registry let go of the window first, so neither leads
  // to one without an SDL window, and the video use goes last because it may shut the subsystem
  // down.
  if (mouseCaptureWindow() == this) releaseMouseCapture();
  unregisterWindow(this);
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
  if (width == 0 || height == 0) return;
  // While fullscreen is simulated, the new size is only remembered; setFullscreen(false) applies
  // it.
  if (offscreen_ && fullscreen_) {
    windowedWidth_ = width;
    windowedHeight_ = height;
    return;
  }
  setSize_(width, height);
}

// The offscreen driver's GL surface keeps the size the SDL window was made with, so a new size
// needs a new SDL window. The GL context is never left current on a window between calls of the
// GPU layer, so destroying the old one takes nothing from under it.
void Window::setSize_(uint32_t width, uint32_t height) {
  uint32_t w = 0, h = 0;
  size(w, h);
  // An unchanged size returns here, with no new window and no size event.
  if (w == width && h == height) return;
  if (!offscreen_) {
    SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
    refreshState();
    return;
  }
  const Uint32 kept = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS;
  Uint32 flags = SDL_GetWindowFlags(window_) & kept & ~Uint32(SDL_WINDOW_RESIZABLE);
  if (resizable_) flags |= SDL_WINDOW_RESIZABLE;
  std::string title = SDL_GetWindowTitle(window_);
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  setGlAttributes();
  // Made before the old window is destroyed, so that a failure still leaves a usable one.
  SDL_Window* fresh =
      SDL_CreateWindow(title.c_str(), x, y, static_cast<int>(width), static_cast<int>(height), flags);
  if (!fresh) {
    std::fprintf(stderr, "window: cannot re-create the window at %ux%u: %s\n", width, height, SDL_GetError());
    SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
    refreshState();
    return;
  }
  // The ID must be read before the window goes; events still queued for the old window carry it.
  retiredIds_.push_back(SDL_GetWindowID(window_));
  SDL_DestroyWindow(window_);
  window_ = fresh;
  refreshState();
  // A shown window hears of its new size from SDL; this one tells itself.
  SDL_Event resized{};
  resized.type = SDL_WINDOWEVENT;
  resized.window.timestamp = SDL_GetTicks();
  resized.window.windowID = SDL_GetWindowID(fresh);
  resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resized.window.data1 = static_cast<Sint32>(width);
  resized.window.data2 = static_cast<Sint32>(height);
  SDL_PushEvent(&resized);
}

void Window::publishedClientSize(uint32_t& width, uint32_t& height) const {
  // Both dimensions share one atomic word, so a reader cannot pair the width of one size with the
  // height of another. Width is the low half: 800x600 is stored as 0x0000025800000320.
  const uint64_t packed = publishedSize_.load(std::memory_order_relaxed);
  width = static_cast<uint32_t>(packed);
  height = static_cast<uint32_t>(packed >> 32);
}

void Window::refreshState() {
  uint32_t w = 0, h = 0;
  size(w, h);
  publishedSize_.store(uint64_t(w) | (uint64_t(h) << 32), std::memory_order_relaxed);
  minimised_.store((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0, std::memory_order_relaxed);
}

void Window::publishReported() {
  // Takes the reported fields as they stand, without asking SDL as refreshState does. Going
  // through uint32_t keeps a negative width from spreading sign bits into the height.
  publishedSize_.store(uint64_t(uint32_t(reportedWidth_)) | (uint64_t(uint32_t(reportedHeight_)) << 32),
                       std::memory_order_relaxed);
  minimised_.store(reportedMinimised_, std::memory_order_relaxed);
}

bool Window::setFullscreen(bool fullscreen, const DisplayMode* mode) {
  if (offscreen_) {
    if (!fullscreen) {
      if (!fullscreen_) return true;
      fullscreen_ = false;
      setSize_(windowedWidth_, windowedHeight_);
      return true;
    }
    // Saved only on entry, so changing mode while fullscreen does not overwrite the size to return
    // to.
    if (!fullscreen_) size(windowedWidth_, windowedHeight_);
    // Without a mode, a 64x48 window gets 640x360, the smallest listed that holds it.
    DisplayMode m = mode ? *mode : nearestMode(displayModes(displayIndex()), windowedWidth_, windowedHeight_);
    if (m.width == 0 || m.height == 0) return false;
    fullscreen_ = true;
    setSize_(m.width, m.height);
    return true;
  }
  if (!fullscreen) return SDL_SetWindowFullscreen(window_, 0) == 0;
  if (mode) {
    SDL_DisplayMode m{};
    m.w = static_cast<int>(mode->width);
    m.h = static_cast<int>(mode->height);
    m.refresh_rate = static_cast<int>(mode->refreshRate);
    if (SDL_SetWindowDisplayMode(window_, &m) != 0) return false;
  } else {
    SDL_SetWindowDisplayMode(window_, nullptr);
  }
  return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
}

bool Window::isFullscreen() const {
  if (offscreen_) return fullscreen_;
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::setResizable(bool resizable) {
  resizable_ = resizable;
  SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

bool Window::bordered() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0; }

int Window::displayIndex() const {
  int i = SDL_GetWindowDisplayIndex(window_);
  // A failed lookup counts as display 0.
  return i < 0 ? 0 : i;
}

std::vector<DisplayMode> displayModes(int display) {
  std::vector<DisplayMode> modes;
  // Takes its own use of the video subsystem, so modes can be listed before a window exists.
  if (!acquireVideo()) return modes;
  if (offscreenDriver()) {
    if (display >= 0 && display < SDL_GetNumVideoDisplays())
      modes.assign(std::begin(kOffscreenModes), std::end(kOffscreenModes));
    releaseVideo();
    return modes;
  }
  int n = SDL_GetNumDisplayModes(display);
  // On error SDL returns a negative count and the list stays empty.
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) == 0)
      modes.push_back({static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate)});
  }
  releaseVideo();
  return modes;
}

uint32_t Window::wakeEventType() {
  // Registered once per process, on first use. If SDL has no event numbers left, SDL_USEREVENT
  // serves instead.
  static const uint32_t type = [] {
    const Uint32 registered = SDL_RegisterEvents(1);
    return registered == static_cast<Uint32>(-1) ? static_cast<uint32_t>(SDL_USEREVENT) : registered;
  }();
  return type;
}

void Window::postMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  postMessage(MessageRecord{message, wParam, lParam, SDL_GetTicks()});
}

void Window::postMessage(const MessageRecord& message) {
  {
    // The lock ends with this block, before the waiters are woken, so they do not wake only to
    // wait for it.
    std::lock_guard<std::mutex> hold(postedMutex_);
    posted_.push_back(message);
  }
  postedReady_.notify_all();
  // notify_all does not reach a thread sleeping in SDL's event wait; this event does.
  SDL_Event wake{};
  wake.type = wakeEventType();
  wake.user.code = static_cast<Sint32>(message.message);
  wake.user.data1 = this;
  SDL_PushEvent(&wake);   // the message is queued already; a full SDL queue only loses the wake-up
}

bool Window::takePostedMessage(MessageRecord& out) {
  // Oldest first; out stays untouched when nothing is queued, and the call does not wait for a
  // message.
  std::lock_guard<std::mutex> hold(postedMutex_);
  if (posted_.empty()) return false;
  out = posted_.front();
  posted_.pop_front();
  return true;
}

}  // namespace platform::window
