/*
 * Checks the Aes class against fixed answers, against digests computed directly with OpenSSL, and
 * against properties that hold for random keys. Two derivations are covered: one from a password
 * with an 8-byte salt, and one from SHA-256 with a salt of up to 16 bytes. The tests encrypt but
 * do not decrypt, so a matching pair of errors in both directions could not hide behind a round
 * trip.
 */
#include "brisk/fw/crypt/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <string>

namespace brisk::fw::crypt {
namespace {

// Takes the characters without a terminating zero, so lengths match the visible text.
std::vector<uint8_t> bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string hex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0x2b becomes "2b", the order in which the expected strings are written.
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
std::string hex(const std::vector<uint8_t>& data) { return hex(data.data(), data.size()); }

const std::string kPassword = "correct horse battery staple";
const std::string kPlaintext = "The quick brown fox jumps over the lazy dog";

// Frozen answers, computed outside this code (Python's hashlib for both derivations and the
// OpenSSL command line for AES-256-CTR).
TEST(Aes, KnownAnswerOfThePasswordDerivation) {
  Aes aes;
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(aes.setPasswordKey(bytes(kPassword), salt));
  EXPECT_EQ(hex(aes.key(), 32), "eac41d1a2c0f66c8b48afebe67c5663faca29e43aa5fc05edbe65aeee2914b4a");
  EXPECT_EQ(hex(aes.iv(), 16), "2bb40a4b76393cc11306283b81ccb338");
  EXPECT_EQ(aes.keyLength(), 32);
  EXPECT_EQ(aes.ivLength(), 16);
  // A block size of 1 marks a stream mode: the 43-byte plaintext gives 43 bytes, written as 86 hex
  // digits, with no padding.
  EXPECT_EQ(aes.blockSize(), 1);
  EXPECT_EQ(hex(aes.encrypt(bytes(kPlaintext))),
            "dd698601a3318454be4a6cc29e71cf49b62d4fbee07deb35f565cf5834ca5988b4f403f0b1c55e89e174c2");
}

TEST(Aes, KnownAnswerOfTheSha256Derivation) {
  std::array<uint8_t, 16> salt;
  // Bytes 0x10 to 0x1f differ from one another, so a reordered or shortened salt would change the
  // derived key.
  for (int i = 0; i < 16; ++i) salt[size_t(i)] = uint8_t(0x10 + i);
  Aes aes;
  ASSERT_TRUE(aes.setKeyMaterialWithSalt(bytes(kPassword), salt.data(), salt.size()));
  EXPECT_EQ(hex(aes.key(), 32), "4320e4161532a1c24071c5fcd463f03e266f0479e7671250463e9dbb52ba5b59");
  EXPECT_EQ(hex(aes.iv(), 16), "b77d16df36dadf9b376ecc1ae6c2aae9");
  EXPECT_EQ(hex(aes.encrypt(bytes(kPlaintext))),
            "15b959e41537cc5007867d8433ba4c70cb04a213d9b1c9988db1f3ffed8d2a2a2f3e48f86fab5bfe0d4d7a");
}

// Calls OpenSSL directly so that the expected values do not come from the class under test.
std::vector<uint8_t> sha256(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> digest(32);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

TEST(Aes, Sha256DerivationIsTwoChainedDigestsAndCutsLongSalts) {
  const std::vector<uint8_t> password = bytes("pw");
  std::vector<uint8_t> salt(20);
  // The 20 bytes run from 200 to 219; only 200 to 215 may count, and the last four must have no
  // effect.
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = uint8_t(200 + i);
  Aes aes;
  ASSERT_TRUE(aes.setKeyMaterialWithSalt(password, salt.data(), salt.size()));
  EXPECT_EQ(aes.salt(), std::vector<uint8_t>(salt.begin(), salt.begin() + 16));

  std::vector<uint8_t> input = password;
  // The first digest covers password and cut salt and is the key. The second covers the first
  // digest followed by the same input, and its first 16 bytes are the IV.
  input.insert(input.end(), salt.begin(), salt.begin() + 16);
  const std::vector<uint8_t> first = sha256(input);
  std::vector<uint8_t> chained = first;
  chained.insert(chained.end(), input.begin(), input.end());
  const std::vector<uint8_t> second = sha256(chained);
  EXPECT_EQ(hex(aes.key(), 32), hex(first));
  EXPECT_EQ(hex(aes.iv(), 16), hex(second.data(), 16));
  // Reads 32 bytes beyond the key, so the buffer behind key() must hold at least 64.
  EXPECT_EQ(hex(aes.key() + 32, 32), std::string(64, '0'));  // nothing past the key
}

TEST(Aes, CiphertextHasThePlaintextsLength) {
  Aes aes;
  ASSERT_TRUE(aes.setRandomPasswordKey());
  // The sizes lie on both sides of the 16-byte AES block, where padding or a lost partial block
  // would show; 4099 is 256 blocks and 3 bytes.
  for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(4099)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> plaintext(size, 0x5a);
    const std::vector<uint8_t> ciphertext = aes.encrypt(plaintext);
    EXPECT_EQ(ciphertext.size(), size);
    // From 15 bytes on, an unchanged result by chance has odds of about 1 in 2^120, so a single
    // key is enough.
    if (size >= 15) {
      EXPECT_NE(ciphertext, plaintext);
    } else if (size > 0) {
      // A short buffer comes out unchanged by chance under one random key in 256 a byte: of eight
      // keys, some key changes it.
      bool changed = ciphertext != plaintext;
      for (int key = 0; key < 8 && !changed; ++key) {
        Aes other;
        ASSERT_TRUE(other.setRandomPasswordKey());
        changed = other.encrypt(plaintext) != plaintext;
      }
      EXPECT_TRUE(changed);
    }
  }
  EXPECT_EQ(aes.lastError(), 0u);  // the empty buffer was no failure
}

TEST(Aes, EncryptWithoutAKeyGivesNothing) {
  Aes aes;
  EXPECT_TRUE(aes.encrypt(bytes(kPlaintext)).empty());
  // The required key size can be asked for before a key is set.
  EXPECT_EQ(aes.getProperKeySize(), 32u);
}

TEST(Aes, FreshSaltsGiveDifferentKeys) {
  Aes first, second;
  // The password is the same in both objects, so different keys can only come from the salts drawn
  // inside.
  ASSERT_TRUE(first.setKeyMaterial(bytes(kPassword)));
  ASSERT_TRUE(second.setKeyMaterial(bytes(kPassword)));
  EXPECT_EQ(first.salt().size(), 16u);
  EXPECT_NE(first.salt(), second.salt());
  EXPECT_NE(hex(first.key(), 32), hex(second.key(), 32));
}

TEST(Aes, GeneratedKeyMaterialAvoidsZeroAnd255AndCoversTheRest) {
  // With 254 permitted values, 100000 draws give about 394 of each, so a value missing by chance
  // is practically impossible.
  const std::vector<uint8_t> drawn = Aes::randomKeyBytes(100000);
  ASSERT_EQ(drawn.size(), 100000u);
  std::array<int, 256> seen{};
  for (uint8_t b : drawn) ++seen[b];
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[255], 0);
  for (int value = 1; value <= 254; ++value) EXPECT_GT(seen[size_t(value)], 0) << value;

  Aes aes;
  ASSERT_TRUE(aes.setRandomPasswordKey());
  EXPECT_EQ(aes.password().size(), 32u);
  // This path draws an 8-byte salt, while setKeyMaterial() draws 16 bytes.
  EXPECT_EQ(aes.salt().size(), 8u);
  for (uint8_t b : aes.password()) EXPECT_TRUE(b != 0 && b != 255);
}

}  // namespace
}  // namespace brisk::fw::crypt
