// The main frame over its real services (hi-score service, sound library, movie player), stepped as
// the program steps it: the finalise reaches its end, also after an earlier main frame's finalise
// was left halfway.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../mkmedia/src/sound/util/soundclock.h"
#include "brisk/fw/frame/hiscoreevent.h"
#include "brisk/fw/movie/movieplayer.h"
#include "mainframe_test_support.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw {
namespace {

class MainFrameFinalise : public ::testing::Test {
protected:
  MainFrameFinalise() { mk::sound::clock::setManual(true); }
  ~MainFrameFinalise() override { mk::sound::clock::setManual(false); }
};

TEST_F(MainFrameFinalise, RunsToItsEndAndTakesTheServicesDown) {
  testing::MainFrameFixture fixture;
  ASSERT_EQ(fixture.initialise(), 1);
  ASSERT_NE(mk::sound::SoundManager::getInstance(), nullptr);
  EXPECT_EQ(fixture.finalise(), 1);
  EXPECT_FALSE(fixture.frame().initialized());
  EXPECT_EQ(MoviePlayer::getInstance(), nullptr);
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), nullptr);
}

// The real hi-score service started from its configuration file (a listener and a running worker)
// shuts down within the finalise, polled as the program polls it (a sleep of 14.285 ms between
// calls), well inside 400 calls.
TEST_F(MainFrameFinalise, EndsWithTheRealHiScoreServiceStartedFromItsConfiguration) {
  frame::MainFrameServices services = frame::standInServices();
  auto* hiScore = dynamic_cast<frame::StorefrontHiScoreService*>(services.hiScore.get());
  ASSERT_NE(hiScore, nullptr);
  testing::MainFrameFixture fixture(std::move(services));
  const std::filesystem::path conf = fixture.frame().dataRoot() + "/root/data/hiscore.conf";
  std::filesystem::create_directories(conf.parent_path());
  std::ofstream(conf) << "achievement {\n  TROPHY_01: ACH_FIRST_STEPS\n}\n";
  ASSERT_EQ(fixture.initialise(), 1);
  ASSERT_NE(hiScore->listener(), nullptr) << "the service started with its configuration";
  int calls = 0, result = 0;
  while (calls < 400 && (result = fixture.frame().onFinalize(0.014285f)) == 0) {
    ++calls;
    std::this_thread::sleep_for(std::chrono::nanoseconds(14285000));
  }
  EXPECT_EQ(result, 1) << "not done after " << calls << " calls";
  EXPECT_EQ(hiScore->listener(), nullptr);
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), nullptr);
}

// A finalise polled for a few frames with no time between them stops while the hi-score service
// waits for its worker; the next main frame must still start and end.
TEST_F(MainFrameFinalise, ASecondRunEndsAfterAFinaliseLeftHalfway) {
  {
    testing::MainFrameFixture fixture;
    ASSERT_EQ(fixture.initialise(), 1);
    for (int i = 0; i < 20; ++i) fixture.frame().onFinalize(0.016f);
  }
  testing::MainFrameFixture fixture;
  ASSERT_EQ(fixture.initialise(), 1);
  EXPECT_EQ(fixture.finalise(), 1);
}

}  // namespace
}  // namespace brisk::fw
