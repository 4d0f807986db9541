#pragma once

#include <cstdint>

#include "mkmedia/src/sound/wavebuffer.h"

namespace mk::sound {

// One decoded block. result: bytes produced, or -12 at the end of the data (or when no buffer could
// be had), or a negative decoder code. format: 1 interleaved stereo, 2 mono. valueCount: 16-bit
// values in the buffer now (processing may change it); decodedValues: values the decoder produced.
struct DecodedBlock {
  int result = 0;
  int format = 0;
  int valueCount = 0;
  int decodedValues = 0;
  WaveBufferPtr buffer;
};

namespace decoder {

// Every decode makes a fresh buffer of this many values, room for the speed stage to stretch a
// block of up to kMaxBlockValues values five times.
constexpr int kBlockBufferValues = 40960;
constexpr int kMaxBlockValues = 8192;
constexpr int kEndOfData = -12;

enum Kind : int { kOgg = 0, kWavPcm = 1, kWavAdpcm = 2 };

class ISoundDecoder {
public:
  virtual ~ISoundDecoder() = default;
  // The payload stays the caller's and must outlive the decoder. 1 when ready, negative on failure.
  virtual int open(const uint8_t* data, int size) = 0;
  virtual int decode(DecodedBlock& out) = 0;
  // 0 or 1 on success, negative on failure.
  virtual int seek(float seconds) = 0;
  virtual int sampleRate() = 0;
  // Non-zero when closed.
  virtual int close() = 0;
  virtual int kind() = 0;
};

}  // namespace decoder
}  // namespace mk::sound
