/*
 * Finds the format and the samples of a WAV block in memory and turns them into 16-bit blocks.
 * walkWavChunks() does the validation that decode() and seek() rely on: a block alignment that is
 * never 0 and, for ADPCM, a block that fits the output buffer. After open(), position_ moves
 * through the data range by whole PCM frames or whole ADPCM blocks. The payload is not copied.
 */
#include "mkmedia/src/sound/decoder/sounddecoderwav.h"

#include <algorithm>
#include <cstring>

namespace mk::sound::decoder {
namespace {

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kPcmBlockBytes = 8192;
// Indexed by the whole nibble. The two halves are equal because the sign bit does not affect how
// the step changes: small magnitudes lower the index by 1, larger ones raise it by 2 to 8.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline int le16(const uint8_t* p) { return int(p[0] | p[1] << 8); }

struct AdpcmChannel {
  int predictor;
  int index;
};

// Adds the step fractions chosen by the three low bits, with bit 3 as the sign. From predictor 0
// and index 0 (step 7), nibble 7 gives 0 + 1 + 3 + 7 = 11 and moves the index to 8 (step 16). Both
// clamps matter: one keeps the value in 16 bits, the other keeps the next table lookup inside its
// 89 entries.
inline int16_t adpcmSample(AdpcmChannel& c, int nibble) {
  const int step = kStepTable[c.index];
  int diff = step >> 3;
  if (nibble & 1) diff += step >> 2;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 4) diff += step;
  c.predictor = std::clamp(nibble & 8 ? c.predictor - diff : c.predictor + diff, -32768, 32767);
  c.index = std::clamp(c.index + kIndexTable[nibble], 0, 88);
  return int16_t(c.predictor);
}

// The final 1 is the sample stored in each channel's 4-byte header; every further 4 bytes per
// channel hold 8 samples. A mono block of 256 bytes gives 252 / 4 * 8 + 1 = 505, and so does a
// stereo block of 512.
int samplesPerBlock(int blockAlign, int channels) { return (blockAlign - 4 * channels) / (4 * channels) * 8 + 1; }

}  // namespace

// Steps from chunk to chunk after the 12-byte RIFF header, whose contents are not checked. The
// chunks may come in either order; a later data chunk or accepted format replaces an earlier one.
// A missing format is reported before missing data, and the layout is written only on success.
int walkWavChunks(const uint8_t* data, int size, WavLayout* layout) {
  if (!data || size < 13) return -17;
  bool haveFormat = false, haveData = false, negative = false;
  WavLayout found;
  int64_t at = 12;
  while (at + 8 <= size) {
    const uint8_t* chunk = data + at;
    const uint32_t length = le32(chunk + 4);
    const int64_t body = at + 8;
    const int64_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && available >= 16) {
      const int tag = le16(chunk + 8), channels = le16(chunk + 10), bits = le16(chunk + 22);
      const int rate = int(le32(chunk + 12)), align = le16(chunk + 20);
      // The exact alignment lets decode() cut PCM into whole frames by dividing by it.
      const bool pcm = tag == 1 && (channels == 1 || channels == 2) && bits == 16 && align == 2 * channels;
      // An ADPCM block must hold its headers and fit one decoded buffer.
      const bool adpcm = tag == 17 && (channels == 1 || channels == 2) && bits == 4 && align > 4 * channels &&
                         samplesPerBlock(align, channels) * channels <= kBlockBufferValues;
      if ((pcm || adpcm) && rate > 0) {
        found.channels = channels;
        found.sampleRate = rate;
        found.blockAlign = align;
        found.adpcm = adpcm;
        haveFormat = true;
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      haveData = true;
      negative = int32_t(length) < 0;
      found.dataOffset = int(std::min<int64_t>(body, size));
      // A chunk that claims 5000 bytes with 3000 left is taken as 3000.
      found.dataSize = int(std::clamp<int64_t>(int64_t(length), 0, std::max<int64_t>(available, 0)));
    }
    // The length is added unsigned in 64 bits, so the position always moves forward and a huge
    // length simply ends the walk.
    at = body + int64_t(length);
  }
  if (!haveFormat) return -17;
  if (!haveData) return -18;
  if (negative) return -19;
  if (layout) *layout = found;
  return 1;
}

int SoundDecoderWav::open(const uint8_t* data, int size) {
  WavLayout layout;
  const int result = walkWavChunks(data, size, &layout);
  if (result != 1) return result;
  data_ = data + layout.dataOffset;
  size_ = layout.dataSize;
  position_ = 0;
  sampleRate_ = layout.sampleRate;
  blockAlign_ = layout.blockAlign;
  channels_ = layout.channels;
  adpcm_ = layout.adpcm;
  return 1;
}

int SoundDecoderWav::adpcmSamplesPerBlock() const { return adpcm_ ? samplesPerBlock(blockAlign_, channels_) : 0; }

int SoundDecoderWav::decode(DecodedBlock& out) {
  out = DecodedBlock{};
  out.result = kEndOfData;
  if (!data_ || position_ >= size_) return out.result;
  WaveBufferPtr buffer = WaveBuffer::create(kBlockBufferValues);
  if (!buffer) return out.result;
  const int remaining = size_ - position_;
  int bytes = 0;
  if (!adpcm_) {
    // Rounds down to whole frames: with 4-byte frames and 10 bytes left it takes 8, and the next
    // call finds 2 and reports the end. The bytes are copied as stored, which needs a
    // little-endian host.
    bytes = std::min(remaining, kPcmBlockBytes) / blockAlign_ * blockAlign_;
    if (bytes == 0) return out.result;
    std::memcpy(buffer->data(), data_ + position_, size_t(bytes));
    position_ += bytes;
  } else {
    if (remaining < blockAlign_) return out.result;
    const uint8_t* block = data_ + position_;
    AdpcmChannel state[2];
    int16_t* o = buffer->data();
    for (int ch = 0; ch < channels_; ++ch) {
      state[ch].predictor = int16_t(le16(block + 4 * ch));
      state[ch].index = block[4 * ch + 2];
      // The index comes straight from the data and would reach past the step table. position_ has
      // not moved, so further calls end here too until a seek.
      if (state[ch].index > 88) return out.result;
      o[ch] = int16_t(state[ch].predictor);
    }
    const int spc = adpcmSamplesPerBlock();
    const uint8_t* p = block + 4 * channels_;
    for (int group = 0; group < (spc - 1) / 8; ++group) {
      for (int ch = 0; ch < channels_; ++ch, p += 4) {
        for (int i = 0; i < 8; ++i) {
          // The low nibble of each byte comes first. Channels take turns in 4-byte runs, while the
          // output interleaves single samples: in stereo, group 0, channel 1, i = 2 lands at (1 +
          // 2) * 2 + 1 = 7.
          const int nibble = (p[i / 2] >> ((i & 1) * 4)) & 15;
          o[(1 + group * 8 + i) * channels_ + ch] = adpcmSample(state[ch], nibble);
        }
      }
    }
    position_ += blockAlign_;
    bytes = spc * channels_ * 2;
  }
  out.result = bytes;
  out.format = channels_ == 2 ? 1 : 2;
  out.valueCount = out.decodedValues = bytes / 2;
  out.buffer = std::move(buffer);
  return out.result;
}

int SoundDecoderWav::seek(float seconds) {
  // Written as a negated comparison so that NaN also goes to the start.
  if (!(seconds > 0.0f)) seconds = 0.0f;
  int64_t position;
  if (adpcm_) {
    const float blockSeconds = float(adpcmSamplesPerBlock()) / float(sampleRate_);
    // Decoding can only begin at a block header, so the time is rounded down to a block. With 505
    // samples per block at 22050 Hz, one second is 43.66 blocks, which starts at block 43.
    position = int64_t(seconds / blockSeconds) * blockAlign_;
  } else {
    position = int64_t(float(sampleRate_) * seconds) * blockAlign_;
  }
  // A time past the end stops at size_, where decode() reports the end of the data.
  position_ = int(std::min<int64_t>(position, size_));
  return 1;
}

int SoundDecoderWav::close() {
  data_ = nullptr;
  size_ = 0;
  return 1;
}

}  // namespace mk::sound::decoder
