#include "brisk/fw/frame/systemsounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "brisk/fw/frame/mainframemedia.h"
#include "brisk/tests/mainframe_test_support.h"
#include "platform/os/file.h"

namespace brisk::fw::frame {
namespace {

// Counts the sound objects of one category.
class ObjectCounter : public mk::sound::ISoundObjectWalker {
public:
  void visit(std::shared_ptr<mk::sound::SoundObject> object) override {
    ++count;
    mk::sound::SoundStatus status;
    object->getStatus(&status);
    categories.push_back(status.category);
  }
  int count = 0;
  std::vector<int> categories;
};

// A data root holding the system sound files the test names, on a sound manager in manual mode,
// with the repeat guard on a clock the test sets.
class SystemSoundsTest : public ::testing::Test {
protected:
  SystemSoundsTest() {
    setSystemSoundClock([this] { return clock; });
  }
  ~SystemSoundsTest() override {
    releaseSystemSounds();
    setSystemSoundClock(nullptr);
  }

  void writeSlot(const std::string& name) {
    const std::vector<uint8_t> bytes = mk_test::readFixture("loop_v1.kwd");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(platform::os::createDirectories(root.path() + "/.brisk/sound/se"));
    ASSERT_TRUE(platform::os::replaceFile(root.path() + "/.brisk/sound/se/" + name, bytes.data(), bytes.size()));
  }
  int objects(std::vector<int>* categories = nullptr) {
    ObjectCounter counter;
    for (int c = 0; c < mk::sound::kSoundCategoryCount; ++c)
      sound.manager->walkObjects(mk::sound::SoundCategory(c), &counter);
    if (categories) *categories = counter.categories;
    return counter.count;
  }

  mk_test::ManualSound sound;
  platform_test::TempFolder root;
  double clock = 100.0;
};

TEST_F(SystemSoundsTest, LoadFillsTheSlotsWhoseFilesCanBeRead) {
  writeSlot("01.kwd");
  writeSlot("03.kwd");
  writeSlot("00.kwd");  // slot 0 has no file, whatever the data root holds
  loadSystemSounds(root.path());
  EXPECT_EQ(systemSoundProvider(0), nullptr);
  ASSERT_NE(systemSoundProvider(1), nullptr);
  EXPECT_EQ(systemSoundProvider(2), nullptr);  // missing: an empty slot that plays nothing
  ASSERT_NE(systemSoundProvider(3), nullptr);
  EXPECT_EQ(systemSoundProvider(1)->getSize("any"), int(mk_test::readFixture("loop_v1.kwd").size()));

  playSystemSound(2);
  EXPECT_EQ(objects(), 0);
  releaseSystemSounds();
  for (int slot = 0; slot < kSystemSoundSlots; ++slot) EXPECT_EQ(systemSoundProvider(slot), nullptr);
}

TEST_F(SystemSoundsTest, ARepeatWithinTheGuardPlaysOnceAndOutOfRangeIndexesNever) {
  for (const char* name : {"01.kwd", "02.kwd", "03.kwd"}) writeSlot(name);
  loadSystemSounds(root.path());

  playSystemSound(2);
  clock += 0.005;
  playSystemSound(2);
  std::vector<int> categories;
  EXPECT_EQ(objects(&categories), 1);
  EXPECT_EQ(categories, std::vector<int>{1});

  clock += 0.01;
  playSystemSound(2);
  playSystemSound(3);  // each slot has its own guard
  EXPECT_EQ(objects(), 3);

  clock += 1.0;
  for (int index : {0, 4, -1, 1000}) playSystemSound(index);
  EXPECT_EQ(objects(), 3);

  // The objects end by themselves (finish after stop): they play and leave the manager's list.
  sound.tick(400);
  EXPECT_EQ(objects(), 0);
}

// The main frame counts suspensions; its fixture owns the sound manager here.
TEST(SystemSounds, NothingPlaysWhileTheApplicationIsSuspended) {
  mk::sound::clock::setManual(true);
  {
    testing::MainFrameFixture fixture;
    const std::string folder = fixture.folder().path() + "/.brisk/sound/se";
    const std::vector<uint8_t> bytes = mk_test::readFixture("loop_v1.kwd");
    ASSERT_TRUE(platform::os::createDirectories(folder));
    ASSERT_TRUE(platform::os::replaceFile(folder + "/01.kwd", bytes.data(), bytes.size()));
    double clock = 100.0;
    setSystemSoundClock([&clock] { return clock; });
    loadSystemSounds(fixture.folder().path());
    mk::sound::SoundManager::createInstance(nullptr, -1);
    mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
    while (manager->doInitialize(44100) == 0) {
    }
    const auto objects = [manager] {
      ObjectCounter counter;
      manager->walkObjects(mk::sound::kSoundCategory1, &counter);
      return counter.count;
    };

    fixture.frame().onSuspend();
    playSystemSound(1);
    EXPECT_EQ(objects(), 0);
    fixture.frame().onResume();
    playSystemSound(1);
    EXPECT_EQ(objects(), 1);

    releaseSystemSounds();
    setSystemSoundClock(nullptr);
    while (manager->doTerminate() == 0) {
    }
  }
  mk::sound::clock::setManual(false);
}

TEST(FrameStatistics, PeriodsCloseOnTheSampleThatReachesThem) {
  FrameStatistics stats(0.5);
  stats.add(0.25, 4.0);
  EXPECT_EQ(stats.samples, 1);
  EXPECT_EQ(stats.periods, 0);
  stats.add(0.25, 8.0);  // reaches 0.5: closes the first period and starts the next with itself
  EXPECT_EQ(stats.periods, 1);
  EXPECT_EQ(stats.lastSamples, 1);
  EXPECT_DOUBLE_EQ(stats.lastElapsed, 0.25);
  EXPECT_DOUBLE_EQ(stats.lastMinimum, 4.0);
  EXPECT_DOUBLE_EQ(stats.lastSum, 4.0);
  EXPECT_EQ(stats.samples, 1);
  EXPECT_DOUBLE_EQ(stats.elapsed, 0.25);
  EXPECT_DOUBLE_EQ(stats.minimum, 8.0);

  stats.add(0.1, 2.0);
  stats.add(0.1, 9.0);
  EXPECT_EQ(stats.samples, 3);
  EXPECT_DOUBLE_EQ(stats.minimum, 2.0);
  EXPECT_DOUBLE_EQ(stats.maximum, 9.0);
  EXPECT_DOUBLE_EQ(stats.sum, 19.0);
  EXPECT_NEAR(stats.elapsed, 0.45, 1e-12);
}

TEST(FrameStatistics, APeriodOfZeroNeverCloses) {
  for (double period : {0.0, -1.0}) {
    FrameStatistics stats(period);
    for (int i = 0; i < 100; ++i) stats.add(1.0, double(i));
    EXPECT_EQ(stats.periods, 0);
    EXPECT_EQ(stats.samples, 100);
    EXPECT_DOUBLE_EQ(stats.maximum, 99.0);
    EXPECT_DOUBLE_EQ(stats.sum, 4950.0);
  }
}

TEST(FrameStatistics, TheMainFrameFeedsFiveOneSecondRecords) {
  ShellSystemSounds sounds;
  const float values[5] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) sounds.feedStatistics(0.25f, values);
  for (int which = 0; which < ShellSystemSounds::kStatisticsCount; ++which) {
    SCOPED_TRACE(which);
    EXPECT_DOUBLE_EQ(sounds.statistics(which).period, 1.0);
    EXPECT_EQ(sounds.statistics(which).periods, 1);
    EXPECT_EQ(sounds.statistics(which).lastSamples, 3);
    EXPECT_DOUBLE_EQ(sounds.statistics(which).lastSum, 3.0 * values[which]);
  }
}

}  // namespace
}  // namespace brisk::fw::frame
