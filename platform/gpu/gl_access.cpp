#include "platform/gpu/gl.h"

#include "platform/gpu/object.h"
#include "platform/window/gl_context.h"

namespace platform::gpu {

GlAccess::GlAccess(std::unique_ptr<window::GlContext> context) : context_(std::move(context)) {}

GlAccess::~GlAccess() {
  // Normally gone with the device's last hold.
  if (anyLeft_.load()) {
    lock();
    unlock();
  }
}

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
  destroyLeftObjects();
}

void GlAccess::unlock() {
  if (depth_ > 1) {
    --depth_;
    return;
  }
  // Still held (depth 1): what the destructors release in turn is destroyed at once.
  destroyLeftObjects();
  depth_ = 0;
  context_->release();
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}

bool GlAccess::bindWindow(window::Window& window) { return context_->makeCurrentOn(window); }

void GlAccess::home() { context_->makeCurrent(); }

void GlAccess::destroy(Object* object) {
  const std::thread::id self = std::this_thread::get_id();
  bool held = owner_.load(std::memory_order_relaxed) == self;
  if (!held && mutex_.try_lock()) {
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    context_->makeCurrent();
    held = true;
  } else if (held) {
    ++depth_;
  }
  if (held) {
    delete object;
    unlock();
    return;
  }
  std::lock_guard<std::mutex> hold(leftMutex_);
  left_.push_back(object);
  anyLeft_.store(true);
}

void GlAccess::destroyLeftObjects() {
  while (anyLeft_.load()) {
    std::vector<Object*> objects;
    {
      std::lock_guard<std::mutex> hold(leftMutex_);
      objects.swap(left_);
      anyLeft_.store(false);
    }
    for (Object* object : objects) delete object;
  }
}

}  // namespace platform::gpu
