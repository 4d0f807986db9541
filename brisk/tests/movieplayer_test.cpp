/*
 * Checks the movie player's life cycle, its frame texture and crop rectangle, the file callbacks
 * for movie data, and the set-up through the main frame. The player is a single shared instance:
 * creating it brings up the sound and movie managers, and releasing it takes them down again, so a
 * test that makes one must not leave it behind. The sound clock is switched to manual before a
 * player exists and back only after it has gone. Two helper classes report their own destruction
 * through a flag that belongs to the test, which makes ownership and the order of release visible.
 */
#include "brisk/fw/movie/movieplayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mkmedia/src/sound/util/soundclock.h"
#include "platform/tests/test_support.h"
#include "brisk/fw/frame/mainframemedia.h"
#include "brisk/tests/mainframe_test_support.h"
#include "mkmedia/moviemanager.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw {
namespace {

// The sound library in its manual mode: no threads, so its shutdown does not wait.
class MoviePlayerTest : public ::testing::Test {
protected:
  MoviePlayerTest() { mk::sound::clock::setManual(true); }
  ~MoviePlayerTest() override {
    // Some tests have already released the player themselves, so this call must also do nothing
    // harmful when there is none left.
    MoviePlayer::releaseInstance();
    mk::sound::clock::setManual(false);
  }
};

// Notes, when the sound manager lets go of it, whether the movie manager was already gone.
class WatchingProvider : public mk::sound::ISoundResourceProvider {
public:
  // Keeps a reference to the test's flag, so the flag has to outlive the provider.
  explicit WatchingProvider(bool& movieManagerGoneFirst) : gone_(movieManagerGoneFirst) {}
  // Looks for the movie manager at the moment of destruction; a null instance then means it went
  // before the sound manager dropped the provider.
  ~WatchingProvider() override { gone_ = mk::movie::MovieManager::getInstance() == nullptr; }
  int getSize(const mk::sound::SoundResourceId&) override { return 0; }
  int readData(const mk::sound::SoundResourceId&, int, unsigned char*, int) override { return 0; }

private:
  bool& gone_;
};

// Sets the test's flag when it is destroyed, which shows when the player deletes a texture it was
// given.
class WatchedTexture : public MovieFrameTexture {
public:
  WatchedTexture(uint16_t w, uint16_t h, bool& destroyed) : MovieFrameTexture(w, h), destroyed_(destroyed) {}
  ~WatchedTexture() override { destroyed_ = true; }

private:
  bool& destroyed_;
};

TEST_F(MoviePlayerTest, CreationBringsTheManagersUpAndReleaseTakesThemDownMovieManagerFirst) {
  bool movieManagerGoneFirst = false;
  // The test keeps no pointer to the provider, so its destructor runs as soon as the last owner
  // behind the player lets go. A copy held here would delay it and spoil the check of the order.
  MoviePlayer::createInstance(std::make_shared<WatchingProvider>(movieManagerGoneFirst));
  MoviePlayer* player = MoviePlayer::getInstance();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(mk::sound::SoundManager::getInstance(), nullptr);
  ASSERT_NE(mk::movie::MovieManager::getInstance(), nullptr);
  // Creation also sets the volumes: category 3 starts at half, category 1 at full.
  EXPECT_FLOAT_EQ(mk::sound::SoundManager::getInstance()->getCategoryVolume(mk::sound::kSoundCategory3), 0.5f);
  EXPECT_FLOAT_EQ(mk::sound::SoundManager::getInstance()->getCategoryVolume(mk::sound::kSoundCategory1), 1.0f);
  EXPECT_EQ(player->targetWidth(), 640);
  EXPECT_EQ(player->targetHeight(), 480);
  EXPECT_FALSE(player->isPlaying());

  MoviePlayer::createInstance(nullptr);  // a second call keeps the first player
  EXPECT_EQ(MoviePlayer::getInstance(), player);

  MoviePlayer::releaseInstance();
  EXPECT_EQ(MoviePlayer::getInstance(), nullptr);
  EXPECT_EQ(mk::movie::MovieManager::getInstance(), nullptr);
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), nullptr);
  EXPECT_TRUE(movieManagerGoneFirst);
}

TEST_F(MoviePlayerTest, AFrameTextureAloneCountsAsPlayingAndGoesWithThePlayer) {
  MoviePlayer::createInstance(nullptr);
  MoviePlayer* player = MoviePlayer::getInstance();
  bool destroyed = false;
  // The player takes ownership of the raw pointer: replacing the texture or releasing the player
  // deletes it.
  player->setFrameTexture(new WatchedTexture(1280, 720, destroyed));
  EXPECT_TRUE(player->isPlaying());
  player->setPlayingFlag(true);  // the flag alone, without a clip, is not playing
  player->setFrameTexture(nullptr);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(player->isPlaying());

  // The first texture left the flag set, so it is cleared before the second one is watched.
  destroyed = false;
  player->setFrameTexture(new WatchedTexture(16, 16, destroyed));
  MoviePlayer::releaseInstance();
  EXPECT_TRUE(destroyed);
}

// The crop is the largest rectangle with the target's aspect that fits in the frame. For 1280 x
// 720 at 640 x 480 the full height gives 720 x 4 / 3 = 960. For 1000 x 720 at 1280 x 720 the full
// height would need a width of 1280, more than the frame has, so the full width is kept and the
// height becomes 1000 x 9 / 16 = 562.5.
TEST_F(MoviePlayerTest, CropRectangleFitsTheTargetAspectInsideTheFrame) {
  MoviePlayer::createInstance(nullptr);
  MoviePlayer* player = MoviePlayer::getInstance();
  const struct Row {
    uint16_t frameWidth, frameHeight;
    int32_t targetWidth, targetHeight;
    float width, height;
  } rows[] = {
      {1280, 720, 640, 480, 960.0f, 720.0f},   // wide frame: full height
      {720, 1280, 640, 480, 720.0f, 540.0f},   // tall frame: full width
      {1000, 720, 1280, 720, 1000.0f, 562.5f},  // wide frame, wider target: cut to the frame's width
      {500, 500, 480, 640, 375.0f, 500.0f},    // square frame, tall target: cut to the frame's height
      {640, 480, 640, 480, 640.0f, 480.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.frameWidth) + "x" + std::to_string(row.frameHeight) + " at " +
                 std::to_string(row.targetWidth) + "x" + std::to_string(row.targetHeight));
    player->setFrameTexture(new MovieFrameTexture(row.frameWidth, row.frameHeight));
    player->setTargetSize(row.targetWidth, row.targetHeight);
    // Setting the texture and the target must come first, since the rectangle is worked out from
    // both.
    player->updateCropRect();
    const MovieCropRect& crop = player->cropRect();
    EXPECT_FLOAT_EQ(crop.left, 0.0f);
    EXPECT_FLOAT_EQ(crop.top, 0.0f);
    EXPECT_NEAR(crop.right, row.width, 1e-3);
    EXPECT_NEAR(crop.bottom, row.height, 1e-3);
    // The whole-number size is cut off, not rounded: 562.5 becomes 562.
    EXPECT_EQ(crop.width, int32_t(row.width));
    EXPECT_EQ(crop.height, int32_t(row.height));
  }
  // A minimised window (0 x 0) keeps the last rectangle; without a frame texture nothing changes.
  player->setTargetSize(0, 0);
  player->updateCropRect();
  EXPECT_EQ(player->cropRect().width, 640);
  player->setFrameTexture(nullptr);
  player->setTargetSize(1280, 720);
  player->updateCropRect();
  // Still the 480 of the last row; had the 640 x 480 frame been cropped to the new target, it
  // would be 360.
  EXPECT_EQ(player->cropRect().height, 480);
}

TEST(MovieDataCallbacks, ReadThroughTheFileLayerAndAFailedOpenReadsEmpty) {
  platform_test::TempFolder folder;
  const std::string path = folder / "clip.ogv";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("0123456789", file);
  std::fclose(file);

  const mk::movie::MovieDataCallbacks& io = movieDataCallbacks();
  void* handle = io.open(path.c_str(), "rb");
  ASSERT_NE(handle, nullptr);
  char bytes[8] = {};
  // Two items of two bytes give 4, where fread would return 2. A caller that counts items must
  // divide by the item size.
  EXPECT_EQ(io.read(bytes, 2, 2, handle), 4u);  // the byte count
  EXPECT_EQ(std::string(bytes, 4), "0123");
  // The handle comes first, then the offset, then the origin, where 0 is the start of the file.
  EXPECT_EQ(io.seek(handle, 7, 0), 0);
  EXPECT_EQ(io.tell(handle), 7);
  // Only three bytes are left after position 7, so a request for eight returns 3 and not an error.
  EXPECT_EQ(io.read(bytes, 1, 8, handle), 3u);
  EXPECT_EQ(std::string(bytes, 3), "789");
  EXPECT_EQ(io.close(handle), 0);

  // A failed open gives null, and the other callbacks must accept that handle: the missing file
  // then behaves like an empty one, with 0 from each call.
  void* missing = io.open((folder / "none.ogv").c_str(), "rb");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(io.read(bytes, 1, 8, missing), 0u);
  EXPECT_EQ(io.seek(missing, 3, 0), 0);
  EXPECT_EQ(io.tell(missing), 0);
  EXPECT_EQ(io.close(missing), 0);
}

// The main frame's initialise makes the player and gives the movie manager the file callbacks;
// a resize sets the target; the main frame takes both managers with it when it goes.
TEST(MediaSetUp, TheMainFrameBringsThePlayerUpAndDown) {
  mk::sound::clock::setManual(true);
  {
    testing::MainFrameFixture fixture;
    frame::MainFrame& frame = fixture.frame();
    int r = 0;
    // onInitialize works in stages and returns 0 until it is done, then 1. The limit of 100 calls
    // turns a start-up that never ends into a failure.
    for (int i = 0; i < 100 && r == 0; ++i) r = frame.onInitialize(0.016f);
    ASSERT_EQ(r, 1);
    MoviePlayer* player = MoviePlayer::getInstance();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(mk::movie::MovieManager::getInstance(), nullptr);
    EXPECT_EQ(mk::movie::MovieManager::getInstance()->getDefaultOutputMode(), 3073);
    EXPECT_EQ(player->qualityLevel(), frame.memoryLevel());

    player->setFrameTexture(new MovieFrameTexture(1280, 720));
    // The resize alone must update the crop; the test does not call updateCropRect.
    frame.onResolutionUpdated(720, 1280);
    EXPECT_EQ(player->targetWidth(), 720);
    EXPECT_EQ(player->targetHeight(), 1280);
    EXPECT_EQ(player->cropRect().width, 405);  // 720 x 720 / 1280
    EXPECT_EQ(player->cropRect().height, 720);
    // Destroyed by hand while the fixture still exists, so the checks can see that the main frame
    // itself took the player and the managers down.
    fixture.destroyFrame();
    EXPECT_EQ(MoviePlayer::getInstance(), nullptr);
    EXPECT_EQ(mk::movie::MovieManager::getInstance(), nullptr);
    EXPECT_EQ(mk::sound::SoundManager::getInstance(), nullptr);
  }
  // Comes after the inner scope, so the fixture is gone before the clock leaves manual mode.
  mk::sound::clock::setManual(false);
}

}  // namespace
}  // namespace brisk::fw
