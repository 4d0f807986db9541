#include "brisk/fw/util/secureblock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisk/fw/util/keysettings.h"

namespace brisk::fw {
namespace {

using Bytes = std::vector<uint8_t>;
const std::string kKey = "uistring";

Bytes block(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 13 + 5);
  return bytes;
}

TEST(SecureBlock, SealedBlocksOpenToTheirPayloadAndVersion) {
  for (size_t length : {48, 52, 56, 60, 112, 4096}) {
    Bytes data = block(length);
    const Bytes plain = data;
    ASSERT_EQ(sealSecureBlock(kKey.data(), kKey.size(), data.data(), data.size(), 0x01020304), int(length));
    const size_t payload = length - 48;
    if (payload % 8 != 0) {
      EXPECT_EQ(data[payload - 1], plain[payload - 1]) << "a tail under 8 bytes stays plain";
    }
    EXPECT_EQ(data[length - 32], 1);
    EXPECT_EQ(data[length - 29], 4);
    EXPECT_EQ(openSecureBlock(kKey.data(), kKey.size(), data.data(), data.size()), 0x01020304) << length;
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + long(payload), plain.begin())) << length;
  }
}

TEST(SecureBlock, BadLengthsAreRefusedBeforeTheBufferIsTouched) {
  for (size_t length : {0, 4, 40, 47, 50, 51, 66}) {
    Bytes data = block(length);
    const Bytes before = data;
    EXPECT_EQ(sealSecureBlock(kKey.data(), kKey.size(), data.data(), length, 1), kSecureBlockBadLength) << length;
    EXPECT_EQ(openSecureBlock(kKey.data(), kKey.size(), data.data(), length), kSecureBlockBadLength) << length;
    EXPECT_EQ(data, before) << length;
  }
}

TEST(SecureBlock, DamageIsNoticedAndTheBufferKept) {
  const size_t length = 100;
  for (size_t at : {size_t(0), size_t(30), size_t(51), size_t(length - 16), size_t(length - 1)}) {
    Bytes data = block(length);
    sealSecureBlock(kKey.data(), kKey.size(), data.data(), length, 7);
    data[at] ^= 0x10;
    const Bytes damaged = data;
    EXPECT_EQ(openSecureBlock(kKey.data(), kKey.size(), data.data(), length), kSecureBlockDamaged) << at;
    EXPECT_EQ(data, damaged) << at;
  }
}

TEST(SecureBlock, BlocksOfAnotherPepperAreDamage) {
  util::KeySettings other = util::defaultKeySettings();
  other.secureBlockPepper[0] ^= 1;
  util::setKeySettings(other);
  Bytes data = block(64);
  sealSecureBlock(kKey.data(), kKey.size(), data.data(), data.size(), 3);
  util::resetKeySettings();
  EXPECT_EQ(openSecureBlock(kKey.data(), kKey.size(), data.data(), data.size()), kSecureBlockDamaged);
}

}  // namespace
}  // namespace brisk::fw
