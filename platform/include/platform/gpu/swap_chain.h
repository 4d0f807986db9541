#pragma once

#include <vector>

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::window {
class Window;
}

namespace platform::gpu {

class Texture;

enum class ModeScaling : uint32_t { UNSPECIFIED = 0, CENTERED = 1, STRETCHED = 2 };

struct ModeDesc {
  uint32_t width = 0, height = 0;
  uint32_t refreshNumerator = 60, refreshDenominator = 1;
  Format format = Format::UNKNOWN;
  uint32_t scanlineOrdering = 0;
  ModeScaling scaling = ModeScaling::UNSPECIFIED;
};

struct SwapChainDesc {
  ModeDesc bufferDesc;
  SampleDesc sampleDesc;
  uint32_t bufferUsage = 0x20;   // render-target output
  uint32_t bufferCount = 1;
  window::Window* outputWindow = nullptr;
  bool windowed = true;
  uint32_t swapEffect = 0;       // discard
  uint32_t flags = 0;
};

// The display a window lies on, with its modes as the window layer lists them.
class Output final : public Object {
 public:
  // Modes usable with `format` (any format the swap chain can show): call with modes null for the
  // count, then with room for that many.
  Result getDisplayModeList(Format format, uint32_t flags, uint32_t* count, ModeDesc* modes);
  // The listed mode nearest to `wanted` (size first, then refresh rate); zero fields match anything.
  Result findClosestMatchingMode(const ModeDesc& wanted, ModeDesc* closest, Device* concernedDevice);

 private:
  friend class SwapChain;
  Output(Device* device, int display) : Object(device), display_(display) {}
  int display_;
};

// Buffer 0 is a texture of the device; present() copies it to the window (flipped, since a window's
// rows run bottom-up in GL) and swaps. One GL context serves every window: present makes it current
// on the window for the copy and the swap.
class SwapChain final : public Object {
 public:
  Result getBuffer(uint32_t index, Texture** buffer);
  Result present(uint32_t syncInterval, uint32_t flags);
  // Fails with kInvalidCall while someone besides the swap chain holds buffer 0.
  Result resizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, Format format, uint32_t flags);
  // Windowed: the window's client size becomes the mode's. Fullscreen: the display switches to
  // the listed mode nearest `mode` and the window follows. The buffers keep their size.
  Result resizeTarget(const ModeDesc& mode);
  // Entering takes the display's mode nearest the buffer size; leaving gives the window its
  // windowed size back. The buffers keep their size: callers resize them to the window's.
  Result setFullscreenState(bool fullscreen, Output* target);
  Result getFullscreenState(bool* fullscreen, Output** target);
  Result getDesc(SwapChainDesc* desc) const;
  Result getContainingOutput(Output** output);
  uint32_t presentCount() const { return presentCount_; }
  // What the window shows since the last present, read from its GL surface: tightly packed
  // R8G8B8A8 rows, top row first, at the window's drawable size (whatever the buffer's format).
  // For tests and screenshots of the window itself.
  Result readPresentedImage(std::vector<uint8_t>* rgba, uint32_t* width, uint32_t* height);

 private:
  friend class Device;
  SwapChain(Device* device, const SwapChainDesc& desc) : Object(device), desc_(desc) {}
  ~SwapChain() override;
  // Its window may go right after its release.
  bool destroyLater() const override { return false; }
  Result createBuffer();
  Result enterFullscreen(const ModeDesc& wanted);

  SwapChainDesc desc_;
  Texture* buffer_ = nullptr;
  uint32_t readFramebuffer_ = 0;
  uint32_t presentCount_ = 0;
};

}  // namespace platform::gpu
