#include "platform/gpu/image_save.h"

#include <png.h>

#include <cstdio>

namespace platform::gpu {

bool savePngRgba8(const char* path, uint32_t width, uint32_t height, const uint8_t* pixels, size_t stride) {
  if (path == nullptr || pixels == nullptr || width == 0 || height == 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // libpng's simplified writer removes a partly written file itself when it fails.
  const bool ok = png_image_write_to_file(&image, path, 0, pixels, static_cast<png_int_32>(stride), nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace platform::gpu
