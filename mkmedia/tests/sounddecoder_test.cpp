/*
 * Feeds fixture audio files, some of them damaged in memory first, to the WAV and Ogg decoders and
 * checks the code open returns, the blocks decode fills and where seek lands. A decoder is opened
 * over a byte vector that stays alive for the whole test, then decode is called until it stops
 * returning a positive size, after which the block's result field holds the reason. The fixtures
 * carry known signals (position-coded samples, a sine), so a wrong offset shows up as a wrong
 * sample value.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/decoder/sounddecoderogg.h"
#include "mkmedia/src/sound/decoder/sounddecoderwav.h"
#include "mkmedia/tests/fixtures.h"

namespace {

using namespace mk::sound;
using namespace mk::sound::decoder;

// Writes v low byte first, the order RIFF sizes use, so 0x80000000 becomes 00 00 00 80. The four
// bytes must already exist, because the vector is not grown.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Byte offsets in the fixture WAV files: "fmt " chunk at 12 (size at 16, block align at 32), the
// data chunk right after it.
constexpr size_t kFmtSize = 16, kBlockAlign = 32;

// A null damage leaves the fixture as it was read. kind is compared only when expected is 1, so
// the failing rows just carry 0 there.
struct WavOpenCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  int expected;
  int kind;
};

class WavOpen : public ::testing::TestWithParam<WavOpenCase> {};

TEST_P(WavOpen, ChunkWalkAcceptsOnlyWhatFitsTheBlock) {
  std::vector<uint8_t> bytes = mk_test::readFixture(GetParam().name);
  ASSERT_FALSE(bytes.empty()) << GetParam().name;
  if (GetParam().damage) GetParam().damage(bytes);
  SoundDecoderWav wav;
  EXPECT_EQ(wav.open(bytes.data(), int(bytes.size())), GetParam().expected);
  if (GetParam().expected == 1) {
    EXPECT_EQ(wav.kind(), GetParam().kind);
  }
}

// The failure codes tell how far the chunk walk got: -17 when no usable format was found, -18 when
// the format is whole but no data chunk follows, -19 when the data size is negative as a signed
// 32-bit value. Cutting to 44 - 8 = 36 bytes ends the file right after the format chunk, hence
// -18, while cutting to 30 ends it inside that chunk, hence -17.
INSTANTIATE_TEST_SUITE_P(
    Files, WavOpen,
    ::testing::Values(
        WavOpenCase{"dc_mono.wav", nullptr, 1, kWavPcm}, WavOpenCase{"adpcm_stereo.wav", nullptr, 1, kWavAdpcm},
        WavOpenCase{"bits24.wav", nullptr, -17, 0},
        WavOpenCase{"dc_mono.wav", [](std::vector<uint8_t>& b) { b.resize(12); }, -17, 0},
        WavOpenCase{"dc_mono.wav", [](std::vector<uint8_t>& b) { b.resize(44 - 8); }, -18, 0},
        WavOpenCase{"dc_mono.wav", [](std::vector<uint8_t>& b) { put32(b, 40, 0x80000000u); }, -19, 0},
        // A format chunk too short to hold a format is not one.
        WavOpenCase{"dc_mono.wav", [](std::vector<uint8_t>& b) { put32(b, kFmtSize, 8); }, -17, 0},
        WavOpenCase{"dc_mono.wav", [](std::vector<uint8_t>& b) { b.resize(30); }, -17, 0},
        // ADPCM blocks must hold their headers and fit one decoded buffer.
        WavOpenCase{"adpcm_stereo.wav", [](std::vector<uint8_t>& b) { b[kBlockAlign] = 8, b[kBlockAlign + 1] = 0; }, -17, 0},
        WavOpenCase{"adpcm_stereo.wav", [](std::vector<uint8_t>& b) { b[kBlockAlign] = 0, b[kBlockAlign + 1] = 0x60; }, -17, 0}));

TEST(WavDecoder, DataChunkRunningPastTheEndIsClipped) {
  std::vector<uint8_t> bytes = mk_test::readFixture("dc_mono.wav");
  ASSERT_GT(bytes.size(), 44u);
  // Still positive as a signed int, unlike the 0x80000000 of the -19 row, so open accepts it and
  // cuts the size to the bytes after the 44-byte header.
  put32(bytes, 40, 0x7FFFFFF0u);
  SoundDecoderWav wav;
  ASSERT_EQ(wav.open(bytes.data(), int(bytes.size())), 1);
  EXPECT_EQ(wav.dataSize(), int(bytes.size()) - 44);
  int total = 0;
  DecodedBlock block;
  while (wav.decode(block) > 0) total += block.valueCount;
  EXPECT_EQ(total, 44100);
  EXPECT_EQ(block.result, kEndOfData);
}

TEST(WavDecoder, PcmBlocksCarryThePositionCodedSamples) {
  const std::vector<uint8_t> bytes = mk_test::readFixture("pos_stereo.wav");
  SoundDecoderWav wav;
  ASSERT_EQ(wav.open(bytes.data(), int(bytes.size())), 1);
  EXPECT_EQ(wav.sampleRate(), 44100);
  DecodedBlock block;
  // decode returns bytes while valueCount counts 16-bit values: 4096 values are 8192 bytes, or
  // 2048 stereo frames. The last value is therefore the right channel of frame 2047, at index
  // 4095.
  ASSERT_EQ(wav.decode(block), 8192);
  EXPECT_EQ(block.format, 1);
  EXPECT_EQ(block.valueCount, 4096);
  EXPECT_EQ(block.buffer->capacity(), kBlockBufferValues);
  EXPECT_EQ(block.buffer->data()[2 * 2047 + 1], 2047);
  // 1.5 s of stereo 16-bit at 44100 is data byte 264600, frame 66150.
  EXPECT_EQ(wav.seek(1.5f), 1);
  ASSERT_GT(wav.decode(block), 0);
  // Samples hold the frame number modulo 32768 to stay within 16 bits, so frame 66150 reads as
  // 614.
  EXPECT_EQ(block.buffer->data()[0], 66150 % 32768);
  EXPECT_EQ(wav.seek(100.0f), 1);  // clamped to the end
  EXPECT_EQ(wav.decode(block), kEndOfData);
}

TEST(WavDecoder, AdpcmBlocksDecodeTheStandardWay) {
  const std::vector<uint8_t> bytes = mk_test::readFixture("adpcm_stereo.wav");
  SoundDecoderWav wav;
  ASSERT_EQ(wav.open(bytes.data(), int(bytes.size())), 1);
  EXPECT_EQ(wav.adpcmSamplesPerBlock(), 2041);
  DecodedBlock block;
  // 2041 frames of two channels at two bytes a value, 8164 bytes: ADPCM comes out as 16-bit PCM.
  ASSERT_EQ(wav.decode(block), 2041 * 2 * 2);
  EXPECT_EQ(block.format, 1);
  // The fixture is a 441 Hz sine (channel c shifted by c radians); ADPCM follows it closely.
  double worst = 0;
  for (int f = 0; f < 2041; ++f) {
    for (int c = 0; c < 2; ++c) {
      const double expected = 12000 * std::sin(2 * M_PI * 441 * f / 44100.0 + c);
      worst = std::max(worst, std::fabs(block.buffer->data()[2 * f + c] - expected));
    }
  }
  EXPECT_LT(worst, 400.0);
  // Seeking counts whole blocks: 0.1 s is block 2 (2041 samples a block).
  EXPECT_EQ(wav.seek(0.1f), 1);
  ASSERT_GT(wav.decode(block), 0);
  // 0.1 s is frame 4410, and 4410 / 2041 rounds down to block 2, which starts at frame 4082. The
  // tolerance is far tighter than the 400 above because an ADPCM block header stores its first
  // sample uncompressed.
  EXPECT_NEAR(block.buffer->data()[0], 12000 * std::sin(2 * M_PI * 441 * 4082 / 44100.0), 2.0);
}

TEST(WavDecoder, UndecodableAdpcmBlockEndsTheData) {
  std::vector<uint8_t> bytes = mk_test::readFixture("adpcm_stereo.wav");
  // The step table has 89 entries, so 88 is the last valid index. Data starts at 48 in this
  // fixture, not 44, and the index follows the header's two-byte first sample.
  bytes[48 + 2] = 89;  // step index of the first block's left channel
  SoundDecoderWav wav;
  ASSERT_EQ(wav.open(bytes.data(), int(bytes.size())), 1);
  DecodedBlock block;
  EXPECT_EQ(wav.decode(block), kEndOfData);
}

struct OggCase {
  const char* name;
  int open;
  int channels;
};

class OggOpen : public ::testing::TestWithParam<OggCase> {};

TEST_P(OggOpen, DecodesEveryFrameOfTheStream) {
  const std::vector<uint8_t> bytes = mk_test::readFixture(GetParam().name);
  ASSERT_FALSE(bytes.empty());
  SoundDecoderOgg ogg;
  // The six-channel stream is refused here with -10, so the rest of the test runs for mono and
  // stereo only.
  ASSERT_EQ(ogg.open(bytes.data(), int(bytes.size())), GetParam().open);
  if (GetParam().open != 1) return;
  EXPECT_EQ(ogg.sampleRate(), 44100);
  EXPECT_EQ(ogg.kind(), kOgg);
  int frames = 0;
  DecodedBlock block;
  while (ogg.decode(block) > 0) {
    // Mono blocks are marked format 2 and stereo ones 1. valueCount covers both channels, so it is
    // divided by the channel count to get frames.
    EXPECT_EQ(block.format, GetParam().channels == 1 ? 2 : 1);
    EXPECT_LE(block.valueCount, kMaxBlockValues);
    frames += block.valueCount / GetParam().channels;
  }
  EXPECT_EQ(block.result, kEndOfData);
  EXPECT_EQ(frames, 44100);
  // Success is 0 here, while the WAV decoder's seek answers 1. It also has to work after the
  // stream has been read to its end.
  EXPECT_EQ(ogg.seek(0.5f), 0);
  EXPECT_GT(ogg.decode(block), 0);
  EXPECT_NE(ogg.close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, OggOpen,
                         ::testing::Values(OggCase{"sine_1ch.ogg", 1, 1}, OggCase{"sine_2ch.ogg", 1, 2},
                                           OggCase{"sine_6ch.ogg", -10, 6}));

TEST(OggDecoder, ErrorsMapToTheLibraryCodes) {
  // The mapping is not one to one: -129 and -3 both become -5.
  const std::pair<int, int> rows[] = {{-128, -1}, {-132, -2}, {-134, -3}, {-133, -4}, {-138, -6},
                                      {-131, -7}, {-137, -8}, {-129, -5}, {-3, -5}};
  for (const auto& [vorbis, mapped] : rows) EXPECT_EQ(SoundDecoderOgg::mapError(vorbis), mapped) << vorbis;
  const std::vector<uint8_t> noise(4096, 0x5A);
  SoundDecoderOgg ogg;
  EXPECT_LT(ogg.open(noise.data(), int(noise.size())), 0);
  DecodedBlock block;
  // A decoder whose open failed can still be asked for a block and reports the end of data.
  EXPECT_EQ(ogg.decode(block), kEndOfData);
}

}  // namespace
