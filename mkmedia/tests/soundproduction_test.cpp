#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/moviemanager.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/tests/soundtest_support.h"

namespace {

using namespace mk::sound;

int libraryThreads() {
  int n = 0;
  for (const std::string& name : mk_test::threadNames()) n += name.rfind("mkmedia_", 0) == 0 ? 1 : 0;
  return n;
}

struct DriverCase {
  const char* driver;
  bool capturesFile;
};

class SoundProduction : public ::testing::TestWithParam<DriverCase> {};

// The library's own threads on a real SDL driver: a looping enciphered kwd Ogg plays and its sine
// reaches the device at the level expected (half scale, halved by the centre pan), on disk in the
// file too; teardown leaves none of the library's threads.
TEST_P(SoundProduction, PlaysALoopingKwdOggAndLeavesNoThreads) {
  char folder[] = "/tmp/mkmedia_prod.XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string file = std::string(folder) + "/out.raw";
  setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  clock::setManual(false);
  mk_test::DeviceListener device;

  auto provider = std::make_shared<mk_test::FixtureProvider>();
  SoundManager::createInstance(provider, -1);
  SoundManager* manager = SoundManager::getInstance();
  // File, work and at least one mix thread; each names itself once it runs, which on a busy machine
  // can come after the instance is made.
  for (int i = 0; i < 1000 && libraryThreads() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(libraryThreads(), 3);
  int r;
  while ((r = manager->doInitialize(44100)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(r, 1);
  auto object = manager->create("sine_cipher_v2.kwd", kSoundCategory0);
  object->setVolume(1.0f, 0.0f);
  SoundPlayInfo info;
  info.flags = kSoundPlayLoop;
  object->play(info);
  for (int i = 0; i < 300 && !object->isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(object->isPlaying());
  for (int i = 0; i < 600 && device.firstNonZero.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(device.firstNonZero.load(), 0) << "no sample reached the device";
  EXPECT_NEAR(device.peak.load(), 0.25f, 0.02f);
  object.reset();
  // Polled back to back, each call either moves the machine on or waits for one of the library's
  // threads to end (file, work, a mix thread per processor and as many task workers), never for
  // a thread's last loop to come round.
  const int threads = 2 + 2 * int(sysconf(_SC_NPROCESSORS_ONLN));
  int calls = 0;
  while (manager->doTerminate(10000) == 0) ++calls;
  EXPECT_LE(calls, 16 + threads);
  SoundManager::releaseInstance();
  EXPECT_EQ(SoundManager::getInstance(), nullptr);
  EXPECT_EQ(libraryThreads(), 0);
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_AUDIODRIVER");

  if (GetParam().capturesFile) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    float peak = 0.0f;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      float v;
      std::memcpy(&v, bytes.data() + at, 4);
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(bytes.size(), 48000u);
    EXPECT_NEAR(peak, 0.25f, 0.02f);
  }
  std::remove(file.c_str());
  rmdir(folder);
}

// The library with its own threads on the dummy driver, initialized; null when it does not start.
SoundManager* startThreaded() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  clock::setManual(false);
  SoundManager::createInstance(std::make_shared<mk_test::FixtureProvider>(), -1);
  SoundManager* manager = SoundManager::getInstance();
  int r;
  while ((r = manager->doInitialize(44100)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return r == 1 ? manager : nullptr;
}

void stopThreaded(SoundManager* manager) {
  while (manager->doTerminate(10000) == 0) {
  }
  SoundManager::releaseInstance();
  unsetenv("SDL_AUDIODRIVER");
}

// The host's calls come from its own thread while the library's threads update the object: fades,
// volume, pan, speed, layer, position and status reads interleave with the work pass (the thread
// checker's build sees every shared field), and the object ends in the state the last calls asked.
TEST(SoundProductionThreads, HostCallsWhileTheWorkThreadRuns) {
  SoundManager* manager = startThreaded();
  ASSERT_NE(manager, nullptr);
  auto object = manager->create("sine_cipher_v2.kwd", kSoundCategory0);
  SoundPlayInfo info;
  info.flags = kSoundPlayLoop;
  object->play(info);
  for (int i = 0; i < 300 && !object->isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(object->isPlaying());

  std::thread host([&] {
    SoundStatus status;
    for (int i = 0; i < 400; ++i) {
      object->setVolume(float(i % 10) / 10.0f, (i % 3) ? 0.0f : 0.05f);
      object->setPan(float(i % 5) / 5.0f - 0.5f, (i % 2) ? 0.0f : 0.05f);
      object->setSpeed(1.0f + float(i % 4) / 8.0f);
      object->setLayer(static_cast<unsigned char>(1 + i % 3));
      object->setPosition(SoundVector{float(i), 0.0f, 1.0f});
      object->getStatus(&status);
      manager->getStatus(&status, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Let the last fades finish: a running ramp would go on overriding the plain stores below.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    object->setSpeed(1.0f);
    object->setLayer(3);
    object->setVolume(0.3f, 0.0f);
    object->setPan(0.25f, 0.0f);
  });
  host.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(object->isPlaying());
  EXPECT_FLOAT_EQ(object->getBase()->volume(), 0.3f);
  EXPECT_FLOAT_EQ(object->getBase()->pan(), 0.25f);
  EXPECT_EQ(object->getLayer(), 3);

  object->stop(0.05f);
  for (int i = 0; i < 400 && object->isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(object->isPlaying());
  EXPECT_FLOAT_EQ(object->getBase()->volume(), 0.0f);
  object.reset();
  stopThreaded(manager);
}

// The manager's mixing settings (master, category and layer volumes and speeds, the duck level, the
// speed-unaffected time, the game clock) and the listener's placement change from the host's thread
// while a 3-D sound and a voice play; the status then shows the last placement and volumes.
TEST(SoundProductionThreads, MixerAndListenerSettingsWhileTheWorkThreadRuns) {
  SoundManager* manager = startThreaded();
  ASSERT_NE(manager, nullptr);
  manager->enable3d(true);
  auto placed = manager->create("sine_cipher_v2.kwd", kSoundCategory1);
  auto voice = manager->create("sine_cipher_v2.kwd", kSoundCategoryVoice);
  SoundPlayInfo info;
  info.flags = kSoundPlayLoop;
  placed->enable3d(true);
  placed->setPosition(SoundVector{3.0f, 0.0f, 0.0f});
  placed->play(info);
  voice->play(info);
  for (int i = 0; i < 300 && !(placed->isPlaying() && voice->isPlaying()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(placed->isPlaying() && voice->isPlaying());

  std::thread host([&] {
    for (int i = 0; i < 400; ++i) {
      const float f = float(i % 10) / 10.0f;
      manager->setMasterVolume(0.5f + f / 2.0f);
      manager->setCategoryVolume(kSoundCategory1, f);
      manager->setCategorySpeed(kSoundCategory1, 0.5f + f);
      manager->setLayerVolume(0, 1.0f - f);
      manager->setLayerSpeed(0, 1.0f + f);
      manager->setSpeedUnaffectedTime(f / 10.0f);
      manager->setVoiceAutoDuckingMode(i % 2 == 0, f);
      manager->onUpdate(0.016f);
      manager->setEarPosition(SoundVector{0.0f, f, 0.0f});
      // Facing the other way swaps left and right.
      if (i % 2) {
        manager->setFaceDirection(SoundVector{0.0f, 0.0f, -1.0f}, SoundVector{0.0f, 1.0f, 0.0f});
      } else {
        manager->setFaceDirection(SoundVector{0.0f, 0.0f, 1.0f}, SoundVector{0.0f, 1.0f, 0.0f});
      }
      manager->setEarRange(5.0f + f, 1.0f + f);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    manager->setMasterVolume(0.5f);
    manager->setCategoryVolume(kSoundCategory1, 0.8f);
    manager->setCategorySpeed(kSoundCategory1, 1.0f);
    manager->setLayerVolume(0, 1.0f);
    manager->setLayerSpeed(0, 1.0f);
    manager->setSpeedUnaffectedTime(0.0f);
    manager->setVoiceAutoDuckingMode(false, 1.0f);
    manager->setEarPosition(SoundVector{});
    manager->setFaceDirection(SoundVector{0.0f, 0.0f, 1.0f}, SoundVector{0.0f, 1.0f, 0.0f});
    manager->setEarRange(5.0f, 1.0f);
  });
  host.join();
  // Three units to the right of a listener facing +z, hearing from 1 to 5: fully right at half volume,
  // once a work pass has run over the last settings (on a loaded machine that may take a while).
  const float settled = 0.5f * 0.5f * 0.8f * 0.5f;  // object, 3-D, category, master
  SoundStatus status;
  for (int i = 0; i < 1000; ++i) {
    placed->getStatus(&status);
    if (status.pan == 1.0f && std::fabs(status.volume - settled) <= 1e-5f) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(placed->isPlaying());
  EXPECT_FLOAT_EQ(status.pan, 1.0f);
  EXPECT_NEAR(status.volume, settled, 1e-5f);

  placed.reset();
  voice.reset();
  stopThreaded(manager);
}

// Registered before the library's managers are made, so it runs at exit after the library's own
// exit step and before the library's static objects go: by then none of its threads may be left.
void failWithLibraryThreadsLeft() {
  int left = libraryThreads();
  for (int i = 0; i < 400 && left > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    left = libraryThreads();
  }
  if (left == 0) return;
  std::fprintf(stderr, "%d library threads left at exit\n", left);
  std::_Exit(3);
}

struct ExitCase {
  const char* name;
  bool sound;  // a sound manager playing a looping sound
  bool movie;  // a movie manager
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class ExitWithManagersRunning : public ::testing::TestWithParam<ExitCase> {};

// A host that exits with the library's managers still running: the process ends with status 0,
// the library's threads ended before its static objects went.
TEST_P(ExitWithManagersRunning, EndsTheLibrarysThreadsFirst) {
  const ExitCase c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh, without this process's threads
  EXPECT_EXIT(
      {
        std::atexit(failWithLibraryThreadsLeft);
        std::shared_ptr<SoundObject> object;
        if (c.sound) {
          SoundManager* manager = startThreaded();
          if (!manager) std::_Exit(4);
          object = manager->create("sine_cipher_v2.kwd", kSoundCategory0);
          SoundPlayInfo info;
          info.flags = kSoundPlayLoop;
          object->play(info);
          for (int i = 0; i < 300 && !object->isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (c.movie) mk::movie::MovieManager::createInstance();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Managers, ExitWithManagersRunning,
                         ::testing::Values(ExitCase{"Sound", true, false}, ExitCase{"SoundAndMovie", true, true},
                                           ExitCase{"Movie", false, true}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Drivers, SoundProduction,
                         ::testing::Values(DriverCase{"dummy", false}, DriverCase{"disk", true}));

}  // namespace
