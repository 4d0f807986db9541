// What a user hears: the real program run in this process on an offscreen window, the sound library
// on its own threads over a real SDL audio driver; a key pressed while a key-down callback is
// registered plays the first system sound from the boot archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/bounded_run.h"
#include "qel_build_paths.h"
#include "brisk/tests/thread_names.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/tests/soundtest_support.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/frame/systemsounds.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "mkmedia/soundmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kKey = 65;
// The tones are written at this peak (system_tones); a new sound object plays at volume 0.5, a mono
// sound reaches each side at half through the centre pan, and the test turns category 1 down to this.
constexpr float kTonePeak = 12000.0f / 32768.0f;
constexpr float kObjectVolume = 0.5f;
constexpr float kCategoryOneVolume = 0.5f;

using brisk::fw::testing::threadsNamed;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The game's sub-frame: a key-down callback that plays system sound 1; then, a few frames on, a key
// pressed through the HID queue, and half a second later the end.
class KeySoundSubFrame final : public frame::FrameBase {
public:
  KeySoundSubFrame(std::atomic<int>* played, std::atomic<bool>* done) : played_(played), done_(done) {}
  int onInitialize(float) override {
    callback_ = registerKeyDownCallback(0, false, [this](int32_t key, int32_t, bool*) {
      if (key != kKey) return;
      frame::playSystemSound(1);
      played_->fetch_add(1);
    });
    mk::sound::SoundManager::getInstance()->setCategoryVolume(mk::sound::kSoundCategory1, kCategoryOneVolume);
    return 1;
  }
  int onUpdate(float) override {
    ++updates_;
    if (updates_ == 5) io::hid::HidSys::instance()->pushKeyDown(kKey, 0);
    if (updates_ == 6) pressedAt_ = std::chrono::steady_clock::now();
    if (updates_ > 6 && std::chrono::steady_clock::now() - pressedAt_ > std::chrono::milliseconds(600))
      done_->store(true);
    return 0;
  }
  int onFinalize(float) override {
    removeKeyDownCallback(callback_);
    return 1;
  }

private:
  std::atomic<int>* played_;
  std::atomic<bool>* done_;
  int64_t callback_ = 0;
  int updates_ = 0;
  std::chrono::steady_clock::time_point pressedAt_;
};

struct DriverCase {
  const char* driver;  // null: SDL's own choice (a desktop's real device; the null sink without one)
  bool capturesFile;
};

class SystemSoundEndToEnd : public ::testing::TestWithParam<DriverCase> {};

// Every row checks the tone at what the device is handed; the disk row also in its file.
TEST_P(SystemSoundEndToEnd, AKeyPlaysSystemSoundOneAtTheCategoryLevel) {
  testing::PackFolder folder;
  const std::string output = folder.path() + "/heard.raw";
  const char* driverBefore = std::getenv("SDL_AUDIODRIVER");
  const bool hadDriver = driverBefore != nullptr;
  const std::string previousDriver = hadDriver ? driverBefore : "";
  if (GetParam().driver) {
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  mk::sound::clock::setManual(false);
  mk_test::DeviceListener device;

  ASSERT_TRUE(useProgramFolders(chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local")));
  // The boot archive as the program unpacks it (this test binary does not carry it).
  const std::string dataRoot = programFolders().workDirectory + "/data";
  fs::create_directories(dataRoot);
  const std::string archive = readAll(QEL_BOOT_ARCHIVE_FILE);
  ASSERT_TRUE(frame::unpackIfChanged(dataRoot, "bootdat_brisk", archive.data(), archive.size()));
  ASSERT_TRUE(fs::exists(dataRoot + "/.brisk/sound/se/01.kwd"));

  std::atomic<int> played{0};
  std::atomic<bool> done{false};
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made =
                           frame::createRunnableMainFrame(width, height, flags);
                       frame::MainFrame::getInstance()->setSubFrameFactory(
                           frame::SubFrameKind::Application,
                           [&] { return std::make_unique<KeySoundSubFrame>(&played, &done); });
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});
  const int status = testing::runMainUntil(
      [&] { return done.load(); }, "the sub-frame was done; the main frame's finalise never finished",
      "the sub-frame never got as far as its end");
  setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);
  if (hadDriver) {
    setenv("SDL_AUDIODRIVER", previousDriver.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  unsetenv("SDL_DISKAUDIOFILE");

  const float expected = kTonePeak * kObjectVolume * 0.5f * kCategoryOneVolume;
  EXPECT_EQ(status, kExitOk);
  EXPECT_EQ(played.load(), 1);
  EXPECT_EQ(threadsNamed("mkmedia_"), 0) << "the sound library's threads are gone";
  EXPECT_NEAR(device.peak.load(), expected, 0.005f) << "the tone as the device was handed it";
  if (!GetParam().capturesFile) return;
  const std::string heard = readAll(output);
  float peak = 0.0f;
  for (size_t at = 0; at + 4 <= heard.size(); at += 4) {
    float v;
    std::memcpy(&v, heard.data() + at, 4);
    peak = std::max(peak, std::fabs(v));
  }
  ASSERT_GT(heard.size(), 48000u);
  EXPECT_NEAR(peak, expected, 0.005f);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SystemSoundEndToEnd,
                         ::testing::Values(DriverCase{"disk", true}, DriverCase{"dummy", false},
                                           DriverCase{nullptr, false}),
                         [](const ::testing::TestParamInfo<DriverCase>& info) {
                           return std::string(info.param.driver ? info.param.driver : "environment");
                         });

}  // namespace
}  // namespace brisk::fw
