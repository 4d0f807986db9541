#pragma once

#include <cstddef>
#include <cstdint>

namespace nutmeg::detail {

enum class WebpRead {
  kNotWebp,  // not a WebP file, or a fragmented one: nothing was looked at beyond the headers
  kFailed,   // the canvas size is known but the pixels could not be decoded to fill it
  kDecoded,
};

// Decodes WebP data of `length` bytes into a new RGBA8 block that fills the canvas exactly (rows
// without gaps). The canvas size is written whenever the headers parse (kFailed and kDecoded); the
// block only on kDecoded. The data stays the caller's.
WebpRead readWebp(const void* data, size_t length, void** pixels, int32_t* width, int32_t* height);

}  // namespace nutmeg::detail
