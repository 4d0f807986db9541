#include "brisk/fw/util/secureblock.h"

#include <cstring>

#include "brisk/fw/client/packetcipher.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/keysettings.h"

namespace brisk::fw {

namespace {

constexpr size_t kVersionOffset = 32;  // from the block's end
constexpr size_t kTagOffset = 16;

bool validLength(size_t length) { return length >= kSecureBlockTrailerBytes && length % 4 == 0; }

void blockTag(const uint8_t* payload, size_t size, uint8_t out[16]) {
  util::Md5 md5;
  util::md5UpdateAll(md5, payload, size);
  util::md5UpdateAll(md5, util::keySettings().secureBlockPepper.data(), util::keySettings().secureBlockPepper.size());
  md5.final(out);
}

}  // namespace

int sealSecureBlock(const void* key, size_t keyLength, uint8_t* buffer, size_t length, uint32_t version) {
  if (!validLength(length)) return kSecureBlockBadLength;
  return sealSecureBlock(client::CipherKey(static_cast<const uint8_t*>(key), keyLength), buffer, length, version);
}

int64_t openSecureBlock(const void* key, size_t keyLength, uint8_t* buffer, size_t length) {
  if (!validLength(length)) return kSecureBlockBadLength;
  return openSecureBlock(client::CipherKey(static_cast<const uint8_t*>(key), keyLength), buffer, length);
}

int sealSecureBlock(const client::CipherKey& key, uint8_t* buffer, size_t length, uint32_t version) {
  if (!validLength(length)) return kSecureBlockBadLength;
  const size_t payload = length - kSecureBlockTrailerBytes;
  key.encrypt(buffer, payload);
  uint8_t* trailer = buffer + payload;
  std::memset(trailer, 0, kSecureBlockTrailerBytes);
  uint8_t* versionField = buffer + length - kVersionOffset;
  versionField[0] = uint8_t(version >> 24);
  versionField[1] = uint8_t(version >> 16);
  versionField[2] = uint8_t(version >> 8);
  versionField[3] = uint8_t(version);
  blockTag(buffer, payload, buffer + length - kTagOffset);
  return int(length);
}

int64_t openSecureBlock(const client::CipherKey& key, uint8_t* buffer, size_t length) {
  if (!validLength(length)) return kSecureBlockBadLength;
  const size_t payload = length - kSecureBlockTrailerBytes;
  uint8_t tag[16];
  blockTag(buffer, payload, tag);
  if (std::memcmp(tag, buffer + length - kTagOffset, sizeof tag) != 0) return kSecureBlockDamaged;
  key.decrypt(buffer, payload);
  std::memset(buffer + payload, 0, 16);
  const uint8_t* versionField = buffer + length - kVersionOffset;
  return int64_t(uint32_t(versionField[0]) << 24 | uint32_t(versionField[1]) << 16 |
                 uint32_t(versionField[2]) << 8 | versionField[3]);
}

}  // namespace brisk::fw
