#pragma once

#include <cstddef>
#include <cstdint>

// A 64-bit block cipher of 16 Feistel rounds keyed from a table of 1042 words (18 round keys
// followed by the box words) and a key of any length. Sound resources and network packets share
// it; each user brings its own table.
//
// Its boxes overlap: box k entry i is state word 18 + 4k + i, so only words 0-285 take part and
// the rest of the state keeps the table's words untouched. The round function is
// F(x) = ((S0[x >> 24] + S1[(x >> 16) & 255]) ^ S2[(x >> 8) & 255]) ^ S3[x & 255]. Stored files
// and peers depend on exactly this shape.
namespace qel::crypto {

inline constexpr size_t kCipherWords = 1042;
inline constexpr size_t kCipherRoundKeys = 18;

struct CipherState {
  uint32_t words[kCipherWords];
};

// Builds the state: round keys from table words 0-17, each box k from table words 18 + 256k
// onward (later boxes overwrite earlier ones where they overlap), the round keys XORed with the
// key bytes taken cyclically four at a time (first byte in the high bits), then round keys and
// boxes replaced pairwise by encrypting a running block that starts at zero. An empty key skips
// the XOR step.
void cipherKeySchedule(CipherState& state, const uint32_t table[kCipherWords], const uint8_t* key,
                       size_t keyLength);

// One block as two 32-bit halves, in place.
void cipherEncrypt(const CipherState& state, uint32_t& left, uint32_t& right);
void cipherDecrypt(const CipherState& state, uint32_t& left, uint32_t& right);

// Every whole 8-byte block of `data` in place, each block two big-endian words (left first), no
// chaining. A final piece shorter than 8 bytes is left as it is.
void cipherEncryptBlocks(const CipherState& state, uint8_t* data, size_t length);
void cipherDecryptBlocks(const CipherState& state, uint8_t* data, size_t length);

}  // namespace qel::crypto
