#pragma once

#include <memory>
#include <string>

namespace platform::window {

class Window;

// An OpenGL 4.5 core context. It has a home surface of its own (a hidden 1x1 window, or no surface
// at all with EGL's surfaceless platform when SDL has no video driver), and can be made current on
// any window made by this layer to draw into and swap that window.
class GlContext {
 public:
  static std::unique_ptr<GlContext> create(bool debug, std::string* error);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool makeCurrent();                 // on the home surface
  bool makeCurrentOn(Window& window);
  void release();                     // current on no thread afterwards
  void swap(Window& window, int interval);
  bool surfaceless() const { return eglContext_ != nullptr; }

 private:
  GlContext() = default;
  // SDL path
  std::unique_ptr<Window> homeWindow_;
  void* sdlContext_ = nullptr;
  // EGL surfaceless path
  void* eglDisplay_ = nullptr;
  void* eglContext_ = nullptr;
  bool ownsVideo_ = false;
};

}  // namespace platform::window
