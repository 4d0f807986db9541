/*
 * Brings up the GL context with everything the rendering layer shares, takes it down again, and
 * answers questions about format support. Construction has two steps: the constructor touches no
 * GL, and initialisation, which can fail, creates the GL access object, the debug output, the
 * empty vertex array and finally the device context. Teardown copes with a device that stopped
 * halfway. GL calls here run inside a GlScope on the shared access object.
 */
#include "platform/gpu/device.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

#include "platform/gpu/gl.h"
#include "platform/gpu/live_objects.h"
#include "platform/gpu/device_context.h"
#include "platform/window/gl_context.h"

namespace platform::gpu {

namespace {

void APIENTRY logGlMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                             const void* user) {
  // The pointer is the device's own desc_, handed over when the callback is registered, so desc_
  // has to stay in place while GL can still report messages.
  const auto* desc = static_cast<const DeviceDesc*>(user);
  if (desc && desc->debugMessageCallback) {
    // Stays at NOTIFICATION when the severity is none of the three tested below.
    DebugMessageSeverity level = DebugMessageSeverity::NOTIFICATION;
    if (severity == GL_DEBUG_SEVERITY_HIGH) level = DebugMessageSeverity::HIGH;
    else if (severity == GL_DEBUG_SEVERITY_MEDIUM) level = DebugMessageSeverity::MEDIUM;
    else if (severity == GL_DEBUG_SEVERITY_LOW) level = DebugMessageSeverity::LOW;
    desc->debugMessageCallback(level, message, desc->debugMessageUser);
    return;
  }
  // Portability and performance remarks of the driver are not faults of the caller.
  if (severity == GL_DEBUG_SEVERITY_NOTIFICATION ||
      (type != GL_DEBUG_TYPE_ERROR && severity == GL_DEBUG_SEVERITY_LOW) || type == GL_DEBUG_TYPE_PORTABILITY)
    return;
  std::fprintf(stderr, "gpu: GL %s: %s\n", type == GL_DEBUG_TYPE_ERROR ? "error" : "message", message);
}

}  // namespace

Result Device::create(const DeviceDesc& desc, Device** device) {
  if (!device) return kInvalidArg;
  *device = nullptr;
  auto* d = new Device(desc);
  Result r = d->initialise();
  if (failed(r)) {
    // Drops the only reference to a device that may have no GL access object or context yet; the
    // destructor tests for that.
    d->release();
    return r;
  }
  *device = d;
  return kOk;
}

Device::Device(const DeviceDesc& desc)
    : Object(this), live_(desc.debug ? std::make_unique<LiveObjectRegistry>() : nullptr), desc_(desc) {}

Result Device::initialise() {
  std::string error;
  auto context = window::GlContext::create(desc_.debug, &error);
  if (!context) {
    std::fprintf(stderr, "gpu: no OpenGL 4.5 context: %s\n", error.c_str());
    return kUnsupported;
  }
  gl_ = std::make_unique<GlAccess>(std::move(context));
  GlScope scope(*gl_);
  if (desc_.debug) {
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    debugContext_ = (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    glEnable(GL_DEBUG_OUTPUT);
    // Messages arrive inside the call that caused them, on its thread, under the GL lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(logGlMessage, &desc_);
    // A receiver of its own gets every severity (low ones are off by default); it sorts them.
    if (desc_.debugMessageCallback)
      glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  adapter_.description = renderer ? renderer : "OpenGL";
  adapter_.dedicatedVideoMemory = desc_.videoMemoryBytes;
  struct sysinfo info {};
  // Half of the installed memory is reported as shared: with 16 GiB installed, 8 GiB. If sysinfo
  // fails the field is left alone.
  if (sysinfo(&info) == 0) adapter_.sharedSystemMemory = uint64_t(info.totalram) * info.mem_unit / 2;
  // A core GL context refuses draws without a vertex array, so draws with no input layout bind
  // this one.
  glCreateVertexArrays(1, &emptyVao_);
  context_ = std::make_unique<DeviceContext>(*this);
  context_->initialiseGl();
  return kOk;
}

Device::~Device() {
  if (gl_) {
    GlScope scope(*gl_);
    // The context deletes GL objects in its destructor, so it has to go while the scope is held
    // and before gl_ is destroyed.
    context_.reset();
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  }
}

void Device::lock() { gl_->lock(); }
void Device::unlock() { gl_->unlock(); }
bool Device::heldByCaller() const { return gl_->heldByCaller(); }

void Device::forgetView(uint64_t viewId) {
  // Does nothing before the context exists, or while it is being destroyed, since reset() clears
  // the pointer before it runs the destructor.
  if (context_) context_->forgetFramebuffersOf(viewId);
}

Result Device::checkFormatSupport(Format format, uint32_t* support) {
  if (!support) return kInvalidArg;
  *support = 0;
  FormatLayout layout = formatLayout(format);
  const GlFormat& gl = glFormatOf(format);
  // Formats without a layout or a GL counterpart stop here, with *support already set to 0.
  if (layout.blockWidth == 0 || gl.internalFormat == 0) return kUnsupported;
  GlScope scope(*gl_);
  GLint supported = GL_FALSE;
  glGetInternalformativ(GL_TEXTURE_2D, gl.internalFormat, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
  if (supported != GL_TRUE) return kUnsupported;
  uint32_t bits = FORMAT_SUPPORT_TEXTURE2D | FORMAT_SUPPORT_TEXTURECUBE | FORMAT_SUPPORT_MIP |
                  FORMAT_SUPPORT_CPU_LOCKABLE | FORMAT_SUPPORT_SHADER_LOAD;
  if (!layout.compressed && !layout.depth) bits |= FORMAT_SUPPORT_TEXTURE3D;
  if (!layout.integer) bits |= FORMAT_SUPPORT_SHADER_SAMPLE;
  if (layout.depth) {
    bits |= FORMAT_SUPPORT_DEPTH_STENCIL | FORMAT_SUPPORT_SHADER_SAMPLE_COMPARISON;
  } else if (!layout.compressed && !hasReadSwizzle(format)) {
    GLint renderable = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, gl.internalFormat, GL_COLOR_RENDERABLE, 1, &renderable);
    // Three-channel 32-bit formats are neither rendered to nor written by compute, as on the
    // interface this layer stands for.
    if (renderable == GL_TRUE && layout.bytesPerBlock != 12) {
      bits |= FORMAT_SUPPORT_RENDER_TARGET;
      if (!layout.integer) bits |= FORMAT_SUPPORT_BLENDABLE;
    }
    GLint image = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, gl.internalFormat, GL_SHADER_IMAGE_LOAD, 1, &image);
    // GL has no image format with sRGB encoding or BGRA order, so these formats get no typed
    // unordered access.
    bool srgbOrBgra = gl.internalFormat == GL_SRGB8_ALPHA8 || gl.format == GL_BGRA;
    if (image != GL_NONE && layout.bytesPerBlock != 12 && !srgbOrBgra)
      bits |= FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW;
    if (gl.components) bits |= FORMAT_SUPPORT_IA_VERTEX_BUFFER | FORMAT_SUPPORT_BUFFER;
    if (format == Format::R16_UINT || format == Format::R32_UINT) bits |= FORMAT_SUPPORT_IA_INDEX_BUFFER;
    if (isDisplayFormat(format)) bits |= FORMAT_SUPPORT_DISPLAY;
  }
  *support = bits;
  return kOk;
}

}  // namespace platform::gpu
