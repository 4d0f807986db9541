#include "gl.h"

#include "platform/window/gl_context.h"

namespace platform::gpu {

GlAccess::GlAccess(std::unique_ptr<window::GlContext> context) : context_(std::move(context)) {}

GlAccess::~GlAccess() = default;

void GlAccess::lock() {
  mutex_.lock();
  if (depth_++ == 0) context_->makeCurrent();
}

void GlAccess::unlock() {
  if (--depth_ == 0) context_->release();
  mutex_.unlock();
}

bool GlAccess::bindWindow(window::Window& window) { return context_->makeCurrentOn(window); }

void GlAccess::home() { context_->makeCurrent(); }

}  // namespace platform::gpu
