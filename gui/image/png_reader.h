#pragma once

#include <cstddef>
#include <cstdint>

namespace nutmeg::detail {

struct PngReadOptions {
  bool logWarnings = false;     // libpng's warnings go to the log at warning level
  bool acceptVpagChunk = false; // a "vpAg" chunk of at least 9 bytes is taken without complaint
};

// Decodes PNG data of `length` bytes into a new RGBA8 block; null on any failure, with nothing left
// allocated.
void* readPng(const void* data, size_t length, const PngReadOptions& options, int32_t* width, int32_t* height);

}  // namespace nutmeg::detail
