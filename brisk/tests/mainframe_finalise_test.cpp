// The main frame over its real services (hi-score service, sound library, movie player), stepped as
// the program steps it: the finalise reaches its end, also after an earlier main frame's finalise
// was left halfway.
#include <gtest/gtest.h>

#include "../../mkmedia/src/sound/util/soundclock.h"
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
