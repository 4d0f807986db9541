// The main frame over its real services (hi-score service, sound library, movie player), stepped as
// the program steps it: the finalise reaches its end, also after an earlier main frame's finalise
// was left halfway.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "mkmedia/src/sound/util/soundclock.h"
#include "brisk/fw/frame/hiscoreevent.h"
#include "brisk/fw/movie/movieplayer.h"
#include "brisk/tests/mainframe_test_support.h"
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
  frame::MainFrameServices services = frame::programServices();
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

// The stand-ins' hi-score service, whose shutdown asks its worker to stop and then never reports
// done: the finalise stays in its hi-score step, as one the program stopped polling while the
// service waited for its worker.
class HiScoreShutdownLeftWaiting final : public frame::HiScoreService {
public:
  explicit HiScoreShutdownLeftWaiting(std::unique_ptr<frame::HiScoreService> real) : real_(std::move(real)) {}
  int start(bool logSwitch, const std::string& configuration) override { return real_->start(logSwitch, configuration); }
  bool present() const override { return real_->present(); }
  int signIn() override { return real_->signIn(); }
  void update() override { real_->update(); }
  bool shutdownStep(int) override {
    if (!asked_) real_->shutdownStep(0);  // the stop asked, the worker's end not waited for
    asked_ = true;
    return false;
  }

private:
  std::unique_ptr<frame::HiScoreService> real_;
  bool asked_ = false;
};

// A finalise polled for a few frames stops while the hi-score service waits for its worker; the
// next main frame must still start and end.
TEST_F(MainFrameFinalise, ASecondRunEndsAfterAFinaliseLeftHalfway) {
  {
    frame::MainFrameServices services = frame::programServices();
    services.hiScore = std::make_unique<HiScoreShutdownLeftWaiting>(std::move(services.hiScore));
    testing::MainFrameFixture fixture(std::move(services));
    ASSERT_EQ(fixture.initialise(), 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fixture.frame().onFinalize(0.016f), 0) << i;
  }
  testing::MainFrameFixture fixture;
  ASSERT_EQ(fixture.initialise(), 1);
  EXPECT_EQ(fixture.finalise(), 1);
}

}  // namespace
}  // namespace brisk::fw
