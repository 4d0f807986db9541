/*
 * Checks the block cipher by itself, then whole packets sealed and opened in place with it, and
 * last the check value of an account key. Packets are built by request(), sealed by sealPacket(),
 * which returns the length to send, and handed with that length to openPacket(), which returns 0
 * or an error code. The key source and the key settings are shared by the whole process, so a test
 * that changes them has to put them back.
 */
#include "brisk/fw/client/packetcipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/keysettings.h"

namespace brisk::fw::client {
namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Repeatable filler: 11, 48, 85, 122 and so on, modulo 256. As 37 is odd, no value recurs within
// 256 bytes, so neighbouring cipher blocks differ.
Bytes counting(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 37 + 11);
  return bytes;
}

void putBig32(uint8_t* out, uint32_t value) {
  // Fills from the last byte backwards, taking the low byte each time: 77 becomes 00 00 00 4d.
  for (int i = 3; i >= 0; --i, value >>= 8) out[i] = uint8_t(value);
}

// A request in a send buffer: command, flags, key id and payload bytes.
Bytes request(uint32_t command, uint8_t flags, uint8_t keyIdByte = 0) {
  // The buffer has the maximum size whatever the command, because sealing works in place; the
  // bytes past the sealed length are not part of the packet.
  Bytes packet(kPacketMaxBytes, 0);
  putBig32(packet.data() + kPacketCommand, command);
  packet[kPacketFlags] = flags;
  if (keyIdByte != 0) std::memset(packet.data() + kPacketKeyId, keyIdByte, 16);
  const size_t payload = packetPayloadLength(command);
  Bytes body = counting(payload);
  std::copy(body.begin(), body.end(), packet.begin() + kPacketHeaderBytes);
  return packet;
}

TEST(BlockCipher, RoundTripsAndLeavesShortTailsAlone) {
  const uint8_t key[] = {'k', 'e', 'y'};
  // 0 and 7 hold no whole block, 8 exactly one, 9 and 15 one block and a tail, and 1408 makes 176
  // blocks.
  for (size_t length : {0, 7, 8, 9, 15, 1408}) {
    const Bytes plain = counting(length);
    Bytes data = plain;
    encryptBuffer(key, sizeof key, data.data(), data.size());
    // Rounds down to whole 8-byte blocks: 15 gives 8, so bytes 8 to 14 must come through
    // encryption unchanged.
    const size_t whole = length / 8 * 8;
    EXPECT_TRUE(std::equal(data.begin() + long(whole), data.end(), plain.begin() + long(whole))) << length;
    if (whole > 0) {
      EXPECT_NE(Bytes(data.begin(), data.begin() + long(whole)), Bytes(plain.begin(), plain.begin() + long(whole)));
    }
    decryptBuffer(key, sizeof key, data.data(), data.size());
    EXPECT_EQ(data, plain) << length;
  }
}

// Frozen outputs under the built-in constants: a change of the cipher or of a default shows here.
TEST(BlockCipher, KnownAnswersUnderTheDefaults) {
  Bytes data = counting(16);
  const uint8_t key[] = {'k', 'e', 'y'};
  encryptBuffer(key, sizeof key, data.data(), data.size());
  EXPECT_EQ(hex(data.data(), data.size()), "40b81da345c6732697a7d488f21d86c7");

  // No key source is registered in this test; the default payload key flag lets sealing do without
  // one.
  Bytes packet = request(77, kFlagDefaultPayloadKey);
  ASSERT_EQ(sealPacket(packet.data()), 1088);
  uint8_t digest[16];
  util::Md5 md5;
  // Digests the 1088 sealed bytes (64 of header, 1024 of payload), not the rest of the buffer.
  util::md5UpdateAll(md5, packet.data(), 1088);
  md5.final(digest);
  EXPECT_EQ(hex(digest, 16), "6a700392dbdb5961c8af4f12b66e8984");
}

// A key source that knows a single family of ids, those whose first byte is 0x42. Its key bytes
// are the index xor 0x42, so 42 43 40 41 and so on; for another id it clears the output and
// returns -1, which makes sealPacket() fail.
class KeyTable final : public IPacketEncryptKeyAccess {
 public:
  int getPayloadKey(const uint8_t keyId[16], uint8_t out[kPayloadKeyBytes]) override {
    if (keyId[0] != 0x42) {
      std::memset(out, 0, kPayloadKeyBytes);
      return -1;
    }
    for (size_t i = 0; i < kPayloadKeyBytes; ++i) out[i] = uint8_t(i ^ 0x42);
    return 0;
  }
};

class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override { setPacketEncryptKeyAccess(&keys); }
  // The registered pointer refers to a member of the fixture, so it is withdrawn before the
  // fixture is destroyed.
  void TearDown() override { setPacketEncryptKeyAccess(nullptr); }
  KeyTable keys;
};

TEST_F(PacketTest, SealedPacketsOpenToTheirPayload) {
  struct Row {
    uint32_t command;
    uint8_t flags;
    uint8_t keyId;
    int length;
  } rows[] = {
      {0, kFlagDefaultPayloadKey, 0, 65},  // a 1-byte payload: total not a multiple of 8
      {6, 0, 0, 68},                       // account key request: default key without any flag
      {7, 0, 0, 224},
      {70, 0, 0x42, 320},                  // the account's own key
      {77, kFlagDefaultPayloadKey, 0, 1088},
      {82, kFlagDefaultPayloadKey, 0, 64},  // above 81: no payload
      {200, 0, 0x42, 64},
  };
  for (const Row& row : rows) {
    Bytes packet = request(row.command, row.flags, row.keyId);
    const Bytes plain = packet;
    // Sealing must succeed before going on, since this length is what openPacket() is given below.
    ASSERT_EQ(sealPacket(packet.data()), row.length) << row.command;
    EXPECT_NE(Bytes(packet.begin(), packet.begin() + 64), Bytes(plain.begin(), plain.begin() + 64));
    ASSERT_EQ(openPacket(packet.data(), size_t(row.length)), 0) << row.command;
    EXPECT_EQ(packet[29], 6);
    EXPECT_EQ(packet[30], 3);
    // The comparison starts at byte 64 because sealing fills in header fields, so the opened
    // header differs from the one request() built.
    EXPECT_TRUE(std::equal(packet.begin() + 64, packet.begin() + row.length, plain.begin() + 64)) << row.command;
    // The length is stored big-endian and counts the header too: 1088 reads back as 00 00 04 40,
    // that is 4 * 256 + 64.
    uint32_t length = uint32_t(packet[20]) << 24 | uint32_t(packet[21]) << 16 | uint32_t(packet[22]) << 8 | packet[23];
    EXPECT_EQ(length, uint32_t(row.length));
  }
}

// Each row spoils one sealed packet by flipping bits in a byte, by misstating the received length,
// or both ways left at zero. The plain tail row matters because byte 64 of a 65-byte packet lies
// outside the whole cipher blocks, yet the digest still has to cover it. A damaged length field
// must be reported as a length mismatch, not as a digest mismatch.
TEST_F(PacketTest, DamagedPacketsAreRefused) {
  struct Row {
    const char* what;
    uint32_t command;
    uint8_t flip;  // byte to flip (0: none)
    size_t flipAt;
    long lengthChange;
    int code;
  } rows[] = {
      {"byte 32", 77, 1, 32, 0, kPacketDigestMismatch},
      {"byte 100", 77, 0x80, 100, 0, kPacketDigestMismatch},
      {"last byte", 77, 1, 1087, 0, kPacketDigestMismatch},
      {"the plain tail", 0, 1, 64, 0, kPacketDigestMismatch},
      {"the length field", 77, 1, 21, 0, kPacketLengthMismatch},
      {"cut by 8 bytes", 77, 0, 0, -8, kPacketLengthMismatch},
      {"1409 bytes", 77, 0, 0, 1409 - 1088, kPacketTooLong},
      {"63 bytes", 77, 0, 0, 63 - 1088, kPacketTooShort},
      {"nothing", 77, 0, 0, -1088, kPacketTooShort},
  };
  for (const Row& row : rows) {
    Bytes packet = request(row.command, kFlagDefaultPayloadKey);
    const int sealed = sealPacket(packet.data());
    // A flip of 0 changes nothing, so the rows that alter just the length can leave the position
    // at 0.
    packet[row.flipAt] ^= row.flip;
    // The sum is taken as a signed number before the cast: 1088 - 1088 gives 0, and 1088 + 321
    // gives 1409.
    EXPECT_EQ(openPacket(packet.data(), size_t(sealed + row.lengthChange)), row.code) << row.what;
  }
  Bytes unknown = request(70, 0, 0x42);
  // Sealed while the key source is still registered; the last check opens this packet after the
  // source is gone.
  const int sealed = sealPacket(unknown.data());
  // The same packet with another key id: the digest covers the id, so only a lookup that fails
  // for a well-formed packet gives -5.
  Bytes other = request(70, 0, 0x43);
  setPacketEncryptKeyAccess(nullptr);
  EXPECT_EQ(sealPacket(other.data()), -1) << "no key source: nothing to send";
  setPacketEncryptKeyAccess(&keys);
  EXPECT_EQ(sealPacket(other.data()), -1) << "unknown key id";
  setPacketEncryptKeyAccess(nullptr);
  EXPECT_EQ(openPacket(unknown.data(), size_t(sealed)), kPacketNoPayloadKey);
}

TEST_F(PacketTest, PacketsOfOtherConstantsDoNotOpen) {
  util::KeySettings other = util::defaultKeySettings();
  other.packetKeyTable[200] ^= 1;  // only the length key changes
  util::setKeySettings(other);
  Bytes packet = request(77, kFlagDefaultPayloadKey);
  const int sealed = sealPacket(packet.data());
  // The defaults must be back before opening, otherwise both sides would share the altered table
  // and the packet would open. The result is just required to be negative, as the code depends on
  // what the wrong key turns the header into.
  util::resetKeySettings();
  EXPECT_LT(openPacket(packet.data(), size_t(sealed)), 0);

  // Starts again from the defaults, so that this half tests the cipher table alone.
  other = util::defaultKeySettings();
  other.cipherTable[5] ^= 1;
  util::setKeySettings(other);
  packet = request(0, kFlagDefaultPayloadKey);
  const int sealed2 = sealPacket(packet.data());
  util::resetKeySettings();
  EXPECT_LT(openPacket(packet.data(), size_t(sealed2)), 0);
}

TEST(AccountKey, ValidOnlyWithItsCheck) {
  AccountKey key;
  EXPECT_FALSE(isValidAccountKey(key)) << "all zero";
  for (int i = 0; i < 16; ++i) key.keyId[i] = uint8_t(i + 1);
  util::Md5 md5;
  util::md5UpdateAll(md5, key.keyId, 16);
  // The check value is the MD5 of the 16 id bytes followed by the constant from the current key
  // settings; the order of the two updates matters.
  util::md5UpdateAll(md5, util::keySettings().accountKeyCheck.data(), util::keySettings().accountKeyCheck.size());
  md5.final(key.keyCheck);
  EXPECT_TRUE(isValidAccountKey(key));
  // Flipping one bit in the last byte shows that the comparison reaches the end of the digest.
  key.keyCheck[15] ^= 1;
  EXPECT_FALSE(isValidAccountKey(key));
}

}  // namespace
}  // namespace brisk::fw::client
