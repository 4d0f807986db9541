/*
 * Wraps the PNG and WebP readers and a scaler so that each takes over its input block: the block
 * is freed only once the result exists, and a null result leaves it with the caller. The scaler
 * updates the sizes last, because its loops still read the old ones.
 */
#include "gui/image/nmimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/image/png_reader.h"
#include "gui/image/webp_reader.h"
#include "gui/nutmeg/nmmemory.h"

namespace nutmeg {

void* NmDecodePng(void* data, size_t length, int32_t* width, int32_t* height) {
  detail::PngReadOptions options;
  options.acceptVpagChunk = true;
  void* pixels = detail::readPng(data, length, options, width, height);
  if (pixels) NmMemoryObjectAttr::operator delete(data);
  return pixels;
}

void* NmDecodeWebp(void* data, size_t length, int32_t* width, int32_t* height) {
  void* pixels = nullptr;
  int32_t w = 0, h = 0;
  if (detail::readWebp(data, length, &pixels, &w, &h) != detail::WebpRead::kDecoded) return nullptr;
  NmMemoryObjectAttr::operator delete(data);
  *width = w;
  *height = h;
  return pixels;
}

void* NmScaleImageNearest(void* pixels, int32_t* width, int32_t* height, float factor) {
  // The negated comparison also turns away NaN.
  if (!pixels || !(factor > 0.0f) || !std::isfinite(factor) || *width <= 0 || *height <= 0) return nullptr;
  const float scaledWidth = std::trunc(float(*width) * factor);
  const float scaledHeight = std::trunc(float(*height) * factor);
  if (scaledWidth < 1.0f || scaledHeight < 1.0f) return nullptr;
  // Compared in double before the casts: with both sides at least 1, the limit also keeps each
  // below 2^29, within int32_t.
  if (double(scaledWidth) * double(scaledHeight) * 4.0 > double(kMaxImageBytes)) return nullptr;
  const int32_t newWidth = int32_t(scaledWidth), newHeight = int32_t(scaledHeight);
  auto* out = static_cast<uint32_t*>(NmMemoryObjectAttr::operator new(size_t(newWidth) * size_t(newHeight) * 4));
  if (!out) return nullptr;
  const auto* in = static_cast<const uint32_t*>(pixels);
  // A 5 x 3 picture at factor 0.5 becomes 2 x 1 with a step of 2, so row 0 is read at columns 0
  // and 2.
  const float step = 1.0f / factor;
  for (int32_t y = 0; y < newHeight; ++y) {
    const int32_t row = std::min(int32_t(float(y) * step), *height - 1);
    for (int32_t x = 0; x < newWidth; ++x) {
      const int32_t column = std::min(int32_t(float(x) * step), *width - 1);
      out[size_t(y) * size_t(newWidth) + size_t(x)] = in[size_t(row) * size_t(*width) + size_t(column)];
    }
  }
  NmMemoryObjectAttr::operator delete(pixels);
  *width = newWidth;
  *height = newHeight;
  return out;
}

void NmFreeImage(void* pixels) { NmMemoryObjectAttr::operator delete(pixels); }

}  // namespace nutmeg
