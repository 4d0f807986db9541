/*
 * Encodes a block of 8-bit RGBA pixels as a PNG in memory and hands the finished bytes to
 * os::replaceFile in one call.
 */
#include "platform/gpu/image_save.h"

#include <png.h>

#include <vector>

#include "platform/os/file.h"

namespace platform::gpu {

bool savePngRgba8(const char* path, uint32_t width, uint32_t height, const uint8_t* pixels, size_t stride) {
  if (path == nullptr || pixels == nullptr || width == 0 || height == 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // Encoded in memory first, then put in place whole: a failure leaves the earlier file untouched.
  png_alloc_size_t size = 0;
  // With a null buffer libpng just reports the size needed; the second call encodes into a buffer
  // of that size. stride counts bytes, as one component is one byte wide.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels, static_cast<png_int_32>(stride), nullptr) != 0;
  std::vector<uint8_t> bytes(ok ? size : 0);
  ok = ok && png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, static_cast<png_int_32>(stride),
                                       nullptr) != 0;
  png_image_free(&image);
  return ok && os::replaceFile(path, bytes.data(), size);
}

}  // namespace platform::gpu
