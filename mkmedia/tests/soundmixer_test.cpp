#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/timestretch.h"
#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "platform/audio/audio.h"

namespace {

namespace audio = platform::audio;
using namespace mk::sound;

WaveBufferPtr block(const std::vector<int16_t>& values, int capacity = 0) {
  WaveBufferPtr b = WaveBuffer::create(std::max(capacity, int(values.size())));
  std::memcpy(b->data(), values.data(), values.size() * 2);
  return b;
}

// A mixer initialised in manual mode over a PCM16 stereo endpoint at the source rate, so what a
// channel hands over reaches the capture unchanged.
class MixerOnCapture : public ::testing::Test {
protected:
  void SetUp() override {
    clock::setManual(true);
    while (mixer.initialize(44100) == 0) {
    }
  }
  void TearDown() override {
    while (mixer.terminate() == 0) {
    }
    clock::setManual(false);
  }
  void pass() {
    int attempted = 0;
    mixer.mixPass(0, 1, &attempted);
  }
  // Values the channel's stream played after the silence it started with.
  std::vector<int16_t> played(int channel) {
    // Until the stream's ring is empty and the last of it has left the device buffer.
    for (int i = 0, after = 0; i < 200 && after < 3; ++i) {
      capture.pull(441);
      soundOutputFillPending();
      if (!voiceHasQueued(channel)) ++after;
    }
    const std::vector<uint8_t> bytes = capture.streamBytes(channel);
    const size_t silence = 2 * 882;  // the stream's buffer: two 10 ms periods
    std::vector<int16_t> values(bytes.size() / 2 - std::min(bytes.size() / 2, silence));
    std::memcpy(values.data(), bytes.data() + silence * 2, values.size() * 2);
    return values;
  }

  audio::Capture capture{audio::makeWaveFormat(false, 2, 44100)};
  SoundMixer mixer;
};

struct PanCase {
  float pan;
  std::vector<int16_t> in;  // one frame (stereo) or one sample (mono)
  int16_t left, right;
};

class MixerPan : public MixerOnCapture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(MixerPan, LinearPanLawTruncates) {
  const PanCase& c = GetParam();
  const int channel = mixer.allocateChannel(44100);
  ASSERT_EQ(channel, 0);
  std::vector<int16_t> values;
  for (int i = 0; i < 100; ++i) values.insert(values.end(), c.in.begin(), c.in.end());
  ASSERT_EQ(mixer.queueBlock(channel, block(values), int(values.size()), int(c.in.size()), c.pan), 1);
  pass();
  EXPECT_EQ(mixer.submittedValues(channel), 200);  // 100 frames of stereo: 400 bytes
  const std::vector<int16_t> out = played(channel);
  ASSERT_GE(out.size(), 200u);
  for (int f = 0; f < 100; ++f) {
    EXPECT_EQ(out[size_t(2 * f)], c.left) << f;
    EXPECT_EQ(out[size_t(2 * f + 1)], c.right) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, MixerPan,
                         ::testing::Values(PanCase{-1.0f, {1000, 1000}, 1000, 0}, PanCase{1.0f, {1000, -1000}, 0, -1000},
                                           PanCase{0.0f, {1001}, 500, 500}, PanCase{0.5f, {1000}, 250, 750},
                                           PanCase{0.5f, {-999, 999}, -249, 749}));

TEST_F(MixerOnCapture, QueueRefusesEmptyBlocksBadChannelsAndAFullRing) {
  const int channel = mixer.allocateChannel(44100);
  const std::vector<int16_t> v(64, 1);
  EXPECT_EQ(mixer.queueBlock(channel, block(v), 0, 2, 0.0f), -1);
  EXPECT_EQ(mixer.queueBlock(-1, block(v), 64, 2, 0.0f), -2);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(mixer.queueBlock(channel, block(v), 64, 2, 0.0f), 1) << i;
  EXPECT_EQ(mixer.queueBlock(channel, block(v), 64, 2, 0.0f), 0);
  EXPECT_EQ(mixer.queuedValues(channel), 7 * 64);
}

TEST_F(MixerOnCapture, ChannelsAreHandedOutRoundRobin) {
  for (int i = 0; i < 6; ++i) ASSERT_EQ(mixer.allocateChannel(44100), i);
  mixer.releaseChannel(0);
  mixer.releaseChannel(3);
  EXPECT_EQ(mixer.lastAllocated(), 5);
  EXPECT_EQ(mixer.allocateChannel(22050), 6);  // not the freed 0
  EXPECT_EQ(mixer.channelSampleRate(6), 22050);
  for (int i = 7; i < SoundMixer::kChannels; ++i) ASSERT_EQ(mixer.allocateChannel(44100), i);
  EXPECT_EQ(mixer.allocateChannel(44100), 0);
  EXPECT_EQ(mixer.allocateChannel(44100), 3);
  EXPECT_EQ(mixer.allocateChannel(44100), -1);
}

struct FadeCase {
  int frames;
  float step;
};

class MixerFade : public MixerOnCapture, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(MixerFade, HeadBlockFadesAndLaterBlocksGoSilent) {
  const int frames = GetParam().frames;
  const int channel = mixer.allocateChannel(44100);
  WaveBufferPtr head = block(std::vector<int16_t>(size_t(frames) * 2, 10000));
  WaveBufferPtr later = block(std::vector<int16_t>(64, 10000));
  ASSERT_EQ(mixer.queueBlock(channel, head, frames * 2, 2, 0.0f), 1);
  ASSERT_EQ(mixer.queueBlock(channel, later, 64, 2, 0.0f), 1);
  mixer.fadeOutQueued(channel);
  float gain = 1.0f;
  for (int f = 0; f < frames; ++f) {
    EXPECT_EQ(head->data()[2 * f], int16_t(10000.0f * gain)) << f;
    EXPECT_EQ(head->data()[2 * f + 1], int16_t(10000.0f * gain)) << f;
    gain = std::max(gain - GetParam().step, 0.0f);
  }
  if (frames > 64) {
    EXPECT_EQ(head->data()[2 * 64], 0);
  }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(later->data()[i], 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, MixerFade, ::testing::Values(FadeCase{32, 1.0f / 32}, FadeCase{1024, 1.0f / 64}));

TEST_F(MixerOnCapture, BlockLargerThanAHandOverGoesOutInPieces) {
  const int channel = mixer.allocateChannel(44100);
  std::vector<int16_t> mono(8192);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t(i);
  ASSERT_EQ(mixer.queueBlock(channel, block(mono), 8192, 1, -1.0f), 1);
  std::vector<int16_t> out;
  for (int i = 0; i < 8 && mixer.submittedValues(channel) < 16384; ++i) {
    pass();
    out = played(channel);  // the device takes what was handed over, making room for the next piece
  }
  EXPECT_EQ(mixer.submittedValues(channel), 16384);
  EXPECT_TRUE(mixer.isChannelDrained(channel));
  // Every sample arrived once, in order (the device plays silence between the pieces here).
  std::vector<int16_t> heard;
  for (size_t f = 0; f < out.size() / 2; ++f) {
    if (out[2 * f] != 0) heard.push_back(out[2 * f]);
  }
  ASSERT_EQ(heard.size(), 8191u);
  for (int f = 1; f < 8192; ++f) ASSERT_EQ(heard[size_t(f - 1)], f);
}

TEST_F(MixerOnCapture, FlushDropsQueuedAudioButCountsItHandedOver) {
  const int channel = mixer.allocateChannel(44100);
  ASSERT_EQ(mixer.queueBlock(channel, block(std::vector<int16_t>(100, 5)), 100, 1, 0.0f), 1);
  ASSERT_EQ(mixer.queueBlock(channel, block(std::vector<int16_t>(100, 5)), 100, 2, 0.0f), 1);
  mixer.flushChannel(channel);
  EXPECT_EQ(mixer.submittedValues(channel), 300);
  EXPECT_TRUE(mixer.isChannelDrained(channel));
}

// The mixer with one real mix thread serving every channel; the test pulls the device and runs the
// stream fills itself.
class MixThreadOnCapture : public MixerOnCapture {
protected:
  void SetUp() override {
    MixerOnCapture::SetUp();
    thread = std::thread([this] { mixer.mixLoop(0, 1); });
  }
  void TearDown() override {
    // The output's switches outlive the test.
    setOutputSuspended(false);
    for (int c = 0; c < kOutputVoices; ++c) setVoicePaused(c, false);
    mixer.stopMixThreads();
    thread.join();
    MixerOnCapture::TearDown();
  }
  // Whether `done` came true within 5 s.
  template <typename Done>
  static bool within5s(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  // Queues a block of 1024 stereo frames: one hand-over, one slot of the stream's ring.
  void queue(int channel) {
    ASSERT_EQ(mixer.queueBlock(channel, block(std::vector<int16_t>(kBlockValues, 1000)), kBlockValues, 2, 0.0f), 1);
  }
  // Hands over blocks until the stream's ring is full and refuses the next.
  void fillStream(int channel) {
    for (int i = 1; i <= kStreamSlots; ++i) {
      queue(channel);
      ASSERT_TRUE(within5s([&] { return mixer.submittedValues(channel) == i * kBlockValues; })) << i;
    }
  }

  static constexpr int kBlockValues = 2048;
  static constexpr int kStreamSlots = 7;  // a stream's ring of 8 holds 7
  std::thread thread;
};

TEST_F(MixThreadOnCapture, AnIdleMixThreadMakesNoPassUntilWoken) {
  ASSERT_TRUE(within5s([&] { return mixer.mixPasses() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(mixer.mixPasses(), 1u);  // its first pass found nothing and it waits since
  const int channel = mixer.allocateChannel(44100);
  queue(channel);
  EXPECT_TRUE(within5s([&] { return mixer.submittedValues(channel) == kBlockValues; }));
}

// What makes a stream refuse hand-overs, and what makes it take them again: the mix thread waiting
// after the refusal is woken by the change alone.
struct RefusalCase {
  const char* name;
  void (*refuse)(MixThreadOnCapture& test, int channel);
  void (*release)(MixThreadOnCapture& test, int channel);
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class MixThreadRefusal : public MixThreadOnCapture, public ::testing::WithParamInterface<RefusalCase> {
public:
  void fill(int channel) { fillStream(channel); }
  // The device plays until a slot of the stream's ring has gone.
  void drain(int channel) {
    const int before = mixer.submittedValues(channel);
    ASSERT_TRUE(within5s([&] {
      capture.pull(441);
      soundOutputFillPending();
      return mixer.submittedValues(channel) > before;
    }));
  }
};

TEST_P(MixThreadRefusal, TheRefusedHandOverGoesOutOnceTheStreamTakesAgain) {
  const RefusalCase& c = GetParam();
  const int channel = mixer.allocateChannel(44100);
  c.refuse(*this, channel);
  const int handed = mixer.submittedValues(channel);
  const uint64_t passes = mixer.mixPasses();
  queue(channel);
  ASSERT_TRUE(within5s([&] { return mixer.mixPasses() > passes; }));  // the thread tried
  EXPECT_EQ(mixer.submittedValues(channel), handed);
  c.release(*this, channel);
  EXPECT_TRUE(within5s([&] { return mixer.submittedValues(channel) >= handed + kBlockValues; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixThreadRefusal,
    ::testing::Values(
        RefusalCase{"Suspended", [](MixThreadOnCapture&, int) { setOutputSuspended(true); },
                    [](MixThreadOnCapture&, int) { setOutputSuspended(false); }},
        RefusalCase{"Paused", [](MixThreadOnCapture&, int channel) { setVoicePaused(channel, true); },
                    [](MixThreadOnCapture&, int channel) { setVoicePaused(channel, false); }},
        RefusalCase{"FullRingDrainedByTheDevice",
                    [](MixThreadOnCapture& t, int channel) { static_cast<MixThreadRefusal&>(t).fill(channel); },
                    [](MixThreadOnCapture& t, int channel) { static_cast<MixThreadRefusal&>(t).drain(channel); }},
        RefusalCase{"FullRingOnAnEndpointNoLongerTheDefault",
                    [](MixThreadOnCapture& t, int channel) { static_cast<MixThreadRefusal&>(t).fill(channel); },
                    [](MixThreadOnCapture&, int) { audio::simulateDefaultDeviceChange(); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Stereo frames whose two values are the frame index and its negative.
std::vector<int16_t> indexFrames(int frames, int capacity) {
  std::vector<int16_t> v(static_cast<size_t>(capacity));
  for (int f = 0; f < frames; ++f) {
    v[size_t(2 * f)] = int16_t(f);
    v[size_t(2 * f + 1)] = int16_t(-f);
  }
  return v;
}

TEST(TimeStretch, FasterFadesTheHeadIntoTheTail) {
  std::vector<int16_t> v = indexFrames(1000, kStretchValues);
  ASSERT_EQ(timeStretchBlock(v.data(), 2000, 1, 2.0f), 1000);
  for (int k = 0; k < 500; ++k) {
    const int16_t expected = int16_t(int(float(k) * float(500 - k) / 500.0f) + int(float(500 + k) * float(k) / 500.0f));
    EXPECT_EQ(v[size_t(2 * k)], expected) << k;
  }
}

struct SlowCase {
  float x;
  int frames;
  std::vector<std::pair<int, int>> runs;  // the output as (first source frame, length) runs outside cross-fades
};

class TimeStretchSlower : public ::testing::TestWithParam<SlowCase> {};

TEST_P(TimeStretchSlower, RepeatsTheMiddleWithCrossFades) {
  std::vector<int16_t> v = indexFrames(1000, kStretchValues);
  ASSERT_EQ(timeStretchBlock(v.data(), 2000, 1, GetParam().x), 2 * GetParam().frames);
  int at = 0;
  for (const auto& [from, length] : GetParam().runs) {
    if (from < 0) {  // a cross-fade of `length` frames: stays between the two sources
      at += length;
      continue;
    }
    for (int i = 0; i < length; ++i, ++at) {
      EXPECT_EQ(v[size_t(2 * at)], from + i) << at;
      EXPECT_EQ(v[size_t(2 * at + 1)], -(from + i)) << at;
    }
  }
  EXPECT_EQ(at, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Factors, TimeStretchSlower,
                         ::testing::Values(SlowCase{0.5f, 2000, {{0, 1000}, {0, 1000}}},
                                           SlowCase{0.75f, 1333, {{0, 333}, {-1, 667}, {667, 333}}}));

TEST(TimeStretch, OtherFormatsAndSpeedOneAreLeftAlone) {
  std::vector<int16_t> v = indexFrames(100, 400);
  EXPECT_EQ(timeStretchBlock(v.data(), 200, 1, 1.0f), 200);
  EXPECT_EQ(timeStretchBlock(v.data(), 200, 3, 2.0f), 200);
  EXPECT_EQ(v[2 * 99], 99);
}

}  // namespace
