/*
 * Reads and writes the kwd container around a sound payload. prepare() checks the header, turns it
 * to host order inside the caller's block, collects the loop points and deciphers the payload,
 * leaving marks that make a second call harmless. write() builds the big-endian form that
 * prepare() accepts. Both sides derive the cipher key in keyFor(), so a file reads back only under
 * the key material and table it was written with.
 */
#include "mkmedia/src/sound/kwd/kwdcontainer.h"

#include <cstring>

#include "crypto/block_cipher.h"
#include "crypto/md5.h"
#include "mkmedia/src/sound/kwd/kwdkeys.h"

namespace mk::sound::kwd {
namespace {

inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline void putBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void putBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
// Goes through memcpy because the caller's block need not be aligned for T.
template <typename T>
inline T host(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void putHost(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The cipher state for one payload: the key is the MD5 of the entry's 12 bytes and the key material.
void keyFor(qel::crypto::CipherState& state, const uint8_t params[12]) {
  uint32_t md5[4] = {qel::crypto::kMd5Initial[0], qel::crypto::kMd5Initial[1], qel::crypto::kMd5Initial[2],
                     qel::crypto::kMd5Initial[3]};
  uint8_t buffer[64];
  // The third argument is the number of bytes hashed so far: 0, then 12, then 12 + 16384 = 16396
  // for the final step. The parameters must go in before the key material, or the key changes.
  qel::crypto::md5Update(md5, buffer, 0, params, 12);
  qel::crypto::md5Update(md5, buffer, 12, keyMaterial(), kKeyMaterialBytes);
  uint8_t key[16];
  qel::crypto::md5Final(md5, buffer, 12 + kKeyMaterialBytes, key);
  qel::crypto::cipherKeySchedule(state, cipherTable(), key, sizeof key);
}

}  // namespace

void decipherPayload(uint8_t* payload, int size, const uint8_t params[12]) {
  if (size <= 0) return;
  qel::crypto::CipherState state;
  keyFor(state, params);
  const int whole = size / 8 * 8;
  qel::crypto::cipherDecryptBlocks(state, payload, size_t(whole));
  const int tail = size - whole;
  if (tail == 0) return;
  uint64_t v = 0;
  // A tail of 01 02 03 04 05 becomes 0x0102030405, so left is 0x02030405 and right is 0x01.
  for (int i = 0; i < tail; ++i) v = v << 8 | payload[whole + i];
  uint32_t left = uint32_t(v), right = uint32_t(v >> 32);
  qel::crypto::cipherDecrypt(state, left, right);
  v = uint64_t(right) << 32 | left;
  // Writes backwards because the lowest byte of v belongs to the last position. The upper bytes of
  // the deciphered block are dropped.
  for (int i = tail - 1; i >= 0; --i, v >>= 8) payload[whole + i] = uint8_t(v);
}

void encipherPayload(uint8_t* payload, int size, const uint8_t params[12]) {
  qel::crypto::CipherState state;
  keyFor(state, params);
  // Bytes after the last whole block would stay plain, which is why write() pads first.
  qel::crypto::cipherEncryptBlocks(state, payload, size_t(size / 8 * 8));
}

bool prepare(uint8_t* data, int size, Prepared* out) {
  Prepared result;
  if (!data || size < 1) return false;
  const bool marked = size >= 3 && std::memcmp(data, "KWD", 3) == 0;
  // Ogg and RIFF data begin with a letter, so they leave here as bare payloads.
  if (!marked && data[0] != 0) {
    if (out) *out = result;  // a bare payload
    return true;
  }
  if (size < kHeaderBytes) return false;
  // Read the header in the order it is in: big-endian before preparing, host order after.
  const uint16_t version = marked ? be16(data + 4) : host<uint16_t>(data + 4);
  const uint16_t count = marked ? be16(data + 6) : host<uint16_t>(data + 6);
  const int64_t entriesEnd = kHeaderBytes + int64_t(kEntryBytes) * count;
  // Version 1 stores 16 bits here, but a prepared block holds 32 bits whatever its version,
  // because the offset is written back at that width below.
  const int64_t offset = marked ? (version == 1 ? be16(data + 8) : be32(data + 8)) : host<uint32_t>(data + 8);
  // Everything is checked before the first write, which is what leaves a refused block untouched.
  // The sum is 64-bit, and the checks also make the later casts of the offset to int fit.
  if (entriesEnd > size || offset < entriesEnd || offset > size) return false;

  if (marked) {
    putHost<uint16_t>(data + 4, version);
    putHost<uint16_t>(data + 6, count);
    putHost<uint32_t>(data + 8, uint32_t(offset));
    for (int i = 0; i < count; ++i) {
      uint8_t* e = data + kHeaderBytes + kEntryBytes * i;
      const uint32_t type = be32(e);
      putHost<uint32_t>(e, type);
      // Only loop entries hold numbers. The cipher parameters are hashed as raw bytes, so swapping
      // them would give another key.
      if (type == kEntryLoop) {
        for (int k = 1; k < 4; ++k) putHost<uint32_t>(e + 4 * k, be32(e + 4 * k));
      }
    }
    data[0] = 0;
  }
  result.container = true;
  result.payloadOffset = int(offset);
  for (int i = 0; i < count; ++i) {
    uint8_t* e = data + kHeaderBytes + kEntryBytes * i;
    const uint32_t type = host<uint32_t>(e);
    // The first loop entry counts and later ones are ignored. The end is stored before the start.
    if (type == kEntryLoop && !result.hasLoop) {
      result.hasLoop = true;
      result.loopEnd = host<int32_t>(e + 4);
      result.loopStart = host<int32_t>(e + 8);
    }
  }
  for (int i = 0; i < count; ++i) {
    uint8_t* e = data + kHeaderBytes + kEntryBytes * i;
    if (host<uint32_t>(e) != kEntryCipher) continue;
    static const uint8_t kZero[12] = {};
    if (std::memcmp(e + 4, kZero, 12) != 0) {
      decipherPayload(data + offset, int(size - offset), e + 4);
      // Zeroing the parameters records that the payload is now plain. Without it, the next
      // prepare() would decipher it again and ruin it.
      std::memset(e + 4, 0, 12);
    }
    break;
  }
  if (out) *out = result;
  return true;
}

std::vector<uint8_t> write(const uint8_t* payload, int size, const WriteOptions& options) {
  const int entries = (options.loop ? 1 : 0) + (options.cipherParams ? 1 : 0);
  const int offset = kHeaderBytes + kEntryBytes * entries;
  // 13 bytes become 16 when enciphered. The vector starts zeroed, which supplies the padding and
  // the unused last word of a loop entry.
  const int padded = options.cipherParams ? (size + 7) / 8 * 8 : size;
  std::vector<uint8_t> file(size_t(offset + padded), 0);
  std::memcpy(file.data(), "KWD", 3);
  file[3] = ' ';
  putBE16(file.data() + 4, uint16_t(options.version));
  putBE16(file.data() + 6, uint16_t(entries));
  if (options.version == 1) {
    // With both entries the offset is 12 + 2 * 16 = 44, so it fits 16 bits.
    putBE16(file.data() + 8, uint16_t(offset));
  } else {
    putBE32(file.data() + 8, uint32_t(offset));
  }
  uint8_t* e = file.data() + kHeaderBytes;
  if (options.loop) {
    putBE32(e, kEntryLoop);
    putBE32(e + 4, uint32_t(options.loopEnd));
    putBE32(e + 8, uint32_t(options.loopStart));
    e += kEntryBytes;
  }
  if (size > 0) std::memcpy(file.data() + offset, payload, size_t(size));
  if (options.cipherParams) {
    putBE32(e, kEntryCipher);
    std::memcpy(e + 4, options.cipherParams, 12);
    // Has to follow the copy of the payload, since it works in place. It covers the padding too.
    encipherPayload(file.data() + offset, padded, options.cipherParams);
  }
  return file;
}

}  // namespace mk::sound::kwd
