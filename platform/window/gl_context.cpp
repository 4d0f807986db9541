/*
 * Creates an OpenGL context, through SDL with a home window when that works and otherwise through
 * EGL with no window at all. After creation exactly one of the two contexts is set, and the other
 * methods choose their path by testing the EGL one. Drawing to a window and swapping it work only
 * on the SDL path.
 */
#include "platform/window/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/window/window.h"

namespace platform::window {

namespace {

// Without any SDL video driver a device still needs GL: an EGL context on Mesa's surfaceless
// platform, drawing only into framebuffer objects.
bool createSurfaceless(bool debug, void*& displayOut, void*& contextOut, std::string* error) {
  // This entry point belongs to an EGL extension, so it is looked up at run time and may be
  // absent.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    if (error) *error = "EGL has no platform displays";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    if (error) *error = "no surfaceless EGL display";
    return false;
  }
  // EGL creates contexts for the API that is bound, and its default is OpenGL ES, so this must
  // come before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(display);
    if (error) *error = "EGL without desktop OpenGL";
    return false;
  }
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (context == EGL_NO_CONTEXT) {
    eglTerminate(display);
    if (error) *error = "no OpenGL 4.5 core context from EGL";
    return false;
  }
  // The outputs are written only on success, so after a failure the destructor finds no EGL
  // context to destroy.
  displayOut = display;
  contextOut = context;
  return true;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(bool debug, std::string* error) {
  std::unique_ptr<GlContext> ctx(new GlContext());
  if (acquireVideo()) {
    ctx->ownsVideo_ = true;
    // SDL reads the attributes when it creates a context, so they have to be set beforehand.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    ctx->homeWindow_ = Window::create({"gpu", 1, 1, true, false});
    if (ctx->homeWindow_) {
      ctx->sdlContext_ = SDL_GL_CreateContext(ctx->homeWindow_->sdlWindow());
      if (ctx->sdlContext_) {
        return ctx;
      }
      // The text may remain although the EGL attempt then succeeds, so the returned pointer, not
      // the text, tells success.
      if (error) *error = std::string("SDL: ") + SDL_GetError();
      ctx->homeWindow_.reset();
    }
  }
  if (createSurfaceless(debug, ctx->eglDisplay_, ctx->eglContext_, error)) return ctx;
  return nullptr;
}

GlContext::~GlContext() {
  if (sdlContext_) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(sdlContext_);
  }
  // The window goes after its context and before the video subsystem is released.
  homeWindow_.reset();
  if (eglContext_) {
    eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(eglDisplay_, eglContext_);
    eglTerminate(eglDisplay_);
  }
  if (ownsVideo_) releaseVideo();
}

bool GlContext::makeCurrent() {
  if (eglContext_) return eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext_) == EGL_TRUE;
  return SDL_GL_MakeCurrent(homeWindow_->sdlWindow(), sdlContext_) == 0;
}

bool GlContext::makeCurrentOn(Window& window) {
  // The surfaceless context has no window surface to draw on.
  if (eglContext_) return false;
  return SDL_GL_MakeCurrent(window.sdlWindow(), sdlContext_) == 0;
}

void GlContext::release() {
  if (eglContext_)
    eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  else
    SDL_GL_MakeCurrent(homeWindow_->sdlWindow(), nullptr);
}

void GlContext::swap(Window& window, int interval) {
  if (eglContext_) return;
  // The interval applies to the current context, so the context must be current before a swap.
  SDL_GL_SetSwapInterval(interval);
  SDL_GL_SwapWindow(window.sdlWindow());
}

}  // namespace platform::window
