#pragma once

#include <cstddef>
#include <cstdint>

namespace brisk::fw {

namespace client {
class CipherKey;
}

// A secure file block: an enciphered payload followed by a 48-byte trailer holding a 32-bit
// version and an MD5 damage check over the enciphered payload and a fixed pepper. It hides files
// from casual reading and notices damage; it is obfuscation, not protection.
constexpr size_t kSecureBlockTrailerBytes = 48;
constexpr int kSecureBlockBadLength = -11305;
constexpr int kSecureBlockDamaged = -11306;

// Seals `length` bytes in place (the payload and the 48 trailer bytes behind it): `length`, or
// kSecureBlockBadLength when it is below 48 or not a multiple of 4 (the buffer is then untouched).
int sealSecureBlock(const void* key, size_t keyLength, uint8_t* buffer, size_t length, uint32_t version);

// Opens a sealed block in place: its version, kSecureBlockBadLength, or kSecureBlockDamaged when
// the check fails (the buffer is then untouched).
int64_t openSecureBlock(const void* key, size_t keyLength, uint8_t* buffer, size_t length);

// The same under a key scheduled once, for many small blocks under one key.
int sealSecureBlock(const client::CipherKey& key, uint8_t* buffer, size_t length, uint32_t version);
int64_t openSecureBlock(const client::CipherKey& key, uint8_t* buffer, size_t length);

}  // namespace brisk::fw
