/*
 * Follows decoded sound from the decoder's fixed-point samples to what a mixer channel plays.
 * DefaultAudioInterface converts and interleaves the samples in insertData, keeps them in a ring
 * of waiting buffers, and hands them to its channel in update. The early tests drive it directly,
 * with or without a manually ticked mixer. The last one plays a whole movie and compares the
 * loudest output value under different volumes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mkmedia/src/movie/audiowrap/defaultaudiointerface.h"
#include "mkmedia/src/movie/movieclip.h"
#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/tests/movietest_support.h"
#include "mkmedia/tests/soundtest_support.h"

using mk::movie::DefaultAudioInterface;

namespace {

TEST(MovieAudio, FixedPointSamplesBecomeSixteenBits) {
  // Each expected value is the input divided by 512 with the fraction dropped, then clamped to 16
  // bits: 0xFFFE00 is exactly 32767 x 512, and one less gives 32766.
  const struct {
    int32_t in;
    int16_t out;
  } cases[] = {{0, 0},          {0x10000, 128},         {0xFFFDFF, 32766},   {0xFFFE00, 32767},
               {0x7FFFFFFF, 32767}, {-0x10000, -128}, {-0x1000000, -32768}, {INT32_MIN, -32768}};
  for (const auto& c : cases) EXPECT_EQ(DefaultAudioInterface::toSample16(c.in), c.out) << c.in;
}

// n samples per channel of constant values, channel c holding (c + 1) x value.
struct Pcm {
  std::vector<std::vector<int32_t>> channels;
  // These point into this object's own channel buffers, so a copied Pcm would still refer to the
  // original's samples.
  std::vector<int32_t*> pointers;
  Pcm(int channelCount, int n, int32_t value) {
    for (int c = 0; c < channelCount; ++c) channels.emplace_back(size_t(n), value * (c + 1));
    for (auto& ch : channels) pointers.push_back(ch.data());
  }
  int32_t** data() { return pointers.data(); }
};

TEST(MovieAudio, StereoIsInterleavedAndMonoKeptInOrder) {
  DefaultAudioInterface stereo(nullptr, 2, 48000);  // no mixer: the ring only
  Pcm pcm(2, 1000, 0x10000);
  // Marks the very last sample of the second channel: 0x40000 / 512 = 512 must land at index 999 x
  // 2 + 1 = 1999.
  pcm.channels[1][999] = 0x40000;
  stereo.insertData(pcm.data(), 1000, 0.0f);
  int count = 0;
  const int16_t* values = stereo.waitingValues(0, &count);
  ASSERT_EQ(count, 2000);
  EXPECT_EQ(values[0], 128);
  EXPECT_EQ(values[1], 256);
  EXPECT_EQ(values[1999], 512);
  EXPECT_EQ(stereo.waitingBuffers(), 1);

  DefaultAudioInterface mono(nullptr, 1, 22050);
  Pcm one(1, 10, 0x10000);
  mono.insertData(one.data(), 10, 0.0f);
  mono.waitingValues(0, &count);
  EXPECT_EQ(count, 10);
  // Without a mixer channel an update empties the ring.
  mono.update(0.1f);
  EXPECT_EQ(mono.waitingBuffers(), 0);
  EXPECT_FLOAT_EQ(mono.getTime(), 0.1f);
}

TEST(MovieAudio, BuffersWaitInOrderWhileTheMixerRefusesAndNewDataIsDroppedAt255) {
  mk_test::ManualSound sound;
  DefaultAudioInterface audio(nullptr, 2, 44100);
  ASSERT_GE(audio.channel(), 0);
  for (int i = 1; i <= 20; ++i) {
    // The shift by 9 cancels the division by 512, so the first channel of buffer i reads back as i
    // and identifies the buffer.
    Pcm pcm(2, 100, i << 9);
    audio.insertData(pcm.data(), 100, 0.0f);
  }
  audio.update(0.0f);  // the channel takes what its ring holds; the rest waits
  const int waiting = audio.waitingBuffers();
  ASSERT_GT(waiting, 0);
  ASSERT_LT(waiting, 20);
  int count = 0;
  const int16_t* next = audio.waitingValues(0, &count);
  // Buffers leave from the front, so if 15 of the 20 still wait, the first of them is number 20 -
  // 15 + 1 = 6.
  const int firstWaiting = 20 - waiting + 1;
  EXPECT_EQ(next[0], firstWaiting);  // master and category volumes are 1
  // The limit makes a channel that stops taking data fail the test instead of hanging it.
  for (int i = 0; i < 100 && audio.waitingBuffers() > 0; ++i) {
    sound.tick();
    audio.update(0.0f);
  }
  EXPECT_EQ(audio.waitingBuffers(), 0);
  // Counts single values, not stereo pairs: 100 samples x 2 channels = 200 per buffer.
  EXPECT_EQ(audio.handedOver(), 20 * 200);

  // The ring holds 255 waiting buffers at most.
  audio.closeOutput();
  EXPECT_EQ(audio.channel(), -1);
  EXPECT_TRUE(audio.openOutput());
  // No update runs in this loop, so nothing drains and 45 of the 300 buffers find no place.
  for (int i = 0; i < 300; ++i) {
    Pcm pcm(2, 4, i);
    audio.insertData(pcm.data(), 4, 0.0f);
  }
  EXPECT_EQ(audio.waitingBuffers(), 255);
}

TEST(MovieAudio, SeekDropsWhatWaitsAndSetsTheCountersToWholeSeconds) {
  mk_test::ManualSound sound;
  DefaultAudioInterface audio(nullptr, 2, 48000);
  Pcm pcm(2, 100, 0x10000);
  audio.insertData(pcm.data(), 100, 0.0f);
  audio.seek(2.7f);
  EXPECT_EQ(audio.waitingBuffers(), 0);
  // 2.7 s is cut to 2, and 2 x 48000 = 96000, while getTime keeps the fraction.
  EXPECT_EQ(audio.submittedSeen(), 96000);
  EXPECT_EQ(audio.handedOver(), 96000);
  EXPECT_FLOAT_EQ(audio.getTime(), 2.7f);
}

// Plays the movie with the tone for four seconds; the loudest value its channel gave the output.
int embeddedPeak(float master, float category3) {
  // Declared first so that the sound manager exists before the movie manager is created and
  // outlives its release below.
  mk_test::ManualSound sound;
  sound.manager->setMasterVolume(master);
  sound.manager->setCategoryVolume(mk::sound::kSoundCategory3, category3);
  mk::movie::MovieManager::createInstance();
  auto* movies = static_cast<mk::movie::MovieManagerImpl*>(mk::movie::MovieManager::getInstance());
  auto* clip = static_cast<mk::movie::MovieClip*>(
      movies->load(mk_test::fixturePath("movie_160_tone.ogv").c_str(), 3073, 30));
  clip->play();
  for (int i = 0; i < 120; ++i) {
    movies->videoManager()->runWorkerStep();
    movies->videoManager()->runWorkerStep();
    movies->update(1.0f / 30.0f);
    sound.tick(3);
  }
  // Stays -1 when no sound was heard, which the caller's lower bound on the peak then rejects.
  int peak = -1;
  auto* audio = clip->decoderClip() ? static_cast<DefaultAudioInterface*>(clip->decoderClip()->getAudioInterface())
                                    : nullptr;
  EXPECT_NE(audio, nullptr);
  EXPECT_GT(clip->displayedFrame(), 30);
  if (audio) {
    const std::vector<int16_t> heard = sound.heard(audio->channel());
    EXPECT_GT(heard.size(), 20000u);
    for (int16_t v : heard) peak = std::max(peak, std::abs(int(v)));
  }
  mk::movie::MovieManager::releaseInstance();
  return peak;
}

TEST(MovieAudio, EmbeddedSoundReachesTheOutputScaledByMasterAndMovieCategory) {
  const int full = embeddedPeak(1.0f, 1.0f);
  ASSERT_GT(full, 1000);
  const int scaled = embeddedPeak(0.5f, 0.5f);
  // The two volumes multiply: 0.5 x 0.5 = 0.25. With a full peak above 1000, rounding by one step
  // shifts the ratio by less than 0.001, well inside the tolerance.
  EXPECT_NEAR(double(scaled) / full, 0.25, 0.01);
  const int masterOnly = embeddedPeak(0.5f, 1.0f);
  EXPECT_NEAR(double(masterOnly) / full, 0.5, 0.01);
}

}  // namespace
