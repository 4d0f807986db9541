// The game's sound services on the sound manager in manual mode over the capture device: the file
// provider, the title music holder and the menu sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "game/app/gamesound.h"
#include "game/tests/app_sound_support.h"
#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

class SoundLogCapture {
 public:
  SoundLogCapture() {
    setGameSoundLogWriter([this](int32_t level, const char* text) { lines.emplace_back(level, text); });
  }
  ~SoundLogCapture() { setGameSoundLogWriter(nullptr); }
  std::vector<std::pair<int32_t, std::string>> lines;
};

using testing::objectsIn;
using testing::peakOf;

TEST(GameSoundProvider, ReadsFilesByPath) {
  testing::TempDataRoot data;
  std::string bytes(100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i);
  const std::string path = data.write("se/tone.kwd", bytes);
  GameSoundProvider provider;
  EXPECT_EQ(provider.getSize(path), 100);
  EXPECT_LT(provider.getSize(path + ".none"), 0);

  const struct {
    const char* label;
    std::string path;
    int offset;
    int size;
    int result;
  } rows[] = {
      {"exact size", path, 0, 100, 100},
      {"larger buffer", path, 0, 120, 100},
      {"one byte short", path, 0, 99, -2},
      {"from an offset", path, 40, 60, 60},
      {"offset, one byte short", path, 40, 59, -2},
      {"offset at the end", path, 100, 0, 0},
      {"offset past the end", path, 101, 100, -2},
      {"negative offset", path, -1, 200, -2},
      {"missing file", path + ".none", 0, 100, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<unsigned char> buffer(size_t(std::max(row.size, 1)), 0xEE);
    SoundLogCapture log;
    EXPECT_EQ(provider.readData(row.path, row.offset, buffer.data(), row.size), row.result);
    EXPECT_TRUE(log.lines.empty());
    if (row.result > 0) {
      for (int i = 0; i < row.result; ++i) {
        ASSERT_EQ(buffer[size_t(i)], (unsigned char)(row.offset + i)) << i;
      }
      if (row.size > row.result) {
        EXPECT_EQ(buffer[size_t(row.result)], 0xEE);
      }
    }
  }
}

TEST(GameSoundProvider, AShortReadIsAFailureWithItsLine) {
  // A kernel attribute file: its size says a page, a read gives a few bytes.
  const std::string path = "/sys/devices/system/cpu/online";
  GameSoundProvider provider;
  const int size = provider.getSize(path);
  if (size <= 16) GTEST_SKIP() << path << " has no page size here";
  std::vector<unsigned char> buffer(static_cast<size_t>(size));
  SoundLogCapture log;
  EXPECT_EQ(provider.readData(path, 0, buffer.data(), size), -3);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, 400);
  EXPECT_EQ(log.lines[0].second, "failed to read sound file <" + path + ">");
}

class GameSounds : public ::testing::Test {
 public:
  void SetUp() override {
    mk::sound::SoundManager::createInstance(std::make_shared<GameSoundProvider>(), -1);
    for (int category = 0; category < mk::sound::kSoundCategoryCount; ++category)
      sound.manager->setCategoryVolume(mk::sound::SoundCategory(category), 1.0f);
    fs::create_directories(data.root / "data" / "se");
    for (const char* name : {"cancel", "enter01", "enter02", "listrotation", "menu", "window"})
      fs::copy_file(fs::path(SYSTEM_SOUND_DIR) / "01.kwd", data.root / "data" / "se" / (std::string(name) + ".kwd"));
  }
  // Gives the game's provider back; the manager itself goes with the manual sound.
  void TearDown() override { mk::sound::SoundManager::releaseInstance(); }

  testing::TempDataRoot data;
  mk_test::ManualSound sound;
  testing::EngineInstance engine{data};
};

// The peak of each of the next ticks on the device (the stream of a new object starts on the device's
// own schedule, so checks look at a window of ticks rather than at one).
std::vector<int> tickPeaks(mk_test::ManualSound& sound, int ticks) {
  std::vector<int> peaks;
  for (int i = 0; i < ticks; ++i) {
    sound.capture.clear();
    sound.tick();
    peaks.push_back(peakOf(sound.capture));
  }
  return peaks;
}

int maxOf(const std::vector<int>& peaks) { return peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end()); }

// Ticks until the device is silent: how many it took (-1: never within the limit).
int ticksToSilence(mk_test::ManualSound& sound, int limit) {
  for (int i = 0; i < limit; ++i) {
    sound.capture.clear();
    sound.tick();
    if (peakOf(sound.capture) == 0) return i;
  }
  return -1;
}

TEST_F(GameSounds, TheTitleMusicLoopsAndIsReplacedAtOnce) {
  const std::string loop = mk_test::fixturePath("loop_v1.kwd");
  auto first = std::make_unique<BgmHolder>();
  first->create(loop.c_str());
  ASSERT_NE(first->object(), nullptr);
  EXPECT_EQ(objectsIn(4), 1);
  first->play();
  sound.tick(300);  // three seconds: longer than the clip
  const std::vector<int> looping = tickPeaks(sound, 20);
  EXPECT_GT(*std::min_element(looping.begin(), looping.end()), 0) << "still playing: it loops";
  // The title replaces its music: the old one stops at once, the new one plays.
  first->release();
  EXPECT_EQ(first->object(), nullptr);
  EXPECT_GE(ticksToSilence(sound, 60), 0) << "what the device had taken is played out, then silence";
  EXPECT_EQ(maxOf(tickPeaks(sound, 30)), 0);
  auto second = std::make_unique<BgmHolder>();
  second->create(loop.c_str());
  second->play();
  EXPECT_GT(maxOf(tickPeaks(sound, 30)), 0);
  second->setVolume(0.0f, 0.0f);
  EXPECT_GE(ticksToSilence(sound, 60), 0);
  second.reset();
}

TEST(GameSoundsWithoutAManager, DoNothing) {
  BgmHolder holder;
  holder.create("/none.kwd");
  EXPECT_EQ(holder.object(), nullptr);
  holder.play();
  holder.setVolume(0.0f, 1.0f);
  holder.release();
  SystemSounds sounds;
  sounds.playEnter();
}

TEST_F(GameSounds, SystemSoundsPlayTogetherAtFullObjectVolume) {
  SystemSounds sounds;
  EXPECT_EQ(sounds.playInfo().flags, 32 | 2);
  EXPECT_EQ(sounds.id(1), (data.root / "data" / "se" / "enter01.kwd").string());
  for (int i = 0; i < 500; ++i) {
    bool all = true;
    for (int index = 0; index < SystemSounds::kCount; ++index) all = all && sound.manager->isLoaded(sounds.id(index));
    if (all) break;
    sound.tick();
  }
  for (int index = 0; index < SystemSounds::kCount; ++index) EXPECT_TRUE(sound.manager->isLoaded(sounds.id(index))) << index;

  // The loudest the device hears after plays of the sound in one frame, at a category volume.
  const auto loudness = [&](float categoryVolume, int plays) {
    sound.tick(20);
    EXPECT_GE(ticksToSilence(sound, 100), 0);
    sound.manager->setCategoryVolume(mk::sound::kSoundCategory1, categoryVolume);
    const int before = objectsIn(1);
    for (int i = 0; i < plays; ++i) sounds.playEnter();
    EXPECT_EQ(objectsIn(1), before + plays);
    return maxOf(tickPeaks(sound, 30));
  };
  const int full = loudness(1.0f, 1);
  ASSERT_GT(full, 1000);
  // Twice in one frame: two objects heard together.
  EXPECT_NEAR(double(loudness(1.0f, 2)) / full, 2.0, 0.05);
  // Only the category volume changes their loudness.
  EXPECT_NEAR(double(loudness(0.25f, 1)) / full, 0.25, 0.02);
  for (const auto play : {&SystemSounds::playCancel, &SystemSounds::playEnterAlt, &SystemSounds::playListRotation,
                          &SystemSounds::playWindow}) {
    const int before = objectsIn(1);
    (sounds.*play)();
    EXPECT_EQ(objectsIn(1), before + 1);
  }
}

}  // namespace
}  // namespace brisk::game
