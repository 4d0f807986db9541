#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisk::fw::util {

// The output size `encodeBase64` needs for `length` input bytes, the terminating NUL included.
constexpr size_t base64BufferSize(size_t length) { return (length + 2) / 3 * 4 + 1; }

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks) into a buffer of at least
// base64BufferSize(length) bytes, NUL-terminated. Returns the bytes written including the NUL; 0
// (nothing written) when the input is missing or longer than the encoder takes (2^31 - 1 bytes).
size_t encodeBase64(char* output, const void* input, size_t length);

// The same text as a string; empty for no bytes or a negative length.
std::string toBase64(const void* bytes, int32_t length);

}  // namespace brisk::fw::util
