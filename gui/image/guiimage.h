#pragma once

#include <cstddef>
#include <cstdint>

namespace mk::gui {

// A decoded picture on its way to a texture: RGBA8 pixels (format 0) or, after convertToRgba4444,
// 16-bit pixels with red in the top nibble (format 1).
struct GuiImage {
  void* pixels = nullptr;  // owned, a block of the GUI layer's memory space
  int32_t reserved = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;

  GuiImage() = default;
  ~GuiImage() { release(); }
  GuiImage(const GuiImage&) = delete;
  GuiImage& operator=(const GuiImage&) = delete;

  // Decodes a PNG file (the data stays the caller's); false leaves no pixels. libpng's warnings are
  // logged.
  bool loadPng(const void* data, size_t length);
  void release();
  void convertToRgba4444();
  // Nearest-neighbour resampling of RGBA8 pixels to the new size.
  bool resize(int32_t newWidth, int32_t newHeight);
};

// Decodes a WebP file into the record as RGBA8 (format 0). A file that is not WebP (or a fragmented
// one) leaves the record untouched; one whose pixels cannot be decoded leaves it empty (no pixels,
// width and height 0). True only when the record holds the whole picture.
bool decodeWebpImage(GuiImage& image, const void* data, size_t length);

}  // namespace mk::gui
