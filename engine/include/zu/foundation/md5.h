#pragma once

#include <cstddef>
#include <cstdint>

#include "zu/foundation/internedstring.h"

// MD5 message digest (RFC 1321). Names cache entries and compares file contents; not for security.
struct zuMd5 {
  // Sets the initial values, then digests the given bytes (none by default).
  explicit zuMd5(const void* data = nullptr, size_t length = 0);

  void update(const void* data, size_t length);
  // Pads, writes the 16-byte digest and clears the whole state to zeros: set it up again (assign a
  // new zuMd5) before further use.
  void final(uint8_t digest[16]);

  uint32_t countLow;   // bytes processed, modulo 2^29
  uint32_t countHigh;  // bytes processed divided by 2^29
  uint32_t A, B, C, D;
  uint8_t block[64];
};

// Digests a file read through the engine's file functions (the host's file hooks when installed) in
// pieces of 1024 bytes; false, with the digest untouched, when the file cannot be opened.
bool zuMd5File(uint8_t digest[16], const char* path);

// The 32 lower-case hexadecimal digits of a digest.
zuInternedString zuMd5ToHex(const uint8_t digest[16]);
