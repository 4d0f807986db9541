/*
 * Checks the block cipher against stored ciphertexts and against properties of its key schedule
 * and buffer functions. The helpers build tables and keys from small numbers, so each case is
 * repeatable without data files. The parameterised tests run once per row: one compares with known
 * blocks and deciphers them again, the other flips a bit in one table word and looks whether the
 * output changes. The remaining tests cover key repetition and the handling of a short tail.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/block_cipher.h"

namespace {

using qel::crypto::CipherState;
using qel::crypto::kCipherWords;

// A table of 1042 words from a fixed seed (splitmix64, low 32 bits), as the users of the cipher
// make theirs.
std::vector<uint32_t> seededTable(uint64_t seed) {
  std::vector<uint32_t> table(kCipherWords);
  uint64_t s = seed;
  for (uint32_t& word : table) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so a seed gives the same table on every
    // platform.
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word = uint32_t(z ^ (z >> 31));
  }
  return table;
}

// Values wrap at 256: with step 37, byte 7 is 259 - 256 = 3.
std::vector<uint8_t> rampKey(size_t length, unsigned step) {
  std::vector<uint8_t> key(length);
  for (size_t i = 0; i < length; ++i) key[i] = uint8_t(i * step);
  return key;
}

CipherState schedule(const std::vector<uint32_t>& table, const std::vector<uint8_t>& key) {
  CipherState state;
  qel::crypto::cipherKeySchedule(state, table.data(), key.data(), key.size());
  return state;
}

// One row: the seed and key that make the state, the plain halves, and the halves expected after
// encryption.
struct KnownAnswer {
  uint64_t tableSeed;
  std::vector<uint8_t> key;
  uint32_t left, right;
  uint32_t cipherLeft, cipherRight;
};

class CipherKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

// Blocks enciphered by a separate reference written from the cipher's description. Files and
// peers hold blocks made this way, so these rows must never change.
TEST_P(CipherKnownAnswer, EnciphersToTheStoredBlockAndBack) {
  const KnownAnswer& row = GetParam();
  const CipherState state = schedule(seededTable(row.tableSeed), row.key);
  uint32_t left = row.left, right = row.right;
  qel::crypto::cipherEncrypt(state, left, right);
  EXPECT_EQ(left, row.cipherLeft);
  EXPECT_EQ(right, row.cipherRight);
  // Decryption starts from the halves just computed, so it has to undo this very encryption to
  // give back the row's plaintext.
  qel::crypto::cipherDecrypt(state, left, right);
  EXPECT_EQ(left, row.left);
  EXPECT_EQ(right, row.right);
}

// The keys differ in how they fill the 18 round keys, which take 72 bytes. The single byte 0x01
// repeats into 0x01010101 everywhere, the six letters wrap in the middle of a word, and of the
// 128-byte key only the first 72 bytes are used.
INSTANTIATE_TEST_SUITE_P(
    Rows, CipherKnownAnswer,
    ::testing::Values(KnownAnswer{1, rampKey(16, 1), 0, 0, 0x8c9a6ad4, 0x6911cf8c},
                      KnownAnswer{1, {0x01}, 0x01234567, 0x89abcdef, 0xcb9e0162, 0xc1db30a7},
                      KnownAnswer{7, rampKey(128, 37), 0xfedcba98, 0x76543210, 0xa5f33074, 0x50bf1def},
                      KnownAnswer{7, {'p', 'a', 'c', 'k', 'e', 't'}, 0xffffffff, 0, 0xe548f33e, 0x38860f95}));

TEST(Cipher, KeyBytesAreTakenCyclically) {
  const auto table = seededTable(3);
  const std::vector<uint8_t> shortKey = {'a', 'b', 'c'};
  std::vector<uint8_t> longKey(72);  // 72 bytes: one pass covers all 18 round keys
  // Three bytes don't divide a four-byte word evenly, so a schedule that restarted the key at each
  // word would fail here.
  for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = shortKey[i % 3];
  EXPECT_EQ(std::memcmp(schedule(table, shortKey).words, schedule(table, longKey).words, sizeof(CipherState)), 0);
}

// An index into the source table, and whether changing that word should change the ciphertext.
struct TableWordCase {
  size_t word;
  bool shapesTheCipher;
};

class CipherTableWords : public ::testing::TestWithParam<TableWordCase> {};

// Boxes start four words apart, so a later box overwrites all but the first four entries of the
// one before it: only the round keys, those surviving entries and the whole last box count.
TEST_P(CipherTableWords, OnlyWordsThatSurviveTheOverlapCount) {
  auto table = seededTable(5);
  const std::vector<uint8_t> key = rampKey(16, 3);
  const CipherState before = schedule(table, key);
  // Flipping a single bit is enough: a word that survives enters the chained encryptions of the
  // schedule and alters everything derived after it.
  table[GetParam().word] ^= 0x10000;
  const CipherState after = schedule(table, key);
  uint32_t l1 = 0x11111111, r1 = 0x22222222, l2 = l1, r2 = r1;
  qel::crypto::cipherEncrypt(before, l1, r1);
  qel::crypto::cipherEncrypt(after, l2, r2);
  // Either half may differ; for a word lost in the overlap both must be equal.
  EXPECT_EQ(l1 != l2 || r1 != r2, GetParam().shapesTheCipher);
}

// Words 0 and 17 are the first and last round keys. Entries 3 and 4 of box 0 sit on both sides of
// the overlap's edge, and so does entry 4 of box 1 against its entry 0. Word 18 + 768 + 255 = 1041
// is the last one in the table.
INSTANTIATE_TEST_SUITE_P(Layout, CipherTableWords,
                         ::testing::Values(TableWordCase{0, true}, TableWordCase{17, true},
                                           TableWordCase{18 + 3, true}, TableWordCase{18 + 4, false},
                                           TableWordCase{18 + 256, true}, TableWordCase{18 + 256 + 4, false},
                                           TableWordCase{18 + 512 + 255, false}, TableWordCase{18 + 768 + 255, true},
                                           TableWordCase{18 + 768 - 1, false}));

TEST(Cipher, BufferOperationLeavesAShortTail) {
  const CipherState state = schedule(seededTable(1), rampKey(16, 1));
  std::vector<uint8_t> data = rampKey(21, 11);  // two blocks and five bytes
  const std::vector<uint8_t> plain = data;
  qel::crypto::cipherEncryptBlocks(state, data.data(), data.size());
  // Each block is compared with a direct cipherEncrypt call on big-endian halves, which pins down
  // both the byte order and that no block depends on its neighbour.
  for (size_t block = 0; block < 2; ++block) {
    const uint8_t* p = plain.data() + block * 8;
    uint32_t left = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    uint32_t right = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    qel::crypto::cipherEncrypt(state, left, right);
    const uint8_t* c = data.data() + block * 8;
    EXPECT_EQ(left, uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3]);
    EXPECT_EQ(right, uint32_t(c[4]) << 24 | uint32_t(c[5]) << 16 | uint32_t(c[6]) << 8 | c[7]);
  }
  // Bytes 16 to 20 don't make a full block and must come through unchanged.
  EXPECT_TRUE(std::equal(plain.begin() + 16, plain.end(), data.begin() + 16));
  qel::crypto::cipherDecryptBlocks(state, data.data(), data.size());
  EXPECT_EQ(data, plain);
}

}  // namespace
