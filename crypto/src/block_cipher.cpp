/*
 * Enciphers and deciphers 8-byte blocks with a sixteen-round Feistel network, working in place.
 * The one piece of shared state is a flat word array: the round keys first, then four lookup boxes
 * that overlap, each starting four words after the one before. cipherKeySchedule must fill that
 * array before anything else reads it, and it does so with cipherEncrypt itself. The buffer
 * functions read each block as two big-endian halves and run the word-pair functions on them.
 */
#include "crypto/block_cipher.h"

#include <cstring>
#include <utility>

namespace qel::crypto {
namespace {

constexpr size_t kBoxBase = kCipherRoundKeys;  // box k entry i is word kBoxBase + 4k + i
constexpr int kRounds = 16;

// The top byte of x picks from box 0 and the lowest byte from box 3. Addition wraps modulo 2^32,
// and its place between the two xors matters: regrouping the terms changes the cipher.
inline uint32_t roundFunction(const uint32_t* w, uint32_t x) {
  return ((w[kBoxBase + (x >> 24)] + w[kBoxBase + 4 + ((x >> 16) & 255)]) ^ w[kBoxBase + 8 + ((x >> 8) & 255)]) ^
         w[kBoxBase + 12 + (x & 255)];
}

// Sixteen rounds with the round keys from `first` on, stepping by `step`; the last swap undone.
inline void feistel(const uint32_t* w, uint32_t& left, uint32_t& right, int first, int step) {
  uint32_t l = left, r = right;
  for (int i = 0, k = first; i < kRounds; ++i, k += step) {
    l ^= w[k];
    r ^= roundFunction(w, l);
    std::swap(l, r);
  }
  // The halves are crossed over here because the loop swaps after its last round too.
  left = r;
  right = l;
}

inline uint32_t loadBE(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void storeBE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Blocks are independent of each other, and a tail shorter than 8 bytes stays as it is: with 21
// bytes, blocks start at 0 and 8, and 16 + 8 > 21 ends the loop.
template <void (*Op)(const CipherState&, uint32_t&, uint32_t&)>
void eachBlock(const CipherState& state, uint8_t* data, size_t length) {
  for (size_t at = 0; at + 8 <= length; at += 8) {
    uint32_t left = loadBE(data + at), right = loadBE(data + at + 4);
    Op(state, left, right);
    storeBE(data + at, left);
    storeBE(data + at + 4, right);
  }
}

}  // namespace

void cipherEncrypt(const CipherState& state, uint32_t& left, uint32_t& right) {
  feistel(state.words, left, right, 0, 1);
  right ^= state.words[16];
  left ^= state.words[17];
}

// The same network run backwards: round keys 17 down to 2 in the rounds, then 1 and 0, the reverse
// of the order in cipherEncrypt.
void cipherDecrypt(const CipherState& state, uint32_t& left, uint32_t& right) {
  feistel(state.words, left, right, kRounds + 1, -1);
  right ^= state.words[1];
  left ^= state.words[0];
}

void cipherKeySchedule(CipherState& state, const uint32_t table[kCipherWords], const uint8_t* key,
                       size_t keyLength) {
  uint32_t* w = state.words;
  std::memcpy(w, table, sizeof state.words);
  // Ascending order decides which box wins in the overlap: entry 4 of box 0 shares its word with
  // entry 0 of box 1, and the later copy stays.
  for (size_t box = 0; box < 4; ++box) {
    std::memcpy(w + kBoxBase + 4 * box, table + kBoxBase + 256 * box, 256 * sizeof(uint32_t));
  }
  // A null or empty key skips the mixing, so the round keys start as the table has them. This also
  // keeps key[at] inside the key.
  if (key && keyLength > 0) {
    size_t at = 0;
    for (size_t i = 0; i < kCipherRoundKeys; ++i) {
      uint32_t k = 0;
      for (int b = 0; b < 4; ++b) {
        k = k << 8 | key[at];
        // The position wraps inside a word as well: the key bytes 1, 2, 3 give the words
        // 0x01020301, 0x02030102, 0x03010203 and so on.
        at = at + 1 == keyLength ? 0 : at + 1;
      }
      w[i] ^= k;
    }
  }
  // One pair of halves is chained through all the encryptions below, and each result replaces
  // words that the next encryption already uses. The order of these loops is therefore part of the
  // cipher.
  uint32_t left = 0, right = 0;
  for (size_t i = 0; i < kCipherRoundKeys; i += 2) {
    cipherEncrypt(state, left, right);
    w[i] = left;
    w[i + 1] = right;
  }
  for (size_t box = 0; box < 4; ++box) {
    // Each box gets 256 words from 128 encryptions, although the next box overwrites its entries
    // from 4 on. Those encryptions can't be skipped, as they advance the chained halves and change
    // the words read meanwhile.
    for (size_t m = 0; m < 128; ++m) {
      cipherEncrypt(state, left, right);
      w[kBoxBase + 4 * box + 2 * m] = left;
      w[kBoxBase + 4 * box + 2 * m + 1] = right;
    }
  }
}

void cipherEncryptBlocks(const CipherState& state, uint8_t* data, size_t length) {
  eachBlock<cipherEncrypt>(state, data, length);
}

void cipherDecryptBlocks(const CipherState& state, uint8_t* data, size_t length) {
  eachBlock<cipherDecrypt>(state, data, length);
}

}  // namespace qel::crypto
