#pragma once

#include <cstdint>
#include <vector>

// The kwd sound container: a big-endian header ("KWD", version, entry count, payload offset of 16
// bits in version 1 and 32 bits later), 16-byte entries (type 1 loop points, type 2 cipher
// parameters), then an Ogg Vorbis or RIFF WAVE payload, optionally enciphered.
namespace mk::sound::kwd {

constexpr int kHeaderBytes = 12;
constexpr int kEntryBytes = 16;
constexpr uint32_t kEntryLoop = 1;
constexpr uint32_t kEntryCipher = 2;

// What a prepared block tells. The header and entries are in host order after preparing.
struct Prepared {
  bool container = false;   // false: the block is a bare payload
  int payloadOffset = 0;
  bool hasLoop = false;     // a first loop entry exists
  int32_t loopEnd = 0;      // samples
  int32_t loopStart = 0;
};

// Recognises a container and prepares it in place once: header and entries to host order (byte 0
// set to 0 as the mark), the payload deciphered and its cipher entry zeroed. Preparing a prepared
// block changes nothing. A block that starts neither with "KWD" nor with 0 is a bare payload.
// False, with the block untouched, when the header does not fit the block (entry table or payload
// offset outside it, or the payload offset inside the entries).
bool prepare(uint8_t* data, int size, Prepared* out);

// The cipher over a payload with the given parameters, with the current settings. Whole 8-byte
// blocks as two big-endian words; a final piece of 1-7 bytes is read big-endian into the low bits
// of a 64-bit value (its low word first), deciphered as one block and written back.
void decipherPayload(uint8_t* payload, int size, const uint8_t params[12]);
// The writer's side for whole blocks; `size` must be a multiple of 8.
void encipherPayload(uint8_t* payload, int size, const uint8_t params[12]);

// What the writer tool makes. Loop points are in samples; params null for a plain payload. An
// enciphered payload is padded with zero bytes to whole 8-byte blocks (Ogg and WAV readers ignore
// bytes after their data), since a short final piece can only be deciphered, not made.
struct WriteOptions {
  int version = 2;
  bool loop = false;
  int32_t loopEnd = 0;
  int32_t loopStart = 0;
  const uint8_t* cipherParams = nullptr;  // 12 bytes
};
std::vector<uint8_t> write(const uint8_t* payload, int size, const WriteOptions& options);

}  // namespace mk::sound::kwd
