/*
 * Runs sound objects through the manager in manual time: a test creates an object from a fixture
 * file, makes host calls on it, advances with sound.tick and then reads its state, its volume or
 * the output the capture recorded. Loading, mixing and fades move forward in ticks, so the number
 * of ticks between a call and its check is part of what is tested. Loops that wait for a state are
 * bounded, so an object that never gets there fails an expectation instead of hanging the run. The
 * scripted cases near the end put one object through a row of calls and compare its state after
 * each.
 */
#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/kwd/kwdcontainer.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/tests/soundtest_support.h"

namespace {

using namespace mk::sound;
using mk_test::ManualSound;
using State = SoundObjectBase::State;

SoundPlayInfo soundobjectPlayInfo(int flags = 0) {
  SoundPlayInfo info;
  info.flags = flags;
  return info;
}

// The volume as getStatus reports it, in which the tests below look for the layer gain, the
// same-id fades and the distance as well as the volume set on the object.
float statusVolume(const std::shared_ptr<SoundObject>& o) {
  SoundStatus s;
  o->getStatus(&s);
  return s.volume;
}

// What a stop leads to depends on the play before it: an object that was never played stays ready
// for a play, while one played with kSoundPlayFinishAfterStop ends for good.
TEST(SoundObjects, StopWhileWaitingGoesBackToWaitingOrEnds) {
  ManualSound sound;
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  sound.tick(2);  // the load request, then its file read
  EXPECT_EQ(object->getBase()->state(), State::kWaitCommand);
  object->stop(0.0f);
  sound.tick();
  EXPECT_EQ(object->getBase()->state(), State::kWaitCommand);
  EXPECT_FALSE(object->isPlaying());
  EXPECT_TRUE(object->isActive());

  object->play(soundobjectPlayInfo(kSoundPlayFinishAfterStop));
  sound.tick();
  EXPECT_TRUE(object->isPlaying());
  object->stop(0.0f);
  for (int i = 0; i < 400 && object->isActive(); ++i) sound.tick();
  EXPECT_FALSE(object->isActive());
  EXPECT_EQ(object->getBase()->state(), State::kFinished);
  // The manager has dropped the finished object from its list; the test's own pointer keeps it
  // alive, which is why its state could still be read above.
  EXPECT_EQ(sound.manager->getBase()->objectCount(), 0);
}

TEST(SoundObjects, UnknownDataEndsTheObject) {
  ManualSound sound;
  // The file is found and read, but its 5000 equal bytes are no sound data, so the same two ticks
  // that make a good file ready end this object, with -1 as its decoder kind.
  sound.provider->files["noise.kwd"] = std::vector<uint8_t>(5000, 0x41);
  auto object = sound.manager->create("noise.kwd", kSoundCategory0);
  sound.tick(2);
  EXPECT_FALSE(object->isActive());
  SoundStatus status;
  object->getStatus(&status);
  EXPECT_EQ(status.decoderKind, -1);
}

// The immediate stop leaves a flag on the object. The second play has to clear it, or the new
// audio would be dropped as well.
TEST(SoundObjects, ReplayAfterStopImmediatelyPlaysAgain) {
  ManualSound sound;
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  object->play(soundobjectPlayInfo(kSoundPlayLoop));
  sound.tick(5);
  object->stopImmediately();
  for (int i = 0; i < 100 && object->isPlaying(); ++i) sound.tick();
  ASSERT_FALSE(object->isPlaying());
  EXPECT_EQ(object->getBase()->state(), State::kWaitCommand);

  object->play(soundobjectPlayInfo(kSoundPlayLoop));
  sound.tick(30);
  EXPECT_FALSE(object->getBase()->stopImmediatelySet());
  const int channel = object->getBase()->channel();
  // The channel indexes the captured streams below, so an object without one (-1) has to end the
  // test here.
  ASSERT_GE(channel, 0);
  const std::vector<int16_t> left = sound.heard(channel);
  ASSERT_GT(left.size(), 2000u);
  EXPECT_EQ(left.back(), 5000);  // not flushed away on every pass
}

// Both fades, by setVolume and by stop, may never rise on the way and must have reached their
// target within the ticks given: 110 for a fade of 1 s, 60 for one of 0.5 s.
TEST(SoundObjects, VolumeFadesAreMonotonicAndEndOnTime) {
  ManualSound sound;
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  object->play(soundobjectPlayInfo(kSoundPlayLoop));
  sound.tick(5);
  object->setVolume(0.2f, 1.0f);
  float last = object->getBase()->volume();
  for (int i = 0; i < 110; ++i) {
    sound.tick();
    const float v = object->getBase()->volume();
    // The small tolerance lets rounding in the fade pass without hiding a real rise.
    EXPECT_LE(v, last + 1e-6f) << i;
    last = v;
  }
  EXPECT_FLOAT_EQ(last, 0.2f);

  object->stop(0.5f);
  for (int i = 0; i < 60; ++i) {
    sound.tick();
    const float v = object->getBase()->volume();
    EXPECT_LE(v, last + 1e-6f) << i;
    last = v;
  }
  EXPECT_EQ(last, 0.0f);
  // This compares by the order of the State enumerators: kStop and whatever is declared after it
  // pass, so reordering the enum changes what is checked.
  EXPECT_GE(object->getBase()->state(), State::kStop);
}

TEST(SoundObjects, InaudibleLayerRampsDownPerBlock) {
  ManualSound sound;
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  object->setLayer(5);
  object->play(soundobjectPlayInfo(kSoundPlayLoop));
  sound.tick(3);
  EXPECT_EQ(statusVolume(object), 1.0f);
  sound.manager->setAudibleByLayer(5, false);
  // Each processed block moves the layer gain by 0.06: every level is 1 - 0.06 k, then 0.
  std::vector<float> levels;
  for (int i = 0; i < 200 && statusVolume(object) > 0.0f; ++i) {
    sound.tick();
    levels.push_back(statusVolume(object));
  }
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.back(), 0.0f);
  // Solves each level for its step count, which must be whole: 0.82 gives 0.18 / 0.06 = 3. The
  // final 0 is left out because the ramp is cut off there: step 16 leaves 0.04, and 1 / 0.06 is no
  // whole number.
  for (float v : levels) {
    if (v == 0.0f) continue;
    const float k = (1.0f - v) / 0.06f;
    EXPECT_NEAR(k, std::round(k), 1e-3) << v;
  }
  // Read from the back the levels must ascend, so in time order they never rise.
  EXPECT_TRUE(std::is_sorted(levels.rbegin(), levels.rend()));
}

// The two objects share an id because they were created from the same file name. Each carries the
// flag that makes it yield to the other, so in the end both are silent although both keep looping.
TEST(SoundObjects, SameIdFlagsSilenceOrFadeTheOtherObject) {
  ManualSound sound;
  auto older = sound.manager->create("dc_mono.wav", kSoundCategory0);
  older->setVolume(1.0f, 0.0f);
  older->play(soundobjectPlayInfo(kSoundPlayLoop | kSoundPlayFadeWhileNewer));
  sound.tick(3);
  auto newer = sound.manager->create("dc_mono.wav", kSoundCategory0);
  newer->setVolume(1.0f, 0.0f);
  newer->play(soundobjectPlayInfo(kSoundPlayLoop | kSoundPlaySilentWhileOlder));
  float last = statusVolume(older);
  for (int i = 0; i < 60; ++i) {
    sound.tick();
    EXPECT_LE(statusVolume(older), last + 1e-6f);
    last = statusVolume(older);
  }
  EXPECT_EQ(last, 0.0f);       // faded out 0.1 a block once the newer one got its channel
  EXPECT_EQ(statusVolume(newer), 0.0f);  // silent while the older one holds its channel
}

// With fewer streams than playing objects, a reset must still return, and the objects left without
// a channel must stay active and keep asking for one.
TEST(SoundObjects, ResetFindingTooFewStreamsLeavesObjectsAskingNotStuck) {
  ManualSound sound;
  std::vector<std::shared_ptr<SoundObject>> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(sound.manager->create("dc_mono.wav", kSoundCategory0));
    objects.back()->play(soundobjectPlayInfo(kSoundPlayLoop));
  }
  sound.tick(3);
  for (const auto& o : objects) ASSERT_TRUE(o->isPlaying());
  // Four objects loop but only two streams can be opened from here on, so the reset can give a
  // channel back to just two of them.
  sound.capture.setStreamLimit(2);
  sound.manager->reset();  // returns although two objects find no channel
  int playing = 0;
  for (const auto& o : objects) playing += o->isPlaying() ? 1 : 0;
  EXPECT_EQ(playing, 2);
  sound.tick(5);
  for (const auto& o : objects) EXPECT_TRUE(o->isActive());  // nobody ended on channel -1
  // A limit of -1 lets all streams open again; the next reset then has a channel for the two that
  // were left waiting.
  sound.capture.setStreamLimit(-1);
  sound.manager->reset();
  sound.tick(3);
  for (const auto& o : objects) EXPECT_TRUE(o->isPlaying());
}

TEST(SoundObjects, OneShotLimitFadesTheEarliest) {
  ManualSound sound;
  std::vector<std::shared_ptr<SoundObject>> shots;
  for (int i = 0; i < 8; ++i) {
    shots.push_back(sound.manager->create("pos_mono.wav", kSoundCategory0));
    shots.back()->play(soundobjectPlayInfo());
    // A tick after each play starts the shots one after another, which makes shots[0] the earliest
    // without a tie.
    sound.tick();
  }
  sound.tick();
  // Only the earliest shot may be marked as stolen; a second mark would mean the limit takes more
  // than it needs.
  EXPECT_TRUE(shots[0]->getBase()->beingStolen());
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_FALSE(shots[i]->getBase()->beingStolen()) << i;
}

TEST(SoundObjects, ListenerGivesPanAndDistanceVolume) {
  ManualSound sound;
  // Positioning is switched on twice, here for the manager and below for the object.
  sound.manager->enable3d(true);
  sound.manager->setEarRange(50.0f, 1.0f);
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  object->enable3d(true);
  object->setPosition(SoundVector{5.0f, 0.0f, 0.0f});
  object->play(soundobjectPlayInfo(kSoundPlayLoop));
  sound.tick(3);
  SoundStatus status;
  object->getStatus(&status);
  EXPECT_FLOAT_EQ(status.pan, 1.0f);
  // The range runs from 1 (full volume) to 50. At distance 5 the sound has covered 5 - 1 = 4 of
  // those 49 units, so the volume is 1 - 4/49, about 0.918. Lying straight along x gives the full
  // pan of 1.
  EXPECT_NEAR(status.volume, 1.0f - 4.0f / 49.0f, 1e-6);
  sound.manager->enable3d(false);
}

TEST(SoundObjects, LayerValuesOutOfRangeAreReported) {
  ManualSound sound;
  std::vector<std::string> lines;
  mk::sound::debug::setEnabled(true);
  // The sink is a plain function pointer, so its lambda can capture nothing and gets the vector
  // through the user pointer.
  mk::sound::debug::setSink([](void* l, const char* t) { static_cast<std::vector<std::string>*>(l)->push_back(t); }, &lines);
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  object->setLayer(0);
  object->setLayer(64);
  // Unhooked before the vector goes out of scope, since the sink holds its address.
  mk::sound::debug::setSink(nullptr, nullptr);
  mk::sound::debug::setEnabled(false);
  // The value 64 was reported and not stored: the layer still reads 0.
  EXPECT_EQ(object->getLayer(), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "*** error sound layer value 0 is reserved by soundsystem.\n");
  EXPECT_EQ(lines[1], "*** error sound layer value 64 over max (must be < 64)\n");
}

}  // namespace

namespace {

// Scripted host calls: after each call the object runs for the given ticks and must stand in the
// given state.
struct ScriptStep {
  // May be empty; the step then only lets time pass.
  std::function<void(SoundObject&)> call;
  int ticks;
  // Checked once, after the step's last tick; states passed through in between are not seen.
  int state;
};

struct ScriptCase {
  const char* what;
  std::vector<ScriptStep> steps;
};

class SoundObjectScripts : public ::testing::TestWithParam<ScriptCase> {};

// All steps of a row act on the same object, so each one starts from the state the step before it
// left. The rows open with two ticks and no call, which is what loading the file takes.
TEST_P(SoundObjectScripts, StatesFollowTheHostCalls) {
  ManualSound sound;
  auto object = sound.manager->create("dc_mono.wav", kSoundCategory0);
  int index = 0;
  for (const ScriptStep& step : GetParam().steps) {
    if (step.call) step.call(*object);
    sound.tick(step.ticks);
    EXPECT_EQ(object->getBase()->state(), step.state) << GetParam().what << " step " << index;
    ++index;
  }
}

void playWith(SoundObject& o, int flags, float hold = 0.0f) {
  SoundPlayInfo info;
  info.flags = flags;
  info.holdAfterEnd = hold;
  o.play(info);
}

// The tick counts are chosen against the lengths involved. In the hold row 150 ticks outlast the 1
// s sound but not the 5 s hold, so only the stop ends the wait. In the suspend row the gain needs
// 17 blocks to fall from 1 to 0 at 0.06 each, about 153 ticks at 9 a block, which fits into the
// 200 given.
INSTANTIATE_TEST_SUITE_P(
    Rows, SoundObjectScripts,
    ::testing::Values(
        // dc_mono.wav lasts 1 s: a one-shot ends and waits for the next play.
        ScriptCase{"one-shot", {{nullptr, 2, State::kWaitCommand},
                                {[](SoundObject& o) { playWith(o, 0); }, 1, State::kSubmit},
                                {nullptr, 250, State::kWaitCommand}}},
        ScriptCase{"hold after end", {{nullptr, 2, State::kWaitCommand},
                                      {[](SoundObject& o) { playWith(o, 0, 5.0f); }, 150, State::kHoldAfterEnd},
                                      {[](SoundObject& o) { o.stop(0.0f); }, 250, State::kWaitCommand}}},
        ScriptCase{"linger", {{nullptr, 2, State::kWaitCommand},
                              {[](SoundObject& o) { playWith(o, kSoundPlayFinishAfterStop | kSoundPlayLinger); }, 1,
                               State::kSubmit},
                              {[](SoundObject& o) { o.stop(0.0f); }, 150, State::kLinger},
                              {nullptr, 120, State::kFinished}}},
        ScriptCase{"suspend", {{nullptr, 2, State::kWaitCommand},
                               {[](SoundObject& o) { playWith(o, kSoundPlayLoop); }, 5, State::kSubmit},
                               // the gain falls 0.06 a processed block; a block frees up every ~9 ticks
                               {[](SoundObject& o) { o.suspend(); }, 200, State::kSuspended},
                               {[](SoundObject& o) { o.resume(); }, 5, State::kSubmit}}}));

TEST(SoundObjects, DroppedLoopingObjectStopsItself) {
  ManualSound sound;
  const std::vector<uint8_t> wav = mk_test::readFixture("dc_mono.wav");
  kwd::WriteOptions options;
  options.loop = true;
  options.loopEnd = 30000;
  sound.provider->files["loop.kwd"] = kwd::write(wav.data(), int(wav.size()), options);
  auto object = sound.manager->create("loop.kwd", kSoundCategory0);
  SoundPlayInfo info;
  // The loop comes from the file's own options, not from a play flag. Finishing after a stop is
  // needed too, or the object would go back to waiting and stay in the manager's list.
  info.flags = kSoundPlayFinishAfterStop;
  object->play(info);
  sound.tick(5);
  ASSERT_TRUE(object->isPlaying());
  object.reset();  // the host lets go: only the manager's list holds it
  // With the pointer gone the object can't be asked for its state, so the manager's count shows
  // that it ended.
  for (int i = 0; i < 300 && sound.manager->getBase()->objectCount() > 0; ++i) sound.tick();
  EXPECT_EQ(sound.manager->getBase()->objectCount(), 0);
}

// Keeps the ids and not the objects, so a walk doesn't prolong the life of what it visited.
struct CategoryWalker : ISoundObjectWalker {
  std::vector<SoundResourceId> seen;
  void visit(std::shared_ptr<SoundObject> object) override { seen.push_back(object->getId()); }
};

TEST(SoundObjects, WalkVisitsOneCategoryAndPauseZeroFreezesAll) {
  ManualSound sound;
  auto a = sound.manager->create("dc_mono.wav", kSoundCategory1);
  auto b = sound.manager->create("pos_mono.wav", kSoundCategory2);
  CategoryWalker walker;
  sound.manager->walkObjects(kSoundCategory2, &walker);
  // A walk without a walker only has to return.
  sound.manager->walkObjects(kSoundCategory2, nullptr);
  ASSERT_EQ(walker.seen.size(), 1u);
  EXPECT_EQ(walker.seen[0], "pos_mono.wav");

  // Category 0 stands for all of them here: the object checked below is in category 1 and is
  // frozen too. Five ticks leave it loading, while two are enough once the pause is off.
  sound.manager->pauseOn(kSoundCategory0);
  sound.tick(5);
  EXPECT_EQ(a->getBase()->state(), State::kLoadFromProvider);  // nothing is updated while 0 is paused
  sound.manager->pauseOff(kSoundCategory0);
  sound.tick(2);
  EXPECT_EQ(a->getBase()->state(), State::kWaitCommand);
}

}  // namespace
