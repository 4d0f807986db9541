#pragma once

#include "mkmedia/src/sound/decoder/sounddecoder.h"

namespace mk::sound::decoder {

// RIFF WAVE with 16-bit PCM or IMA ADPCM (one or two channels), read from memory. Every chunk is
// checked against the block: a data chunk running past the end is clipped, a short "fmt " chunk
// does not count.
class SoundDecoderWav : public ISoundDecoder {
public:
  // -17 no usable format (or a block shorter than 13 bytes), -18 no data chunk, -19 a data chunk
  // whose size is negative, else 1.
  int open(const uint8_t* data, int size) override;
  int decode(DecodedBlock& out) override;
  int seek(float seconds) override;
  int sampleRate() override { return sampleRate_; }
  int close() override;
  int kind() override { return adpcm_ ? kWavAdpcm : kWavPcm; }

  int blockAlign() const { return blockAlign_; }
  int channels() const { return channels_; }
  int dataSize() const { return size_; }
  // Samples per channel in one ADPCM block.
  int adpcmSamplesPerBlock() const;

private:
  const uint8_t* data_ = nullptr;
  int size_ = 0;
  int position_ = 0;
  int sampleRate_ = 44100;
  int blockAlign_ = 0;
  int channels_ = 0;
  bool adpcm_ = false;
};

// The WAV chunk walk alone, for checks: fills the accepted format and the data range; the open
// result codes above.
struct WavLayout {
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  bool adpcm = false;
  int dataOffset = 0;
  int dataSize = 0;
};
int walkWavChunks(const uint8_t* data, int size, WavLayout* layout);

}  // namespace mk::sound::decoder
