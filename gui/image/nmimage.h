#pragma once

#include <cstddef>
#include <cstdint>

namespace nutmeg {

// Image decoders. Pixels come out as 8-bit RGBA (r, g, b, a), rows top to bottom without gaps, in one
// block of the GUI layer's memory space. The file data is a block of that space too: on success the
// decoder frees it; on failure (null) it stays the caller's. A bad or truncated file, or one larger
// than kMaxImageBytes of pixels, is a failed decode.
constexpr uint64_t kMaxImageBytes = 0x7FFFFFFF;

void* NmDecodePng(void* data, size_t length, int32_t* width, int32_t* height);
void* NmDecodeWebp(void* data, size_t length, int32_t* width, int32_t* height);

// Nearest-neighbour scaling of an RGBA block by `factor` (the sizes are updated). The input block is
// freed; a factor that leaves no pixel, or one that is not positive, gives null and keeps the input.
void* NmScaleImageNearest(void* pixels, int32_t* width, int32_t* height, float factor);

// Frees a block these functions returned.
void NmFreeImage(void* pixels);

}  // namespace nutmeg
