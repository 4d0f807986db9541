#include "brisk/fw/client/packetcipher.h"

#include <atomic>
#include <cstring>

#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/keysettings.h"
#include "crypto/block_cipher.h"

namespace brisk::fw::client {

namespace {

using util::getBig32;
using util::putBig32;

std::atomic<IPacketEncryptKeyAccess*> gKeyAccess{nullptr};

// The packet's digest: MD5 over byte 32 to the end, then the digest text.
void packetDigest(const uint8_t* packet, size_t length, uint8_t out[16]) {
  const util::KeySettings& keys = util::keySettings();
  util::Md5 md5;
  util::md5UpdateAll(md5, packet + kPacketKeyId, length - kPacketKeyId);
  util::md5UpdateAll(md5, keys.packetDigestText.data(), keys.packetDigestText.size());
  md5.final(out);
}

// The key of the outer pass: MD5 of the length's bytes 1, 3, 2 and 0 (counting from the low
// byte), then the 256-byte table.
void lengthKey(size_t length, uint8_t out[16]) {
  const util::KeySettings& keys = util::keySettings();
  const uint32_t n = uint32_t(length);
  const uint8_t order[4] = {uint8_t(n >> 8), uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n)};
  util::Md5 md5;
  util::md5UpdateAll(md5, order, sizeof order);
  util::md5UpdateAll(md5, keys.packetKeyTable.data(), keys.packetKeyTable.size());
  md5.final(out);
}

// The cipher state for a key, from the table setting (stored big-endian).
void scheduleKey(qel::crypto::CipherState& state, const uint8_t* key, size_t keyLength) {
  static_assert(util::KeySettings::kCipherWords == qel::crypto::kCipherWords);
  const util::KeySettings& keys = util::keySettings();
  uint32_t table[qel::crypto::kCipherWords];
  for (size_t i = 0; i < qel::crypto::kCipherWords; ++i) table[i] = keys.cipherWord(i);
  qel::crypto::cipherKeySchedule(state, table, key, keyLength);
}

int payloadKey(const uint8_t* packet, uint8_t out[kPayloadKeyBytes], IPacketEncryptKeyAccess* access) {
  const uint32_t command = getBig32(packet + kPacketCommand);
  if ((packet[kPacketFlags] & kFlagDefaultPayloadKey) != 0 || command == 6 || command == 7) {
    std::memcpy(out, util::keySettings().packetKeyTable.data(), kPayloadKeyBytes);
    return 0;
  }
  if (access == nullptr) {
    std::memset(out, 0, kPayloadKeyBytes);
    return -1;
  }
  return access->getPayloadKey(packet + kPacketKeyId, out);
}

}  // namespace

CipherKey::CipherKey(const uint8_t* key, size_t keyLength) { scheduleKey(state_, key, keyLength); }

void CipherKey::encrypt(uint8_t* data, size_t length) const { qel::crypto::cipherEncryptBlocks(state_, data, length); }

void CipherKey::decrypt(uint8_t* data, size_t length) const { qel::crypto::cipherDecryptBlocks(state_, data, length); }

void encryptBuffer(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
  CipherKey(key, keyLength).encrypt(data, length);
}

void decryptBuffer(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
  CipherKey(key, keyLength).decrypt(data, length);
}

bool isValidAccountKey(const AccountKey& key) {
  static constexpr uint8_t kZero[16] = {};
  if (std::memcmp(key.keyId, kZero, 16) == 0 && std::memcmp(key.keyCheck, kZero, 16) == 0) return false;
  uint8_t check[16];
  util::Md5 md5;
  util::md5UpdateAll(md5, key.keyId, sizeof key.keyId);
  util::md5UpdateAll(md5, util::keySettings().accountKeyCheck.data(), util::keySettings().accountKeyCheck.size());
  md5.final(check);
  return std::memcmp(check, key.keyCheck, 16) == 0;
}

void setPacketEncryptKeyAccess(IPacketEncryptKeyAccess* access) { gKeyAccess = access; }

size_t packetPayloadLength(uint32_t command) {
  switch (command) {
    case 0: return 1;
    case 6: return 4;
    case 7: return 160;
    case 70: return 256;
    case 72: return 256;
    case 74: return 256;
    case 75: return 160;
    case 76: return 1;
    case 77: return 1024;
    default: return 0;
  }
}

int sealPacket(uint8_t* packet) { return sealPacket(packet, gKeyAccess.load()); }

int openPacket(uint8_t* packet, size_t receivedLength) {
  return openPacket(packet, receivedLength, gKeyAccess.load());
}

int sealPacket(uint8_t* packet, IPacketEncryptKeyAccess* access) {
  const size_t payload = packetPayloadLength(getBig32(packet + kPacketCommand));
  const size_t length = kPacketHeaderBytes + payload;
  packet[29] = 6;
  packet[30] = 3;
  putBig32(packet + kPacketLength, uint32_t(length));
  uint8_t key[kPayloadKeyBytes];
  int status = payloadKey(packet, key, access);
  if (status < 0) return status;
  encryptBuffer(key, sizeof key, packet + kPacketHeaderBytes, payload);
  packetDigest(packet, length, packet + kPacketDigest);
  uint8_t outer[16];
  lengthKey(length, outer);
  encryptBuffer(outer, sizeof outer, packet, length);
  return int(length);
}

int openPacket(uint8_t* packet, size_t receivedLength, IPacketEncryptKeyAccess* access) {
  if (receivedLength > kPacketMaxBytes) return kPacketTooLong;
  if (receivedLength < kPacketHeaderBytes) return kPacketTooShort;  // no header to read
  uint8_t outer[16];
  lengthKey(receivedLength, outer);
  decryptBuffer(outer, sizeof outer, packet, receivedLength);
  const uint32_t length = getBig32(packet + kPacketLength);
  if (length != receivedLength) return kPacketLengthMismatch;
  uint8_t digest[16];
  packetDigest(packet, length, digest);
  if (std::memcmp(digest, packet + kPacketDigest, 16) != 0) return kPacketDigestMismatch;
  uint8_t key[kPayloadKeyBytes];
  if (payloadKey(packet, key, access) < 0) return kPacketNoPayloadKey;
  decryptBuffer(key, sizeof key, packet + kPacketHeaderBytes, length - kPacketHeaderBytes);
  return 0;
}

}  // namespace brisk::fw::client
