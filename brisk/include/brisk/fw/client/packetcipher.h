#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/block_cipher.h"

namespace brisk::fw::client {

// The content client's packets: a 64-byte header (digest, command, total length, status, flags,
// account key id and check) and a command's payload, at most 1408 bytes in all. The payload is
// enciphered under a 128-byte payload key and the whole packet under a key made from its length.
// The block cipher and its tables are obfuscation shared with the server, not protection.
constexpr size_t kPacketMaxBytes = 1408;
constexpr size_t kPacketHeaderBytes = 64;
constexpr size_t kPayloadKeyBytes = 128;

// Header offsets.
constexpr size_t kPacketDigest = 0;
constexpr size_t kPacketCommand = 16;
constexpr size_t kPacketLength = 20;
constexpr size_t kPacketStatus = 24;
constexpr size_t kPacketFlags = 28;
constexpr size_t kPacketKeyId = 32;
constexpr size_t kPacketKeyCheck = 48;
constexpr uint8_t kFlagDefaultPayloadKey = 0x01;

// openPacket results.
constexpr int kPacketTooLong = -1;
constexpr int kPacketLengthMismatch = -2;
constexpr int kPacketTooShort = -3;
constexpr int kPacketDigestMismatch = -4;
constexpr int kPacketNoPayloadKey = -5;

// The block cipher over 8-byte blocks in place, keyed by `key`; a final part under 8 bytes stays.
void encryptBuffer(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);
void decryptBuffer(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);

// A key scheduled once, for many buffers under the same key (scheduling costs far more than a short
// buffer): the same results as the calls above. Keeps the cipher table of when it was made.
class CipherKey {
 public:
  CipherKey(const uint8_t* key, size_t keyLength);
  void encrypt(uint8_t* data, size_t length) const;
  void decrypt(uint8_t* data, size_t length) const;

 private:
  qel::crypto::CipherState state_;
};

// An account key record: valid when id or check is non-zero and the check is the MD5 of the id
// followed by the key-check constant.
struct AccountKey {
  uint8_t keyId[16] = {};
  uint8_t keyCheck[16] = {};
  uint8_t payloadKey[kPayloadKeyBytes] = {};
};
bool isValidAccountKey(const AccountKey& key);

// Where the payload key of an account's packets comes from (the content client).
class IPacketEncryptKeyAccess {
 public:
  // Fills the 128-byte key for the key id: 0, or a negative code with the output zeroed.
  virtual int getPayloadKey(const uint8_t keyId[16], uint8_t out[kPayloadKeyBytes]) = 0;
  virtual ~IPacketEncryptKeyAccess() = default;
};
void setPacketEncryptKeyAccess(IPacketEncryptKeyAccess* access);

// The payload bytes of a command; commands above 81 and those without a payload have none.
size_t packetPayloadLength(uint32_t command);

// Seals the packet in the send buffer (kPacketMaxBytes): the total length, or the negative code of
// the payload-key lookup (nothing to send).
int sealPacket(uint8_t* packet);
// Opens `receivedLength` bytes in the receive buffer: 0, or kPacketTooLong ... kPacketNoPayloadKey.
int openPacket(uint8_t* packet, size_t receivedLength);
// The same with the account keys of `access` in place of the process-wide source (a null `access`
// has no account keys).
int sealPacket(uint8_t* packet, IPacketEncryptKeyAccess* access);
int openPacket(uint8_t* packet, size_t receivedLength, IPacketEncryptKeyAccess* access);

}  // namespace brisk::fw::client
