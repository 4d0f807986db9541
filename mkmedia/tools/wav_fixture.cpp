// Writes the WAV files the sound tests read: wav_fixture <folder>.
//   dc_mono.wav       16-bit mono 44100 Hz, every sample 10000, 1 s
//   pos_mono.wav      16-bit mono 44100 Hz, sample = frame index mod 32768, 3 s
//   pos_stereo.wav    16-bit stereo 44100 Hz, both channels the frame index mod 32768, 3 s
//   bits24.wav        a format chunk that says 24 bits
//   adpcm_stereo.wav  IMA ADPCM stereo 44100 Hz, block align 2048, a 441 Hz sine, 1 s
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Little-endian, low byte first: 10000 (0x2710) becomes 10 27. Negative samples come out in two's
// complement, so -2 becomes FE FF.
void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, int(v & 0xFFFF));
  put16(out, int(v >> 16));
}

// Builds the whole file in memory: RIFF header, format chunk, data chunk. No pad byte is added, so
// data must have an even length, as it has for every call in main.
std::vector<uint8_t> wav(int tag, int channels, int rate, int bits, int blockAlign, const std::vector<uint8_t>& data,
                         int samplesPerBlock = 0) {
  std::vector<uint8_t> fmt;
  put16(fmt, tag);
  put16(fmt, channels);
  put32(fmt, uint32_t(rate));
  // Average bytes per second. PCM leaves samplesPerBlock at 0, which max turns into a divisor of
  // 1: 44100 * 2 = 88200 for 16-bit mono. The ADPCM file gets 44100 * 2048 / 2041 = 44251.
  put32(fmt, uint32_t(rate * blockAlign / std::max(samplesPerBlock, 1)));
  put16(fmt, blockAlign);
  put16(fmt, bits);
  // Tag 17 is IMA ADPCM, whose format chunk has an extension: its size (2), then the samples per
  // block. The chunk grows from 16 to 20 bytes.
  if (tag == 17) {
    put16(fmt, 2);
    put16(fmt, samplesPerBlock);
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own eight-byte header but counts "WAVE" and both chunk headers: 4
  // + 8 + 16 + 8 + 88200 = 88236 for dc_mono.wav.
  put32(out, uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, uint32_t(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Channels are interleaved and share one value per frame. sample is a plain function pointer, so a
// lambda passed here cannot capture anything.
std::vector<uint8_t> pcm(int channels, int frames, int (*sample)(int frame)) {
  std::vector<uint8_t> data;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) put16(data, sample(f));
  }
  return data;
}

// The IMA ADPCM encoder matching the standard decoder.
const int kStep[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                       25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                       88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                       307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                       1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                       3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                       12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble; both halves are equal because the sign bit does not affect the
// step. Magnitudes 0 to 3 shrink it, 4 to 7 enlarge it.
const int kIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The state of one channel, which has to change exactly as a decoder's would.
struct Encoder {
  int predictor = 0;
  int index = 40;  // a step size near the signal's, so the first block follows it at once
  // Quantises the difference to the predictor into a sign bit and three magnitude bits, then
  // updates the state. From predictor 0 and index 40 (step 337), sample 500 sets bit 4 (163 left),
  // not bit 2 (168), then bit 1 (84), giving 5. The predictor becomes 42 + 84 + 337 = 463 and the
  // index 44.
  int nibble(int sample) {
    int diff = sample - predictor, n = 0, step = kStep[index];
    if (diff < 0) {
      n = 8;
      diff = -diff;
    }
    if (diff >= step) { n |= 4; diff -= step; }
    step >>= 1;
    if (diff >= step) { n |= 2; diff -= step; }
    step >>= 1;
    if (diff >= step) n |= 1;
    // The change is rebuilt from the nibble alone, as a decoder does it. Using the real sample
    // would let the two predictors drift apart.
    const int s = kStep[index];
    int d = s >> 3;
    if (n & 1) d += s >> 2;
    if (n & 2) d += s >> 1;
    if (n & 4) d += s;
    predictor = std::clamp(n & 8 ? predictor - d : predictor + d, -32768, 32767);
    index = std::clamp(index + kIndex[n], 0, 88);
    return n;
  }
};

std::vector<uint8_t> adpcm(int channels, int blockAlign, int frames) {
  // Each block header holds one sample per channel, and every further 4 bytes per channel hold 8
  // more: (2048 - 8) / 8 * 8 + 1 = 2041 in stereo. main passes the same number to wav(), so the
  // two must change together.
  const int spb = (blockAlign - 4 * channels) / (4 * channels) * 8 + 1;
  // The channel number shifts the phase by one radian, so left and right differ.
  auto sample = [](int f, int c) { return int(12000 * std::sin(2 * M_PI * 441 * f / 44100.0 + c)); };
  std::vector<uint8_t> data;
  // Room for two channels at most. The step index carries over from block to block.
  Encoder enc[2];
  // The last block is always filled, running the sine past frames: 44100 frames take 22 blocks, or
  // 44902 samples per channel.
  for (int start = 0; start < frames; start += spb) {
    for (int c = 0; c < channels; ++c) {
      // The header stores this sample exactly, so quantising errors do not pass from one block to
      // the next.
      enc[c].predictor = sample(start, c);
      put16(data, enc[c].predictor);
      data.push_back(uint8_t(enc[c].index));
      data.push_back(0);
    }
    for (int group = 0; group < (spb - 1) / 8; ++group) {
      // Channels alternate in runs of 4 bytes, that is 8 samples.
      for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < 8; i += 2) {
          const int f = start + 1 + group * 8 + i;
          // nibble() changes the state, so the earlier sample must be encoded first; it goes into
          // the low half of the byte.
          const int lo = enc[c].nibble(sample(f, c)), hi = enc[c].nibble(sample(f + 1, c));
          data.push_back(uint8_t(lo | hi << 4));
        }
      }
    }
  }
  return data;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wav_fixture <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto dc = [](int) { return 10000; };
  // The wrap keeps values within positive 16-bit range: frame 32767 gives 32767, frame 32768 gives
  // 0.
  auto position = [](int f) { return f % 32768; };
  // The && chain stops at the first failed save, so later files are not written.
  const bool ok = save(dir + "/dc_mono.wav", wav(1, 1, 44100, 16, 2, pcm(1, 44100, dc))) &&
                  save(dir + "/pos_mono.wav", wav(1, 1, 44100, 16, 2, pcm(1, 3 * 44100, position))) &&
                  save(dir + "/pos_stereo.wav", wav(1, 2, 44100, 16, 4, pcm(2, 3 * 44100, position))) &&
                  save(dir + "/bits24.wav", wav(1, 2, 44100, 24, 6, std::vector<uint8_t>(600, 0))) &&
                  save(dir + "/adpcm_stereo.wav", wav(17, 2, 44100, 4, 2048, adpcm(2, 2048, 44100), 2041));
  if (!ok) std::fprintf(stderr, "wav_fixture: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
