#pragma once

// Layer-internal: GL declarations and the one place that owns the GL context.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/format.h"
#include "platform/gpu/types.h"

namespace platform::window {
class GlContext;
class Window;
}  // namespace platform::window

namespace platform::gpu {

class Object;

// Threading of the whole layer, decided here and nowhere else.
//
// One GL context does all GL work. Instead of a device thread with a command queue, every entry
// takes one recursive lock; the outermost hold makes the context current on the calling thread and
// its end releases it again, so any thread may call in and GL always runs on the lock holder.
// Making current costs a few microseconds, so a caller issuing many calls holds Device::lock()
// around them (the engine's command replay runs under it) and pays once per batch.
class GlAccess {
 public:
  explicit GlAccess(std::unique_ptr<window::GlContext> context);
  ~GlAccess();

  void lock();
  void unlock();
  bool heldByCaller() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // Destroys an object whose last reference went: at once when the lock is free or the caller holds
  // it; while another thread holds it (a present can hold it for a whole frame), the holder destroys
  // the object as its hold ends (or the next hold as it begins), and the caller does not wait.
  void destroy(Object* object);
  // Draw into `window` until the hold ends or home() is called; the caller holds the lock.
  bool bindWindow(window::Window& window);
  void home();
  window::GlContext& context() { return *context_; }

 private:
  // A recursive hold: the owning thread's nested holds only count, so the many short holds that a
  // replay makes inside its long one cost no atomic read-modify-write.
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;   // written by the owner only
  std::unique_ptr<window::GlContext> context_;
  // Objects left to the holder by destroy(); the holder empties the list at its hold's outermost
  // lock and unlock.
  void destroyLeftObjects();
  std::mutex leftMutex_;
  std::vector<Object*> left_;
  std::atomic<bool> anyLeft_{false};
};

class GlScope {
 public:
  explicit GlScope(GlAccess& gl) : gl_(gl) { gl_.lock(); }
  ~GlScope() { gl_.unlock(); }
  GlScope(const GlScope&) = delete;
  GlScope& operator=(const GlScope&) = delete;
 private:
  GlAccess& gl_;
};

// GL form of a format. Typeless formats carry the GL format of their typed family; depth
// formats are picked by the bind flags (see glTextureFormat).
struct GlFormat {
  GLenum internalFormat = 0;
  GLenum format = 0;   // pixel transfer
  GLenum type = 0;
  // Vertex attributes
  GLint components = 0;
  GLenum attribType = 0;
  bool normalized = false;
};

const GlFormat& glFormatOf(Format format);
// Internal format of a texture made with `format` and `bindFlags`: typeless formats bound as depth
// become depth formats.
GLenum glTextureFormat(Format format, uint32_t bindFlags);
// Transfer format and type for an internal format (depth ones included).
void glTransferOf(Format format, GLenum internalFormat, GLenum& transferFormat, GLenum& transferType);
bool isDepthInternalFormat(GLenum internalFormat);
// Formats a swap chain can show.
bool isDisplayFormat(Format format);
GLenum glCompare(ComparisonFunc func);
// Formats GL stores in other channels than shaders read them from (A8_UNORM lives in red and reads as
// 0, 0, 0, red). applyFormatSwizzle gives a GL texture or view the swizzle its format reads with (a
// view of another format gets the plain one back, whatever its texture has). Such formats are read
// only: never render targets or unordered-access views.
bool hasReadSwizzle(Format format);
void applyFormatSwizzle(GLuint texture, Format format);

}  // namespace platform::gpu
