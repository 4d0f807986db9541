/*
 * Plays sounds through a scene object and checks which sounds live on, when a request is dropped
 * and what is logged. The fixture loads the configuration before each test body runs, and the
 * tests then use a SceneCamera as the playing object. Time in the sound library moves by explicit
 * ticks, so the checks on stopping count ticks instead of waiting on a clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/tests/soundtest_support.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/mainframe_standins.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/fw/world/scene/scenecamera.h"
#include "brisk/fw/world/world.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/recording_game_engine.h"

namespace brisk::fw::world::scene {
namespace {

// Scene objects over the real sound library in manual mode, with "brisk.config" from the test's data
// folder (the application section is "qel").
class SceneSoundTest : public ::testing::Test {
protected:
  // The members are already built when this body runs, so the folder exists to take the file. The
  // file must be written before loadTree() for its entries to be seen; with a null config none is
  // written.
  explicit SceneSoundTest(const char* config = nullptr) {
    if (config) folder.write("data/brisk.config", config);
    util::SystemConfig::main().loadTree();
    util::SystemConfig::main().setAppConfigSection("qel");
  }
  // The configuration is shared by the whole process, so the tree and section are cleared for the
  // next test. This body runs before the members are destroyed, while the folder still exists.
  ~SceneSoundTest() override {
    util::SystemConfig::main().releaseTree();
    util::SystemConfig::main().setAppConfigSection({});
  }

  std::vector<std::string> playLines() const {
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      if (line.text.find("Play sound") != std::string::npos) out.push_back(line.text);
    return out;
  }
  int liveSounds() {
    mk::sound::SoundStatus statuses[4];
    return sound.manager->getStatus(statuses, 4);
  }
  static float volumeOf(const mk::sound::SoundObject& object) {
    mk::sound::SoundStatus status;
    object.getStatus(&status);
    return status.volume;
  }

  // Declaration order matters: frame takes the folder's path and world takes the engine's address,
  // so each must follow what it uses.
  testing::PackFolder folder;
  testing::ScopedMainFrame frame{folder.path()};
  testing::CapturedLog log;
  mk_test::ManualSound sound;
  testing::RecordingGameEngine engine;
  World world{&engine, [](int& w, int& h) { w = h = 0; }};
};

// A second sound leaves the first one playing; stopping ends only the second, long before its own
// 3-second end (what it had queued plays out).
TEST_F(SceneSoundTest, SecondSoundLeavesTheFirstPlaying) {
  SceneCamera object(&world);
  object.playSound("tone_10s.ogg", mk::sound::kSoundCategory1, 0);
  // Holding the pointer keeps the first sound reachable once object.sound() returns the second.
  const std::shared_ptr<mk::sound::SoundObject> first = object.sound();
  ASSERT_NE(first, nullptr);
  sound.tick(5);
  object.playSound("pos_stereo.wav", mk::sound::kSoundCategory1, 3);
  const std::shared_ptr<mk::sound::SoundObject> second = object.sound();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->getLayer(), 3);
  EXPECT_EQ(first->getLayer(), 0);
  sound.tick(5);
  ASSERT_TRUE(second->isPlaying());

  object.stopSound();
  EXPECT_EQ(object.sound(), nullptr);
  // The cap keeps a sound that never goes inactive from hanging the test: the loop then leaves
  // ticks at 300, which fails the check below.
  int ticks = 0;
  while (second->isActive() && ++ticks < 300) sound.tick();
  EXPECT_LT(ticks, 200);
  ASSERT_TRUE(first->isPlaying());
  const std::vector<int16_t> heard = sound.heard(first->getBase()->channel());
  // Guards the unsigned subtraction below, which would wrap with fewer than 441 samples. Only the
  // tail is measured, so the first sound must still be audible after the second has ended.
  ASSERT_GE(heard.size(), 441u);
  int loudest = 0;
  for (size_t at = heard.size() - 441; at < heard.size(); ++at) loudest = std::max(loudest, std::abs(int(heard[at])));
  EXPECT_GT(loudest, 100);
  EXPECT_TRUE(playLines().empty());  // no "sound_play_log" entry: scene objects log nothing
}

TEST_F(SceneSoundTest, NothingPlaysWhileTheApplicationIsSuspended) {
  frame::MainFrame mainFrame(640, 360, 0, frame::programServices());
  mainFrame.onSuspend();
  SceneCamera object(&world);
  object.playSound("dc_mono.wav", mk::sound::kSoundCategory1, 0);
  // Resuming before the checks shows that the request was dropped, not held back until the resume.
  mainFrame.onResume();
  EXPECT_EQ(object.sound(), nullptr);
  EXPECT_EQ(liveSounds(), 0);
  object.playSound("dc_mono.wav", mk::sound::kSoundCategory1, 0);
  EXPECT_NE(object.sound(), nullptr);
  EXPECT_EQ(liveSounds(), 1);
}

class SceneSoundLogTest : public SceneSoundTest {
protected:
  SceneSoundLogTest() : SceneSoundTest("qel {\nsound_play_log: true\n}\n") {}
};

TEST_F(SceneSoundLogTest, PlaysAreLoggedWithCategoryAndPath) {
  SceneCamera object(&world);
  object.playSound("dc_mono.wav", mk::sound::kSoundCategory1, 0);
  object.playSound("pos_mono.wav", mk::sound::kSoundCategory7, 0);
  object.playSound("pos_mono.wav", mk::sound::kSoundCategoryVoice, 0);
  // Whole lists are compared, so a missing, extra or reordered line fails too. Category 7 is
  // logged by its number, the other two by a name.
  EXPECT_EQ(playLines(), (std::vector<std::string>{"SceneObject: Play sound [SE] path=\"dc_mono.wav\"",
                                                   "SceneObject: Play sound [category(7)] path=\"pos_mono.wav\"",
                                                   "SceneObject: Play sound [VOICE] path=\"pos_mono.wav\""}));
}

}  // namespace
}  // namespace brisk::fw::world::scene
