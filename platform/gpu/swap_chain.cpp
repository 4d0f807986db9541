/*
 * Shows rendered frames in a window through a single texture that stands in for a back buffer, and
 * lists the display modes such a window can take. A chain is built with its texture and a read
 * framebuffer around it; callers draw into the texture got from getBuffer, and present blits it to
 * the window's surface and swaps. Work on the window's surface runs inside a GlScope and ends by
 * going home to the device's own surface, so other drawing is not left pointed at the window. The
 * chain's description is live state: resizing and fullscreen changes write to it, and later calls
 * read it.
 */
#include "platform/gpu/swap_chain.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/texture.h"
#include "platform/window/gl_context.h"
#include "platform/window/window.h"

namespace platform::gpu {

namespace {

// Goes with a partly filled array, so a caller getting this code still has valid entries up to the
// returned count.
constexpr Result kMoreData = static_cast<int32_t>(0x887A0003u);

// Ascending by size and then refresh rate, as callers expect the largest (native) mode last.
std::vector<ModeDesc> listModes(int display, Format format) {
  std::vector<ModeDesc> modes;
  for (const window::DisplayMode& m : window::displayModes(display)) {
    ModeDesc d;
    d.width = m.width;
    d.height = m.height;
    d.refreshNumerator = m.refreshRate;
    // The denominator is the same in all entries, so the sort below and the scoring in
    // findClosestMatchingMode can compare numerators alone.
    d.refreshDenominator = 1;
    d.format = format;
    d.scaling = ModeScaling::UNSPECIFIED;
    modes.push_back(d);
  }
  std::sort(modes.begin(), modes.end(), [](const ModeDesc& a, const ModeDesc& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.refreshNumerator < b.refreshNumerator;
  });
  return modes;
}

// Makes `w` the GL draw surface and gives its drawable size. On failure the device's own surface
// is current again (a failed bind may leave none), so callers inside a longer hold go on drawing.
bool bindWindowSurface(GlAccess& gl, window::Window& w, uint32_t& width, uint32_t& height) {
  if (!gl.bindWindow(w)) {
    gl.home();
    return false;
  }
  w.drawableSize(width, height);
  return true;
}

}  // namespace

// Works in two calls: with a null `modes` it only reports how many there are, otherwise `*count`
// is the array's capacity going in and the number written coming out. A format that cannot be
// displayed is not an error but an empty list.
Result Output::getDisplayModeList(Format format, uint32_t, uint32_t* count, ModeDesc* modes) {
  if (!count) return kInvalidArg;
  if (!isDisplayFormat(format)) {
    *count = 0;
    return kOk;
  }
  std::vector<ModeDesc> list = listModes(display_, format);
  if (!modes) {
    *count = uint32_t(list.size());
    return kOk;
  }
  // With 10 modes and a capacity of 4, the 4 smallest are copied, the count becomes 4 and the
  // result is kMoreData.
  uint32_t n = std::min<uint32_t>(*count, uint32_t(list.size()));
  std::copy(list.begin(), list.begin() + n, modes);
  Result r = n < list.size() ? kMoreData : kOk;
  *count = n;
  return r;
}

// Picks the mode with the lowest score, the sum of its distances from the wanted values. A wanted
// value of zero means no preference and adds nothing. Equal scores go to the earlier entry, which
// is the smaller or slower mode.
Result Output::findClosestMatchingMode(const ModeDesc& wanted, ModeDesc* closest, Device*) {
  if (!closest) return kInvalidArg;
  std::vector<ModeDesc> list = listModes(display_, wanted.format == Format::UNKNOWN ? Format::R8G8B8A8_UNORM : wanted.format);
  if (list.empty()) return kNotFound;
  auto score = [&](const ModeDesc& m) {
    int64_t s = 0;
    // The factor makes size outweigh refresh rate. For a wanted 1920x1080 at 60, a 1920x1080 mode
    // at 50 scores 10, while 1920x1200 at 60 scores 120 * 1000 = 120000.
    if (wanted.width) s += std::llabs(int64_t(m.width) - wanted.width) * 1000;
    if (wanted.height) s += std::llabs(int64_t(m.height) - wanted.height) * 1000;
    // The wanted rate is cut to a whole number first, so 60000/1001 counts as 59. The test for a
    // zero denominator also guards the division.
    if (wanted.refreshNumerator && wanted.refreshDenominator && m.refreshNumerator)
      s += std::llabs(int64_t(m.refreshNumerator) - int64_t(wanted.refreshNumerator / wanted.refreshDenominator));
    return s;
  };
  *closest = *std::min_element(list.begin(), list.end(),
                               [&](const ModeDesc& a, const ModeDesc& b) { return score(a) < score(b); });
  return kOk;
}

Result Device::createSwapChain(const SwapChainDesc& desc, SwapChain** swapChain) {
  if (!swapChain) return kInvalidArg;
  *swapChain = nullptr;
  if (!desc.outputWindow || !isDisplayFormat(desc.bufferDesc.format) || desc.sampleDesc.count > 1) return kInvalidArg;
  // A context without surfaces has no window to draw to, so the request is turned down before
  // anything is allocated.
  if (gl_->context().surfaceless()) return kUnsupported;
  auto* sc = new SwapChain(this, desc);
  // One missing dimension is enough to replace both with the window's drawable size, so 800x0 does
  // not keep its 800.
  if (sc->desc_.bufferDesc.width == 0 || sc->desc_.bufferDesc.height == 0)
    desc.outputWindow->drawableSize(sc->desc_.bufferDesc.width, sc->desc_.bufferDesc.height);
  Result r = sc->createBuffer();
  if (failed(r)) {
    // The half-built chain is dropped through its reference count, and the caller keeps the null
    // stored above.
    sc->release();
    return r;
  }
  // A display that refuses fullscreen leaves the chain windowed (and its description says so)
  // rather than failing: the window still shows the frames.
  sc->desc_.windowed = true;
  // enterFullscreen clears `windowed` only once the window has accepted, which is why the flag is
  // set to true before this call.
  if (!desc.windowed) sc->enterFullscreen(sc->desc_.bufferDesc);
  *swapChain = sc;
  return kOk;
}

// Makes the texture at the size and format now in desc_, so callers must settle those fields
// first. The framebuffer wraps the texture as a blit source that present can name directly,
// without binding it.
Result SwapChain::createBuffer() {
  Texture2DDesc t;
  t.width = desc_.bufferDesc.width;
  t.height = desc_.bufferDesc.height;
  t.format = desc_.bufferDesc.format;
  t.bindFlags = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  Result r = device()->createTexture2D(t, nullptr, &buffer_);
  if (failed(r)) return r;
  GlScope scope(device()->gl());
  glCreateFramebuffers(1, &readFramebuffer_);
  glNamedFramebufferTexture(readFramebuffer_, GL_COLOR_ATTACHMENT0, buffer_->glName(), 0);
  glNamedFramebufferReadBuffer(readFramebuffer_, GL_COLOR_ATTACHMENT0);
  return kOk;
}

SwapChain::~SwapChain() {
  // The framebuffer goes before the texture, because an attachment would keep the texture's
  // storage alive in GL.
  if (readFramebuffer_) glDeleteFramebuffers(1, &readFramebuffer_);
  if (buffer_) buffer_->release();
}

// There is only buffer 0. The caller receives a reference of its own and must release it, since
// resizeBuffers refuses while anyone else holds one.
Result SwapChain::getBuffer(uint32_t index, Texture** buffer) {
  if (!buffer) return kInvalidArg;
  *buffer = nullptr;
  if (index != 0 || !buffer_) return kInvalidCall;
  buffer_->addRef();
  *buffer = buffer_;
  return kOk;
}

Result SwapChain::present(uint32_t syncInterval, uint32_t) {
  GlScope scope(device()->gl());
  ++presentCount_;
  if (!buffer_) return kInvalidCall;
  window::Window& w = *desc_.outputWindow;
  uint32_t dw = 0, dh = 0;
  // The window has to be current before framebuffer 0 is bound below, as that name means whichever
  // surface is current.
  if (!bindWindowSurface(device()->gl(), w, dw, dh)) return kFail;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Both switches affect blits: the scissor box would clip the picture and sRGB encoding could
  // alter its values. They are turned on again after the blit, the state the rest of the drawing
  // finds.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  // The buffer's first row is the top of the picture; a window's first GL row is its bottom. A
  // buffer of the window's size is copied texel for texel: filtering would give the same pixels at
  // four times the reads.
  const bool sameSize = buffer_->width() == dw && buffer_->height() == dh;
  // The destination's vertical range is given as dh to 0, which flips the picture: in a window 600
  // high, buffer row 0 lands on GL row 599, the top one.
  glBlitNamedFramebuffer(readFramebuffer_, 0, 0, 0, GLint(buffer_->width()), GLint(buffer_->height()), 0, GLint(dh),
                         GLint(dw), 0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_SCISSOR_TEST);
  // Any nonzero interval counts as 1, so a request for 2 waits no longer than a request for 1.
  device()->gl().context().swap(w, syncInterval ? 1 : 0);
  device()->gl().home();
  // Framebuffer 0 was bound here with a direct GL call, so the immediate context must not go on
  // trusting the binding it remembers.
  device()->immediateContext()->forgetBoundFramebuffer();
  return kOk;
}

// Returns what the window shows as tightly packed RGBA bytes, top row first. The bindings it
// changes are saved and put back, and the outputs are written only on success.
Result SwapChain::readPresentedImage(std::vector<uint8_t>* rgba, uint32_t* width, uint32_t* height) {
  if (!rgba || !width || !height) return kInvalidArg;
  GlScope scope(device()->gl());
  uint32_t dw = 0, dh = 0;
  if (!bindWindowSurface(device()->gl(), *desc_.outputWindow, dw, dh)) return kFail;
  GLint readFramebuffer = 0, drawFramebuffer = 0, packBuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  // Both targets go to the window's surface, because the three buffer queries below describe the
  // bound framebuffers.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // After a swap the shown picture is the front buffer of a double-buffered surface; a
  // single-buffered one (the offscreen driver's) keeps it where present drew.
  GLint doubleBuffered = 0, drawBuffer = GL_BACK, readBuffer = GL_BACK;
  glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
  glReadBuffer(doubleBuffered ? GL_FRONT : GLenum(drawBuffer));
  std::vector<uint8_t> pixels(size_t(dw) * dh * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!pixels.empty()) glReadPixels(0, 0, GLsizei(dw), GLsizei(dh), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // The read buffer is state of the window's surface, so it is restored while that surface is
  // still the read framebuffer.
  glReadBuffer(GLenum(readBuffer));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
  device()->gl().home();
  // GL rows run bottom-up.
  rgba->resize(pixels.size());
  size_t row = size_t(dw) * 4;
  // The flip copies whole rows: with dh = 3, output row 0 comes from GL row 2 and output row 2
  // from GL row 0.
  for (uint32_t y = 0; y < dh; ++y)
    std::copy(pixels.begin() + row * (dh - 1 - y), pixels.begin() + row * (dh - y), rgba->begin() + row * y);
  *width = dw;
  *height = dh;
  return kOk;
}

// Replaces the texture, losing its contents. The checks come before the first change to desc_, so
// a refused call leaves the chain as it was. If either dimension is zero both follow the window,
// and an UNKNOWN format keeps the present one.
Result SwapChain::resizeBuffers(uint32_t, uint32_t width, uint32_t height, Format format, uint32_t flags) {
  GlScope scope(device()->gl());
  // One reference is the chain's own; a higher count means a caller or a view still uses the old
  // texture.
  if (buffer_ && buffer_->refCount() > 1) return kInvalidCall;
  if (format != Format::UNKNOWN && !isDisplayFormat(format)) return kInvalidArg;
  if (width == 0 || height == 0) desc_.outputWindow->drawableSize(width, height);
  if (format != Format::UNKNOWN) desc_.bufferDesc.format = format;
  desc_.bufferDesc.width = width;
  desc_.bufferDesc.height = height;
  desc_.flags = flags;
  if (readFramebuffer_) glDeleteFramebuffers(1, &readFramebuffer_);
  readFramebuffer_ = 0;
  if (buffer_) buffer_->release();
  // If createBuffer fails, a stale pointer here would be released a second time by the destructor.
  buffer_ = nullptr;
  return createBuffer();
}

// Changes the window or the display mode, never the texture. Until resizeBuffers is called,
// present stretches the old size over the new one.
Result SwapChain::resizeTarget(const ModeDesc& mode) {
  if (mode.width == 0 || mode.height == 0) return kInvalidArg;
  if (!desc_.windowed) return enterFullscreen(mode);
  desc_.outputWindow->resize(mode.width, mode.height);
  return kOk;
}

// The display takes the listed mode nearest `wanted` (the window layer's own choice when the
// display lists none), and the window covers it.
Result SwapChain::enterFullscreen(const ModeDesc& wanted) {
  window::Window& w = *desc_.outputWindow;
  ModeDesc closest;
  Ref<Output> output;
  Result r = getContainingOutput(output.out());
  if (failed(r)) return r;
  ModeDesc query = wanted;
  if (query.format == Format::UNKNOWN) query.format = desc_.bufferDesc.format;
  bool listed = !failed(output->findClosestMatchingMode(query, &closest, nullptr));
  // When no mode was found this value is built but not passed on, and the denominator test keeps
  // its division from failing.
  window::DisplayMode mode{closest.width, closest.height,
                           closest.refreshDenominator ? closest.refreshNumerator / closest.refreshDenominator : 0};
  if (!w.setFullscreen(true, listed ? &mode : nullptr)) return kUnsupported;
  desc_.windowed = false;
  return kOk;
}

// The output argument is ignored: fullscreen goes to the display the window is on.
Result SwapChain::setFullscreenState(bool fullscreen, Output*) {
  if (fullscreen) return enterFullscreen(desc_.bufferDesc);
  if (!desc_.outputWindow->setFullscreen(false)) return kUnsupported;
  desc_.windowed = true;
  return kOk;
}

// Either pointer may be null. A windowed chain reports a null target, while a fullscreen one hands
// out a new Output that the caller must release.
Result SwapChain::getFullscreenState(bool* fullscreen, Output** target) {
  if (fullscreen) *fullscreen = !desc_.windowed;
  if (target) *target = nullptr;
  if (target && !desc_.windowed) return getContainingOutput(target);
  return kOk;
}

Result SwapChain::getDesc(SwapChainDesc* desc) const {
  if (!desc) return kInvalidArg;
  *desc = desc_;
  return kOk;
}

// Makes a new Output on each call from the window's current display index, so an earlier one does
// not follow a window that has moved. The caller owns the reference.
Result SwapChain::getContainingOutput(Output** output) {
  if (!output) return kInvalidArg;
  *output = new Output(device(), desc_.outputWindow->displayIndex());
  return kOk;
}

}  // namespace platform::gpu
