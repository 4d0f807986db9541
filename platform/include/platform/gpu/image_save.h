#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gpu {

// Writes 8-bit RGBA pixels (rows top first, `stride` bytes apart) as a PNG file, replacing the file
// whole (written beside it, then renamed over it). False when it cannot be written: nothing new is
// left behind and an earlier file at the path stays as it was.
bool savePngRgba8(const char* path, uint32_t width, uint32_t height, const uint8_t* pixels, size_t stride);

}  // namespace platform::gpu
