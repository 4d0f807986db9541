#include "brisk/src/flcore/fl_sound_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/src/fw/app/SoundHandle.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::flcore {
namespace {

using fl::flash::events::FLEvent_impl;
using fl::flash::events::FLFunction;
using Playback = fl_sound_manager_impl::Playback;
namespace event_type = fl::flash::events::event_type;

TEST(FlSoundNames, CategoryNames) {
  const struct {
    int category;
    const char* name;
  } rows[] = {{0, "NA"},    {1, "SE"},    {2, "ENV"},          {3, "MOVIE"},
              {4, "BGM"},   {5, "VOICE"}, {7, "category(7)"}, {-1, "category(-1)"}};
  for (const auto& row : rows) EXPECT_EQ(fw::soundCategoryName(row.category), row.name) << row.category;
}

// A sound manager over real sound objects of the sound library, in manual mode over a capture.
class FlSoundTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    manager = fl_make_unique<fl_sound_manager_impl>();
  }
  void TearDown() override {
    manager.reset();
    fw::util::SystemConfig::main().releaseTree();
    fw::util::SystemConfig::main().setAppConfigSection({});
    FlRuntimeTest::TearDown();
  }

  // A playing sound of the fixture `file`, handed in; `listen` logs "<name> " for every
  // "soundComplete" it receives and keeps the event objects.
  fl_shared_ptr<Playback> play(const std::string& name, const char* file, int flags, bool listen = true) {
    auto playback = fl_make_shared<Playback>();
    playback->handle = fl_shared_ptr<fw::SoundHandle>(new fw::SoundHandle);
    playback->handle->path = file;
    playback->handle->category = 1;
    playback->handle->sound = sound.manager->create(file, mk::sound::kSoundCategory1);
    mk::sound::SoundPlayInfo info;
    info.flags = flags;
    playback->handle->sound->play(info);
    if (listen) this->listen(*playback, name);
    manager->handIn(playback);
    return playback;
  }
  void listen(Playback& playback, const std::string& name) {
    auto fn = fl_make_shared<FLFunction>([this, name](const fl_shared_ptr<FLEvent_impl>& event) {
      log += name + " ";
      events.push_back(event.get());
    });
    bool weak = false;
    playback.addListener(event_type::soundComplete, fn, false, 0, weak);
  }
  // Ticks (10 ms each) with an update after each, until `done` or `limit` ticks.
  template <class Done>
  int tickUntil(Done done, int limit) {
    int ticks = 0;
    while (ticks < limit && !done()) {
      sound.tick();
      manager->update();
      ++ticks;
    }
    return ticks;
  }
  static float volumeOf(const Playback& playback) {
    mk::sound::SoundStatus status;
    playback.handle->sound->getStatus(&status);
    return status.volume;
  }

  mk_test::ManualSound sound;
  fl_unique_ptr<fl_sound_manager_impl> manager;
  std::string log;
  std::vector<const FLEvent_impl*> events;
};

TEST_F(FlSoundTest, EndedSoundsGetOneReusedEventInListOrder) {
  auto first = play("first", "dc_mono.wav", mk::sound::kSoundPlayFinishAfterStop);
  auto second = play("second", "dc_mono.wav", mk::sound::kSoundPlayFinishAfterStop);
  auto quiet = play("quiet", "dc_mono.wav", mk::sound::kSoundPlayFinishAfterStop, false);
  auto longer = play("longer", "pos_mono.wav", mk::sound::kSoundPlayFinishAfterStop);
  auto empty = fl_make_shared<Playback>();  // no handle: ended from the start
  listen(*empty, "empty");
  manager->handIn(empty);

  manager->update();
  EXPECT_EQ(log, "empty ");
  // The one-second sounds end together; the three-second one plays on.
  const int ticks = tickUntil([&] { return log != "empty "; }, 300);
  EXPECT_GE(ticks, 90);
  EXPECT_EQ(log, "empty first second ");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], events[1]);
  EXPECT_EQ(events[1], events[2]);
  EXPECT_EQ(events[0]->type, event_type::soundComplete);
  EXPECT_EQ(quiet.use_count(), 1);  // dropped silently
  EXPECT_GT(longer.use_count(), 1);
  EXPECT_TRUE(longer->handle->sound->isActive());

  tickUntil([&] { return manager->empty(); }, 400);
  EXPECT_EQ(log, "empty first second longer ");
  EXPECT_EQ(longer.use_count(), 1);
}

TEST_F(FlSoundTest, StopOfAnEndedOrMissingSoundIsRefused) {
  fw::SoundHandle none;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(none.stopFlSound(0.1f));
  auto ended = play("ended", "dc_mono.wav", mk::sound::kSoundPlayFinishAfterStop);
  tickUntil([&] { return !ended->handle->sound->isActive(); }, 300);
  EXPECT_FALSE(ended->handle->stopFlSound(0.1f));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

struct DisposeRow {
  const char* name;
  const char* config;  // brisk.config, or null for none
  const char* stdoutText;
};

class FlSoundDisposeTest : public FlSoundTest, public ::testing::WithParamInterface<DisposeRow> {};

TEST_P(FlSoundDisposeTest, DisposeFadesEverySoundAndTheDrainEnds) {
  const DisposeRow& row = GetParam();
  fw::testing::PackFolder folder;
  if (row.config) folder.write("data/brisk.config", row.config);
  fw::testing::ScopedMainFrame frame(folder.path());
  fw::util::SystemConfig::main().loadTree();
  fw::util::SystemConfig::main().setAppConfigSection("qel");

  auto looping = play("looping", "dc_mono.wav", mk::sound::kSoundPlayLoop | mk::sound::kSoundPlayFinishAfterStop);
  tickUntil([&] { return looping->handle->sound->isPlaying(); }, 20);
  ASSERT_TRUE(looping->handle->sound->isPlaying());
  ASSERT_GT(volumeOf(*looping), 0.0f);

  testing::internal::CaptureStdout();
  manager->dispose();
  // Handed in after dispose: the next drain fades it too.
  auto late = play("late", "pos_mono.wav", mk::sound::kSoundPlayLoop | mk::sound::kSoundPlayFinishAfterStop);
  int drains = 0;
  int loopingSilentAt = -1;
  while (drains < 400 && !manager->empty()) {
    sound.tick();
    manager->drain();
    ++drains;
    if (loopingSilentAt < 0 && volumeOf(*looping) == 0.0f) loopingSilentAt = drains;
  }
  EXPECT_TRUE(manager->empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), row.stdoutText);
  EXPECT_EQ(log, "");  // no events while draining
  // The volume the library applies is 0 within the fade's 0.1 s of its clock (and one 10 ms step).
  EXPECT_GE(loopingSilentAt, 1);
  EXPECT_LE(loopingSilentAt, 11);
  EXPECT_FALSE(looping->handle->sound->isActive());
  EXPECT_FALSE(late->handle->sound->isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlSoundDisposeTest,
    ::testing::Values(
        DisposeRow{"NoConfiguration", nullptr,
                   "Stop sound [SE] path=\"dc_mono.wav\"\nStop sound [SE] path=\"pos_mono.wav\"\n"},
        DisposeRow{"SwitchOn", "qel {\nsound_play_log: true\n}\n",
                   "Stop sound [SE] path=\"dc_mono.wav\"\nStop sound [SE] path=\"pos_mono.wav\"\n"},
        DisposeRow{"SwitchOffInTheAppSection", "brisk {\nsound_play_log: true\n}\nqel {\nsound_play_log: false\n}\n",
                   ""}),
    [](const ::testing::TestParamInfo<DisposeRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisk::flcore
