#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gpu {

// Writes 8-bit RGBA pixels (rows top first, `stride` bytes apart) as a PNG file. False, with nothing
// left behind, when the file cannot be written.
bool savePngRgba8(const char* path, uint32_t width, uint32_t height, const uint8_t* pixels, size_t stride);

}  // namespace platform::gpu
