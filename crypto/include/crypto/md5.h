#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321) as plain functions over a state the caller keeps: the engine's digest type and
// the media library both build on them, each with its own way of counting bytes.
namespace qel::crypto {

// The four chaining values a digest starts from.
inline constexpr uint32_t kMd5Initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Runs the 64 rounds over one 64-byte block and adds the result into the chaining values.
void md5Transform(uint32_t state[4], const uint8_t block[64]);

// Feeds bytes: `bytesBefore` is how many bytes were fed so far (its low 6 bits say how much of
// `buffer` is filled). Whole blocks are transformed; the rest waits in `buffer`.
void md5Update(uint32_t state[4], uint8_t buffer[64], uint64_t bytesBefore, const void* data, size_t length);

// Pads the message of `totalBytes` bytes and writes the 16-byte digest. The state and the buffer
// are left used up.
void md5Final(uint32_t state[4], uint8_t buffer[64], uint64_t totalBytes, uint8_t digest[16]);

// One-shot digest of a single piece of memory.
void md5Digest(const void* data, size_t length, uint8_t digest[16]);

}  // namespace qel::crypto
