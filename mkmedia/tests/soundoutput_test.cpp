/*
 * Checks the way from 16-bit stereo blocks to the device: the conversion to the endpoint's channel
 * layout, the resampling, and the output with one stream and one ring per voice. A block handed
 * over with soundOutputSubmit waits in its voice's ring until a fill moves it to the device
 * buffer, and the capture records it when the device is pulled. In manual mode nothing moves by
 * itself, so the tests decide with each period how much is consumed and refilled. Submit answers 1
 * for taken, 0 for refused for now and -10 for a voice out of range.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/platform/outputstate.h"
#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/sound/platform/soundwavevoice.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "platform/audio/audio.h"

namespace {

namespace audio = platform::audio;
using namespace mk::sound;

// The expected values show the rule: left and right repeat in pairs, and a channel without a
// partner gets their average, (1000 - 3000) / 2 = -1000, as in mono and in the third of three.
struct ConversionCase {
  bool isFloat;
  int channels;
  std::vector<int> expected;  // one frame (L 1000, R -3000) on the endpoint, as 16-bit units
};

class OutputConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(OutputConversion, StereoFrameFansOutToTheEndpointLayout) {
  const ConversionCase& c = GetParam();
  const audio::WaveFormat format = audio::makeWaveFormat(c.isFloat, c.channels, 48000);
  const int16_t frame[2] = {1000, -3000};
  uint8_t out[64] = {};
  // The result is a size in bytes: 6 float channels make 24.
  ASSERT_EQ(convertForEndpoint(frame, 2, format, out), c.channels * (c.isFloat ? 4 : 2));
  for (int k = 0; k < c.channels; ++k) {
    if (c.isFloat) {
      // Float endpoints are scaled by 32767, not 32768. The copy is needed because the output is a
      // plain byte buffer.
      float v;
      std::memcpy(&v, out + k * 4, 4);
      EXPECT_FLOAT_EQ(v, float(c.expected[size_t(k)]) / 32767.0f) << "channel " << k;
    } else {
      int16_t v;
      std::memcpy(&v, out + k * 2, 2);
      EXPECT_EQ(v, c.expected[size_t(k)]) << "channel " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OutputConversion,
    ::testing::Values(ConversionCase{true, 1, {-1000}}, ConversionCase{true, 2, {1000, -3000}},
                      ConversionCase{true, 3, {1000, -3000, -1000}}, ConversionCase{true, 4, {1000, -3000, 1000, -3000}},
                      ConversionCase{true, 6, {1000, -3000, 1000, -3000, 1000, -3000}},
                      ConversionCase{false, 1, {-1000}}, ConversionCase{false, 2, {1000, -3000}},
                      ConversionCase{false, 3, {1000, -3000, -1000}},
                      ConversionCase{false, 4, {1000, -3000, 1000, -3000}},
                      ConversionCase{false, 6, {1000, -3000, 1000, -3000, 1000, -3000}}));

TEST(CosineResample, ChangesRateAndFollowsTheSource) {
  std::vector<int16_t> ramp(2048);
  for (int i = 0; i < 1024; ++i) {
    ramp[size_t(2 * i)] = int16_t(i * 16);
    ramp[size_t(2 * i + 1)] = -1000;
  }
  std::vector<int16_t> out(4096);
  // Counts are in values, two per frame: 1024 frames * 48000 / 44100 = 1114.56, cut to 1114 whole
  // frames.
  ASSERT_EQ(cosineResample(ramp.data(), 2048, 44100, 48000, out.data(), int(out.size())), 2 * 1114);
  EXPECT_EQ(out[0], 0);
  // Each output frame lies between the two source frames around its time; a constant stays one.
  float ms = 0.0f;
  for (int k = 0; k < 1114; ++k, ms += 1000.0f / 48000.0f) {
    // The source frame at or before the output frame's time. For k = 100 that is 2.083 ms, source
    // position 91.9, so the output must lie between 91 * 16 = 1456 and 92 * 16 = 1472.
    const int i = std::min(int(ms / (1000.0f / 44100.0f)), 1023);
    EXPECT_GE(out[size_t(2 * k)], i * 16) << k;
    EXPECT_LE(out[size_t(2 * k)], std::min(i + 1, 1023) * 16) << k;
    EXPECT_EQ(out[size_t(2 * k + 1)], -1000) << k;
  }
  // Room for one frame too few yields nothing at all rather than a shortened result. In the call
  // after it, a single value is only half a stereo frame.
  EXPECT_EQ(cosineResample(ramp.data(), 2048, 44100, 48000, out.data(), 2 * 1113), 0);  // does not fit
  EXPECT_EQ(cosineResample(ramp.data(), 1, 44100, 48000, out.data(), 4096), 0);       // no frame
}

// Collects the debug lines.
struct SoundOutputDebugLines {
  std::vector<std::string> lines;
  // The sink keeps this object's address, so it must stay where it is while it collects; a second
  // collector alive at the same time would take the lines over.
  SoundOutputDebugLines() {
    debug::setEnabled(true);
    debug::setSink([](void* self, const char* text) { static_cast<SoundOutputDebugLines*>(self)->lines.push_back(text); }, this);
  }
  ~SoundOutputDebugLines() {
    debug::setSink(nullptr, nullptr);
    debug::setEnabled(false);
  }
};

// The output started in manual mode on a capture device: no device thread; the test pulls the
// device and runs the fills.
class OutputOnCapture : public ::testing::Test {
protected:
  // Manual mode has to be on before the output starts, or it would not be driven by the test.
  // Initialising works in steps and returns 0 until it is done. The capture is a member and so
  // already exists when the streams are opened.
  void SetUp() override {
    clock::setManual(true);
    while (soundOutputInitialize() == 0) {
    }
  }
  // Goes back in reverse order, with manual mode left only after the output has ended. The suspend
  // switch outlives the output and would make the next test's hand-overs fail.
  void TearDown() override {
    while (soundOutputTerminate() == 0) {
    }
    clock::setManual(false);
    setOutputSuspended(false);
  }
  // One device period: the device consumes, then the streams refill from their rings.
  void period(uint32_t frames = 480) {
    // The pull comes first because it makes the room that the fill then uses. A failed assertion
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(capture.pull(frames));
    soundOutputFillPending();
  }
  // Samples are 4-byte floats with left and right interleaved, so frame f starts at index 2 * f.
  // Streams are numbered in the order they were opened.
  std::vector<float> heard(int stream) const {
    const std::vector<uint8_t> bytes = capture.streamBytes(stream);
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
  }

  // Tests that compare exact values or frame counts set their voices to this same rate, so that
  // resampling changes neither.
  audio::Capture capture{audio::makeWaveFormat(true, 2, 48000)};
};

TEST_F(OutputOnCapture, HandedOverAudioReachesTheDeviceAfterTheSilentStart) {
  ASSERT_EQ(capture.streamCount(), kOutputVoices);
  for (int i = 0; i < kOutputVoices; ++i) EXPECT_FALSE(isVoiceUnavailable(i)) << i;
  setVoiceSourceRate(3, 48000);
  const std::vector<int16_t> block(1024, 16384);
  ASSERT_EQ(soundOutputSubmit(3, block.data(), int(block.size())), 1);
  EXPECT_TRUE(voiceHasQueued(3));
  EXPECT_TRUE(isVoiceBusy(3));
  for (int i = 0; i < 4; ++i) period();
  EXPECT_FALSE(voiceHasQueued(3));
  const std::vector<float> values = heard(3);
  // The stream starts with 960 frames of silence, two periods of 480, and the block adds 512. Four
  // periods play 1920 frames, enough to hear all of it.
  ASSERT_GE(values.size(), 2u * (960 + 512));
  EXPECT_EQ(values[2 * 959], 0.0f);  // the silence the stream started with
  for (int f = 960; f < 960 + 512; ++f) EXPECT_FLOAT_EQ(values[size_t(2 * f)], 16384.0f / 32767.0f) << f;
  EXPECT_EQ(soundOutputSubmit(20, block.data(), 2), -10);
}

TEST_F(OutputOnCapture, SuspendRefusesHandOversWhileQueuedAudioPlaysOut) {
  setVoiceSourceRate(0, 48000);
  const std::vector<int16_t> block(1024, 8000);
  ASSERT_EQ(soundOutputSubmit(0, block.data(), int(block.size())), 1);
  setOutputSuspended(true);
  // A refusal, not an error: the same block is taken once the output runs again.
  EXPECT_EQ(soundOutputSubmit(0, block.data(), int(block.size())), 0);
  for (int i = 0; i < 4; ++i) period();
  EXPECT_FALSE(voiceHasQueued(0));  // what was queued still played
  setOutputSuspended(false);
  EXPECT_EQ(soundOutputSubmit(0, block.data(), int(block.size())), 1);
}

// A held stream whose ring runs dry in the middle of a fill leaves a gap the device plays as
// silence: counted once per dry spell, never for a stream no channel holds.
TEST_F(OutputOnCapture, AHeldStreamsDryRingIsCountedOncePerGap) {
  const std::vector<int16_t> block(1024, 8000);  // 512 frames
  const int held = 4, idle = 6;
  setVoiceInUse(held, true);
  for (int v : {held, idle}) setVoiceSourceRate(v, 48000);
  // The counts are compared with their values at the start, so gaps from earlier in the run don't
  // matter.
  const int before = voiceGaps(held), idleBefore = voiceGaps(idle);
  // Both voices get the same audio and run dry together; they differ only in whether they are in
  // use.
  auto queue = [&](int blocks) {
    for (int i = 0; i < blocks; ++i) {
      for (int v : {held, idle}) ASSERT_EQ(soundOutputSubmit(v, block.data(), int(block.size())), 1);
    }
  };
  queue(3);
  for (int i = 0; i < 3; ++i) period();  // 1536 frames queued cover three fills of 480
  EXPECT_EQ(voiceGaps(held), before);
  period();  // 96 frames left for a fill of 480
  EXPECT_EQ(voiceGaps(held), before + 1);
  period();
  period();  // still dry: the same gap
  EXPECT_EQ(voiceGaps(held), before + 1);
  // The refill ends the dry spell. Its 1536 frames again cover three fills and leave 96 for the
  // fourth, which opens a second gap.
  queue(3);
  for (int i = 0; i < 4; ++i) period();
  EXPECT_EQ(voiceGaps(held), before + 2);
  EXPECT_EQ(voiceGaps(idle), idleBefore);
  setVoiceInUse(held, false);
}

TEST_F(OutputOnCapture, PausedVoiceRefusesAndIsNotConsumed) {
  const std::vector<int16_t> block(1024, 8000);
  setVoicePaused(5, true);
  EXPECT_EQ(soundOutputSubmit(5, block.data(), int(block.size())), 0);
  period();
  // Not even the silence the stream starts with is played while the voice is paused. That silence
  // is what is heard further down, as the only block was refused.
  EXPECT_TRUE(heard(5).empty());
  setVoicePaused(5, false);
  period();
  EXPECT_FALSE(heard(5).empty());
}

TEST_F(OutputOnCapture, DefaultChangeReopensEveryStreamOnTheNextHandOver) {
  const std::vector<int16_t> block(64, 1000);
  audio::simulateDefaultDeviceChange();
  // The change alone opens nothing; the streams are replaced when the next block is handed over,
  // and then all of them, not just the one for voice 7.
  EXPECT_EQ(capture.streamCount(), kOutputVoices);
  ASSERT_EQ(soundOutputSubmit(7, block.data(), int(block.size())), 1);
  EXPECT_EQ(capture.streamCount(), 2 * kOutputVoices);  // all 20 opened again
  std::shared_ptr<audio::Endpoint> now;
  ASSERT_EQ(audio::getDefaultEndpoint(&now), audio::kOk);
  EXPECT_EQ(output::newDefault(), now->id());
  period();
  // The capture numbers the new streams after the old ones, so voice 7 is now stream 27.
  EXPECT_FALSE(heard(kOutputVoices + 7).empty());  // the new stream of channel 7 plays
}

TEST_F(OutputOnCapture, GetBufferFailurePrintsTwoLines) {
  SoundOutputDebugLines log;
  audio::simulateDeviceLost(false);
  // Setting the event of voice 2 by hand makes just that stream due for a fill, so the failure is
  // printed once, as two lines.
  output::eventFor(2)->set();
  soundOutputFillPending();
  ASSERT_EQ(log.lines.size(), 2u);
  // Searching at position 0 only makes this a prefix check, as the frame count that follows is
  // left open. The two numbers are the same 32 bits, read as signed and as hexadecimal.
  EXPECT_EQ(log.lines[0].rfind("GetBuffer failed -2004287484(0x88890004) framecount = ", 0), 0u) << log.lines[0];
  EXPECT_EQ(log.lines[1], "AUDCLNT_E_DEVICE_INVALIDATED\n");
}

}  // namespace
