#include "gl.h"

#include "platform/window/gl_context.h"

namespace platform::gpu {

GlAccess::GlAccess(std::unique_ptr<window::GlContext> context) : context_(std::move(context)) {}

GlAccess::~GlAccess() = default;

void GlAccess::lock() {
  const std::thread::id self = std::this_thread::get_id();
  // Only the holder can find its own id here; every other thread sees another id or none.
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return;
  }
  mutex_.lock();
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  context_->makeCurrent();
}

void GlAccess::unlock() {
  if (--depth_ > 0) return;
  context_->release();
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}

bool GlAccess::bindWindow(window::Window& window) { return context_->makeCurrentOn(window); }

void GlAccess::home() { context_->makeCurrent(); }

}  // namespace platform::gpu
