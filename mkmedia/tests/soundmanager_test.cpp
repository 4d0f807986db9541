/*
 * Runs the sound manager on a manual clock and checks both its bookkeeping and the samples its
 * channels put out. A typical test creates an object, sets its volume and pan, plays it, advances
 * time with tick in steps of 10 ms and then searches the capture returned by heard. The fixtures
 * are a constant level of 10000 and a ramp that encodes the frame number, so gain errors and
 * position errors can both be read straight from sample values. Volumes and pans are set with a
 * time of 0 before play, so that no fade blurs the exact comparisons.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/kwd/kwdcontainer.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/util/soundmemorypools.h"
#include "mkmedia/tests/soundtest_support.h"

namespace {

using namespace mk::sound;
using mk_test::ManualSound;

// Index of the first value equal to `value`, or -1.
int find(const std::vector<int16_t>& v, int16_t value, size_t from = 0) {
  // A start index at or past the end skips the loop and gives -1, so callers can search a short
  // capture without checking its length.
  for (size_t i = from; i < v.size(); ++i) {
    if (v[i] == value) return int(i);
  }
  return -1;
}

SoundPlayInfo playInfo(int flags = 0, float startOffset = 0.0f) {
  SoundPlayInfo info;
  info.flags = flags;
  info.startOffset = startOffset;
  return info;
}

TEST(SoundManagerLifecycle, RatesCountsAndInstances) {
  ManualSound sound;
  SoundManager* m = sound.manager;
  // A refused rate returns -20 and leaves the count at the 1 it had before the call.
  EXPECT_EQ(m->doInitialize(48001), -20);
  EXPECT_EQ(m->getBase()->initCount(), 1);
  // A second cycle only counts.
  EXPECT_EQ(m->doInitialize(44100), 0);
  // The two accepted calls return 0 and then 1, and together they raise initCount only from 1 to
  // 2. The two doTerminate calls below return the same pair and bring it back to 1.
  EXPECT_EQ(m->doInitialize(44100), 1);
  EXPECT_EQ(m->getBase()->initCount(), 2);
  EXPECT_EQ(m->doTerminate(), 0);
  EXPECT_EQ(m->doTerminate(), 1);
  EXPECT_EQ(m->getBase()->initCount(), 1);

  // A second createInstance adds its provider; the first release takes it away again.
  auto second = std::make_shared<mk_test::FixtureProvider>();
  SoundManager::createInstance(second, -1);
  EXPECT_EQ(SoundManager::getInstance(), m);
  SoundManager::releaseInstance();
  EXPECT_EQ(SoundManager::getInstance(), m);

  std::vector<std::shared_ptr<SoundObject>> objects;
  // The vector keeps the 256 objects alive. That is the limit, so one more create gives an empty
  // pointer.
  for (int i = 0; i < 256; ++i) objects.push_back(m->create("missing.wav", kSoundCategory0));
  EXPECT_TRUE(objects.back());
  EXPECT_FALSE(m->create("missing.wav", kSoundCategory0));
}

TEST(SoundManagerLifecycle, ManagerAndObjectsComeFromThePools) {
  clock::setManual(true);
  // Sets the manager up by hand because it needs a 4 MiB large pool. The clock goes manual first
  // and is switched back only after the instance is released.
  SoundManager::createInstance(std::make_shared<mk_test::FixtureProvider>(), 4 << 20);
  SoundMemoryPools& pools = soundMemoryPools();
  ASSERT_TRUE(pools.hasPool(SoundMemoryPools::Owner::Large));
  SoundManager* m = SoundManager::getInstance();
  EXPECT_EQ(pools.ownerOf(m), SoundMemoryPools::Owner::Small);
  // Measured after the manager exists, so the increase checked below comes from the object alone.
  const int before = pools.usedBytes(SoundMemoryPools::Owner::Small);
  auto object = m->create("dc_mono.wav", kSoundCategory0);
  ASSERT_TRUE(object);
  EXPECT_EQ(pools.ownerOf(object->getBase()), SoundMemoryPools::Owner::Small);
  EXPECT_GT(pools.usedBytes(SoundMemoryPools::Owner::Small), before);
  // The object goes back to its pool before the manager and pools are released.
  object.reset();
  SoundManager::releaseInstance();
  clock::setManual(false);
}

TEST(SoundManagerLifecycle, ParametersAreClamped) {
  ManualSound sound;
  SoundManager* m = sound.manager;
  m->setCategoryVolume(kSoundCategory1, 1.7f);
  EXPECT_EQ(m->getCategoryVolume(kSoundCategory1), 1.0f);
  m->setCategorySpeed(kSoundCategory1, 0.1f);
  EXPECT_EQ(SoundMixer::instance()->categorySpeed[1], 0.2f);
  m->setLayerVolume(64, 0.5f);
  // Layer volumes exist for layers 0 to 63; layer 64 reads as 0 even after the write of 0.5.
  EXPECT_EQ(m->getLayerVolume(64), 0.0f);
  m->setMasterVolume(-1.0f);
  EXPECT_EQ(m->getMasterVolume(), 0.0f);
  m->setAudibleByLayer(70, false);
  // The audibility mask wraps where the layer volume does not: layer 70 clears bit 70 - 64 = 6.
  EXPECT_EQ(SoundMixer::instance()->layerMask.load(), ~(uint64_t(1) << 6));
  // Categories outside 0-7 change nothing and read as 0.
  m->setCategoryVolume(SoundCategory(8), 0.5f);
  m->pauseOn(SoundCategory(-1));
  EXPECT_EQ(m->getCategoryVolume(SoundCategory(8)), 0.0f);
}

// The expected levels are 10000 * master * category * layerVolume * volume, times (1 - pan) / 2 on
// the left and (1 + pan) / 2 on the right. With master 0.25 and pan 0.5 the product is 2500,
// giving 625 and 1875.
struct LevelCase {
  float master, category, layerVolume, volume, pan;
  int16_t left, right;
};

class SoundLevels : public ::testing::TestWithParam<LevelCase> {};

// A mono DC of 10000 through every gain and the pan law, exact in the channel's PCM16 capture.
TEST_P(SoundLevels, CaptureHoldsTheProductOfTheGains) {
  const LevelCase& c = GetParam();
  ManualSound sound;
  sound.manager->setMasterVolume(c.master);
  sound.manager->setCategoryVolume(kSoundCategory2, c.category);
  sound.manager->setLayerVolume(3, c.layerVolume);
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory2);
  object->setLayer(3);
  object->setVolume(c.volume, 0.0f);
  object->setPan(c.pan, 0.0f);
  object->play(playInfo());
  sound.tick(30);
  const std::vector<int16_t> left = sound.heard(0, 0), right = sound.heard(0, 1);
  // Where the left level is 0 it can't be told from leading silence, so the search starts 882
  // samples in, 20 ms at 44100 Hz, by which point the right channel must already hold its level.
  const int first = find(left, c.left != 0 ? c.left : c.right == 0 ? 1 : 0, 882);
  ASSERT_GE(first, 0);
  ASSERT_GT(left.size(), size_t(first) + 4000);
  for (size_t i = size_t(first); i < size_t(first) + 4000; ++i) {
    ASSERT_EQ(left[i], c.left) << i;
    ASSERT_EQ(right[i], c.right) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SoundLevels,
                         ::testing::Values(LevelCase{1, 1, 1, 0.5f, 0, 2500, 2500},
                                           LevelCase{0.5f, 1, 1, 1, -1, 5000, 0},
                                           LevelCase{1, 0.5f, 0.5f, 1, 1, 0, 2500},
                                           LevelCase{0.25f, 1, 1, 1, 0.5f, 625, 1875},
                                           LevelCase{1, 1, 1, 1, 0, 5000, 5000}));

TEST(SoundTiming, StartOffsetStartsAtItsFrame) {
  ManualSound sound;
  auto object = sound.manager->create("pos_stereo.wav", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  // Panning fully left gives the left channel a gain of 1, so captured values equal the file's
  // samples.
  object->setPan(-1.0f, 0.0f);
  object->play(playInfo(0, 1.5f));
  sound.tick(20);
  const std::vector<int16_t> left = sound.heard(0);
  const int first = find(left, 66150 % 32768);
  ASSERT_GE(first, 0);
  // The ramp starts at 66150 % 32768 = 614 and must rise by one a sample, which shows that blocks
  // join without a gap or a repeat.
  for (int i = 1; i < 3000; ++i) ASSERT_EQ(left[size_t(first + i)], (66150 + i) % 32768) << i;
  // Nothing but silence came before it.
  for (int i = 0; i < first; ++i) ASSERT_EQ(left[size_t(i)], 0) << i;
}

TEST(SoundTiming, LoopEntryJumpsBackAtItsEnd) {
  ManualSound sound;
  const std::vector<uint8_t> wav = mk_test::readFixture("pos_stereo.wav");
  kwd::WriteOptions options;
  options.loop = true;
  options.loopEnd = 1000;
  options.loopStart = 200;
  // The KWD file is built in memory and handed to the provider under the name that create asks for
  // below.
  sound.provider->files["loop.kwd"] = kwd::write(wav.data(), int(wav.size()), options);
  auto object = sound.manager->create("loop.kwd", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  object->setPan(-1.0f, 0.0f);
  object->play(playInfo(kSoundPlayLoop));
  sound.tick(20);
  const std::vector<int16_t> left = sound.heard(0);
  const int at999 = find(left, 999);
  ASSERT_GE(at999, 0);
  for (int round = 0; round < 3; ++round) {
    // loopEnd is exclusive: sample 999 is followed by 200. A round is 1000 - 200 = 800 samples, so
    // 999 comes back 800 samples later.
    const int end = at999 + round * 800;
    ASSERT_LT(size_t(end + 2), left.size());
    EXPECT_EQ(left[size_t(end)], 999) << round;
    EXPECT_EQ(left[size_t(end + 1)], 200) << round;
    EXPECT_EQ(left[size_t(end + 2)], 201) << round;
  }
}

TEST(SoundTiming, StopWithDelayKeepsTheVolumeThenStops) {
  ManualSound sound;
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  // The fixture is 44100 samples, one second at 44100 Hz, so it has to loop to be still playing
  // when the two-second delay runs out.
  object->play(playInfo(kSoundPlayLoop));
  sound.tick(10);
  object->stopWithDelay(2.0f);
  sound.tick(195);  // 1.95 s: still playing at full volume
  EXPECT_EQ(object->getBase()->volume(), 1.0f);
  EXPECT_EQ(object->getBase()->state(), SoundObjectBase::kSubmit);
  sound.tick(10);  // 2.05 s: stopped, no more blocks
  EXPECT_EQ(object->getBase()->state(), SoundObjectBase::kDrainAfterStop);
  // Blocks already queued still play after the stop. The limit of 400 ticks keeps a sound that
  // never finishes from hanging the test.
  for (int i = 0; i < 400 && object->isPlaying(); ++i) sound.tick();
  EXPECT_FALSE(object->isPlaying());
  sound.tick(5);
  // What was queued played out at full volume (no fade), then silence.
  const std::vector<int16_t> left = sound.heard(0);
  ASSERT_GT(left.size(), 1000u);
  EXPECT_EQ(left.back(), 0);
  // 5000 is 10000 halved by the centre pan. A fade would leave values between 0 and 5000.
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](int16_t v) { return v == 0 || v == 5000; }));
}

TEST(SoundCategories, PauseSilencesOnlyItsCategoryAndResumesInPlace) {
  ManualSound sound;
  auto music = sound.manager->create("pos_stereo.wav", kSoundCategory3);
  auto effect = sound.manager->create("dc_mono.wav", kSoundCategory1);
  for (auto& o : {music, effect}) {
    o->setVolume(1.0f, 0.0f);
    o->setPan(-1.0f, 0.0f);
    o->play(playInfo(kSoundPlayLoop));
  }
  sound.tick(10);
  const int musicChannel = music->getBase()->channel(), effectChannel = effect->getBase()->channel();
  ASSERT_GE(musicChannel, 0);
  ASSERT_GE(effectChannel, 0);
  sound.manager->pauseOn(kSoundCategory3);
  // Gives the pause two ticks to take effect before the capture lengths are noted.
  sound.tick(2);
  const size_t musicBefore = sound.heard(musicChannel).size(), effectBefore = sound.heard(effectChannel).size();
  const int16_t lastHeard = sound.heard(musicChannel).back();
  sound.tick(20);
  EXPECT_EQ(sound.heard(musicChannel).size(), musicBefore);  // stopped: the device takes nothing
  // 20 ticks are 200 ms, about 8820 samples at 44100 Hz, so 8000 leaves some slack.
  EXPECT_GT(sound.heard(effectChannel).size(), effectBefore + 8000);
  sound.manager->pauseOff(kSoundCategory3);
  sound.tick(5);
  const std::vector<int16_t> after = sound.heard(musicChannel);
  ASSERT_GT(after.size(), musicBefore + 10);
  // The first sample captured after the pause is the successor of the last one before it, so
  // nothing was skipped or played twice. The modulo covers a pause that falls on the ramp's wrap.
  EXPECT_EQ(after[musicBefore], (lastHeard + 1) % 32768);
}

TEST(SoundCategories, DuckingReachesItsLevelAndSparesVoices) {
  ManualSound sound;
  sound.manager->setVoiceAutoDuckingMode(true, 0.3f);
  auto music = sound.manager->create("dc_mono.wav", kSoundCategory0);
  auto voice = sound.manager->create("dc_mono.wav", kSoundCategoryVoice);
  for (auto& o : {music, voice}) {
    o->setVolume(1.0f, 0.0f);
    o->play(playInfo(kSoundPlayLoop));
  }
  sound.tick(75);
  SoundStatus status[2];
  ASSERT_EQ(sound.manager->getStatus(status, 2), 2);
  // Entries come in creation order, music first. The status volume is taken before the pan, so the
  // voice reads 1 although its capture holds 5000.
  EXPECT_NEAR(status[0].volume, 0.3f, 1e-4);
  EXPECT_EQ(status[1].volume, 1.0f);
  // The captures follow: the music's newest samples at 0.3 of 10000, halved by the centre pan.
  sound.tick(150);
  const std::vector<int16_t> ducked = sound.heard(music->getBase()->channel());
  const std::vector<int16_t> full = sound.heard(voice->getBase()->channel());
  ASSERT_FALSE(ducked.empty());
  ASSERT_FALSE(full.empty());
  // 10000 * 0.3 * 0.5 = 1500, with one step allowed for rounding.
  EXPECT_NEAR(ducked.back(), 1500, 1);
  EXPECT_EQ(full.back(), 5000);
}

}  // namespace
