/*
 * Fills a picture record from PNG or WebP data and reworks its pixels before they become a
 * texture. The conversion and the resampling build a new block first and only then release the old
 * one, so a failed allocation leaves the picture as it was. Both accept format 0 only, so a resize
 * has to come before the conversion to 16 bits.
 */
#include "gui/image/guiimage.h"

#include <algorithm>

#include "gui/image/png_reader.h"
#include "gui/image/webp_reader.h"
#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

using nutmeg::NmMemoryObjectAttr;

bool GuiImage::loadPng(const void* data, size_t length) {
  release();
  width = height = 0;
  nutmeg::detail::PngReadOptions options;
  options.logWarnings = true;
  int32_t w = 0, h = 0;
  void* decoded = nutmeg::detail::readPng(data, length, options, &w, &h);
  if (!decoded) return false;
  pixels = decoded;
  reserved = 0;
  width = w;
  height = h;
  format = 0;
  return true;
}

void GuiImage::release() {
  NmMemoryObjectAttr::operator delete(pixels);
  pixels = nullptr;
}

void GuiImage::convertToRgba4444() {
  if (!pixels || format != 0) return;
  const size_t count = size_t(width) * size_t(height);
  auto* packed = static_cast<uint16_t*>(NmMemoryObjectAttr::operator new(count * 2));
  if (!packed) return;
  const auto* in = static_cast<const uint8_t*>(pixels);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = in + i * 4;
    // Each channel keeps its top four bits: r 0xFF, g 0x80, b 0x10, a 0x0F pack to 0xF810.
    packed[i] = uint16_t((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4));
  }
  release();
  pixels = packed;
  format = 1;
}

bool GuiImage::resize(int32_t newWidth, int32_t newHeight) {
  if (!pixels || format != 0 || newWidth <= 0 || newHeight <= 0) return false;
  auto* out = static_cast<uint32_t*>(NmMemoryObjectAttr::operator new(size_t(newWidth) * size_t(newHeight) * 4));
  if (!out) return false;
  const auto* in = static_cast<const uint32_t*>(pixels);
  const float columnStep = float(width) / float(newWidth);
  const float rowStep = float(height) / float(newHeight);
  for (int32_t y = 0; y < newHeight; ++y) {
    // The step is old size over new size, and the product is truncated: from 2 rows to 4 it is 0.5
    // and the rows read are 0, 0, 1, 1. The clamp keeps a rounded-up product inside the picture.
    const int32_t row = std::min(int32_t(rowStep * float(y)), height - 1);
    for (int32_t x = 0; x < newWidth; ++x) {
      const int32_t column = std::min(int32_t(float(x) * columnStep), width - 1);
      out[size_t(y) * size_t(newWidth) + size_t(x)] = in[size_t(row) * size_t(width) + size_t(column)];
    }
  }
  release();
  pixels = out;
  width = newWidth;
  height = newHeight;
  return true;
}

bool decodeWebpImage(GuiImage& image, const void* data, size_t length) {
  void* decoded = nullptr;
  int32_t w = 0, h = 0;
  const nutmeg::detail::WebpRead result = nutmeg::detail::readWebp(data, length, &decoded, &w, &h);
  if (result == nutmeg::detail::WebpRead::kNotWebp) return false;
  // The old pixels go only once the data is known to be WebP, so a caller can try another decoder
  // with the record intact.
  image.release();
  image.reserved = 0;
  image.format = 0;
  if (result == nutmeg::detail::WebpRead::kFailed) {
    image.width = image.height = 0;
    return false;
  }
  image.pixels = decoded;
  image.width = w;
  image.height = h;
  return true;
}

}  // namespace mk::gui
