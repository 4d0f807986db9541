#pragma once

#include <cstdint>

namespace mk::theora {

// A zeroed picture buffer of bytes + 256 bytes, 128-byte aligned, from the sound memory allocator;
// the raw block is kept just before the aligned start. Null when the size does not fit the
// library's 32-bit sizes or the allocator refuses.
uint8_t* allocatePictureBuffer(int64_t bytes, const char* file, int line);
void freePictureBuffer(uint8_t* buffer);

}  // namespace mk::theora
