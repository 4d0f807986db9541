#pragma once

// Texture files the texture loader's tests, fuzz driver and benchmark make for themselves: `.txb`
// images written by the engine's own writer, PNG images with libpng (when the includer has it).

#include <cstdint>
#include <vector>

#include "zu/gfx/texturesave.h"

namespace texture_images {

// A `.txb` image of one level of width x height texels (six faces for a cube), every byte `fill`;
// `format` is the zvk format name and 4 bytes a texel are written whatever it is.
inline std::vector<uint8_t> txb(uint32_t width, uint32_t height, uint8_t fill, bool cube = false,
                                const char* format = "R8G8B8A8_UNORM") {
  const std::vector<uint8_t> texels(size_t(width) * height * (cube ? 6 : 1) * 4, fill);
  return zuEncodeTxbImage(format, width, height, {texels}, cube);
}

#ifdef PNG_IMAGE_VERSION
// A width x height PNG, every texel the colour (bytes R, G, B, A in memory order).
inline std::vector<uint8_t> png(uint32_t width, uint32_t height, uint32_t rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  const std::vector<uint32_t> texels(size_t(width) * height, rgba);
  png_alloc_size_t length = 0;
  png_image_write_to_memory(&image, nullptr, &length, 0, texels.data(), 0, nullptr);
  std::vector<uint8_t> out(length);
  if (!png_image_write_to_memory(&image, out.data(), &length, 0, texels.data(), 0, nullptr)) out.clear();
  out.resize(length);
  return out;
}
#endif

}  // namespace texture_images
