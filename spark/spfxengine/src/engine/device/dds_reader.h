#pragma once

// The kit device's DDS reader. readDds (declared in device_builtins.h) makes the texture; the layout
// pass here is separate so that it can be checked without a graphics device.

#include <cstddef>
#include <cstdint>
#include <string>

#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "platform/gpu/format.h"

namespace SPFXEngine::DirectX11 {

constexpr uint32_t kDdsMaxSubresources = 96;  // 6 faces x 16 mip levels

// One subresource's bytes inside the image.
struct DdsSubresource {
  size_t offset = 0;
  uint32_t rowPitch = 0;
  uint32_t slicePitch = 0;  // bytes of one 2-D slice
  uint32_t depth = 1;       // slices of a volume mip
};

// What the header says, checked against the image's size.
struct DdsLayout {
  platform::gpu::Format format = platform::gpu::Format::UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1;  // depth > 1: a volume
  uint32_t mipLevels = 1;
  uint32_t faces = 1;  // 6 for a cube map
  uint32_t subresourceCount = 0;
  uint64_t pixelBytes = 0;
  DdsSubresource subresources[kDdsMaxSubresources];
};

// Reads the header and places every subresource; false with the refusal in `error`.
bool parseDdsLayout(const void* data, size_t size, DdsLayout* layout, std::string* error);

}  // namespace SPFXEngine::DirectX11
