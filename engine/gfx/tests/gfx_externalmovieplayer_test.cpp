// The host-fed movie player: its frames are copies in its own two buffers, the frame it handed out
// is never written while the host sends more, a frame sent after a take waits for the next one; with
// the manager, a frame of a new size resizes the movie texture on the render thread, and frames sent
// from a host thread while the render thread uploads them always arrive whole (the thread checker's
// build runs this row too).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/context.h"
#include "zu/gfx/externalmovieplayer.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuExternalMoviePlayer;
using zu::gfx::scene::zuExternalMoviePlayerFactory;
using zu::gfx::scene::zuMovieFrame;
using zu::gfx::scene::zuMoviePlayerManager;

std::vector<uint32_t> texels(uint32_t width, uint32_t height, uint32_t first) {
  std::vector<uint32_t> t(size_t(width) * height);
  for (size_t i = 0; i < t.size(); ++i) t[i] = first + uint32_t(i);
  return t;
}

TEST(ExternalMoviePlayer, HostFramesAreCopiedAndGivenBackWhole) {
  zuExternalMoviePlayer player;
  const void* pixels = nullptr;
  uint32_t pitch = 77;
  EXPECT_FALSE(player.getFrame(&pixels, &pitch));   // nothing sent yet
  EXPECT_EQ(player.width(), 16u);
  EXPECT_EQ(player.height(), 16u);

  std::vector<uint32_t> host = texels(320, 240, 1);
  const std::vector<uint32_t> sent = host;
  ASSERT_TRUE(player.setFrame(320, 240, host.data()));
  std::fill(host.begin(), host.end(), 0xDEADBEEFu);   // the host reuses its bytes at once
  EXPECT_FALSE(player.getFrame(nullptr, &pitch));
  EXPECT_EQ(pitch, 77u);
  ASSERT_TRUE(player.getFrame(&pixels, &pitch));
  EXPECT_NE(pixels, host.data());
  EXPECT_EQ(pitch, 1280u);
  EXPECT_EQ(std::memcmp(pixels, sent.data(), sent.size() * 4), 0);
  EXPECT_EQ(player.width(), 320u);
  EXPECT_EQ(player.height(), 240u);

  // Frames without texels or without a size are refused and change nothing.
  EXPECT_FALSE(player.setFrame(0, 4, host.data()));
  EXPECT_FALSE(player.setFrame(4, 4, nullptr));
  ASSERT_TRUE(player.getFrame(&pixels, &pitch));
  EXPECT_EQ(pitch, 1280u);
  EXPECT_EQ(player.width(), 320u);
}

// The frame handed out stays as it was while the host sends two more; the next read gives the last.
TEST(ExternalMoviePlayer, TheFrameHandedOutIsNotWrittenOver) {
  zuExternalMoviePlayer player;
  const std::vector<uint32_t> first = texels(4, 2, 100), second = texels(4, 2, 200), third = texels(4, 2, 300);
  ASSERT_TRUE(player.setFrame(4, 2, first.data()));
  const void* held = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(player.getFrame(&held, &pitch));
  ASSERT_TRUE(player.setFrame(4, 2, second.data()));
  ASSERT_TRUE(player.setFrame(4, 2, third.data()));
  EXPECT_EQ(std::memcmp(held, first.data(), 32), 0);
  const void* last = nullptr;
  ASSERT_TRUE(player.getFrame(&last, &pitch));
  EXPECT_EQ(std::memcmp(last, third.data(), 32), 0);
}

// The manager's take and its consumed mark: a frame that arrived in between is still waiting.
TEST(ExternalMoviePlayer, AFrameSentDuringAnUploadWaitsForTheNextTake) {
  zuExternalMoviePlayer player;
  zuMovieFrame frame;
  EXPECT_FALSE(player.takeFrame(&frame));
  const std::vector<uint32_t> a = texels(8, 4, 1), b = texels(2, 2, 50);
  ASSERT_TRUE(player.setFrame(8, 4, a.data()));
  ASSERT_TRUE(player.takeFrame(&frame));
  EXPECT_EQ(frame.width, 8u);
  EXPECT_EQ(frame.height, 4u);
  EXPECT_EQ(frame.size, 128u);
  ASSERT_TRUE(player.setFrame(2, 2, b.data()));
  player.frameConsumed();
  ASSERT_TRUE(player.takeFrame(&frame));
  EXPECT_EQ(frame.width, 2u);
  EXPECT_EQ(std::memcmp(frame.pixels, b.data(), 16), 0);
  player.frameConsumed();
  EXPECT_FALSE(player.takeFrame(&frame));
  EXPECT_EQ(player.state(), 1);
  player.close();
  EXPECT_EQ(player.state(), 6);   // finished: the manager may free it
}

// Stopped, the player keeps the host's frames but hands none over (its texture keeps its picture);
// played again, the latest one goes through. The scene's frames arrive as the host's do.
TEST(ExternalMoviePlayer, AStoppedPlayerHoldsItsPictureUntilItPlays) {
  zuExternalMoviePlayer player;
  const std::vector<uint32_t> a = texels(2, 2, 10), b = texels(2, 2, 20);
  player.stop();
  EXPECT_EQ(player.state(), zu::gfx::scene::zuMoviePlayer::kStateStopped);
  ASSERT_TRUE(player.bindFrame(2, 2, a.data()));
  ASSERT_TRUE(player.setFrame(2, 2, b.data()));
  zuMovieFrame frame;
  EXPECT_FALSE(player.takeFrame(&frame));
  player.play();
  EXPECT_EQ(player.state(), 1);
  ASSERT_TRUE(player.takeFrame(&frame));
  EXPECT_EQ(std::memcmp(frame.pixels, b.data(), 16), 0);
  EXPECT_FALSE(player.bindFrame(2, 2, nullptr));
}

class ExternalMovieFramesTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    manager_ = std::make_unique<zuMoviePlayerManager>();
    manager_->initialise(new zuExternalMoviePlayerFactory, 1);
    zuShortName16 mp4;
    mp4.assign(".mp4");
    player_ = static_cast<zuExternalMoviePlayer*>(manager_->createPlayer(mp4, device_, nullptr));
    ASSERT_NE(player_, nullptr);
    texture_ = device_->createTexture2D(texture2D(16, 16), nullptr);
    manager_->setTexture(player_, texture_.get());
    int32_t level = 0;
    context_.reset(device_->createContext(&level));
  }
  void TearDown() override {
    if (manager_) {
      manager_->destroyPlayer(player_);
      manager_->shutdown();
      manager_.reset();
    }
    context_.reset();
    texture_ = nullptr;
    GfxDeviceTest::TearDown();
  }

  std::unique_ptr<zuMoviePlayerManager> manager_;
  zuExternalMoviePlayer* player_ = nullptr;
  zuGrab<zuTexture> texture_;
  zuDeviceObjectOwner<zuContext> context_;
};

// The host's call leaves the texture alone; the render thread's upload gives it the frame's size.
TEST_F(ExternalMovieFramesTest, ASizeChangeResizesTheTextureOnTheRenderThread) {
  const std::vector<uint32_t> frame = texels(8, 4, 0xFF000010u);
  ASSERT_TRUE(player_->setFrame(8, 4, frame.data()));
  EXPECT_EQ(texture_->getWidth(), 16u);
  manager_->syncDecode(context_.get());
  ASSERT_EQ(texture_->getWidth(), 8u);
  ASSERT_EQ(texture_->getHeight(), 4u);
  EXPECT_EQ(readTexels(texture_->getZvkTexture(), 8, 4), frame);
  const std::vector<uint32_t> next = texels(8, 4, 0xFF000100u);
  ASSERT_TRUE(player_->setFrame(8, 4, next.data()));
  manager_->syncDecode(context_.get());
  EXPECT_EQ(readTexels(texture_->getZvkTexture(), 8, 4), next);
}

// A host thread sends 120 frames, the first 60 at 8 x 4 and the rest at 16 x 8, every texel of frame
// k holding k, while the render thread uploads them and reads the texture and the player's last frame
// back: every read is one whole frame of the size its number gives, and the last frame arrives.
TEST_F(ExternalMovieFramesTest, HostFramesFromAnotherThreadWhileFramesRender) {
  constexpr uint32_t kFrames = 120;
  const auto sizeOf = [](uint32_t k) { return k < kFrames / 2 ? std::pair<uint32_t, uint32_t>{8, 4} : std::pair<uint32_t, uint32_t>{16, 8}; };
  std::atomic<bool> sent{false};
  std::thread host([&] {
    for (uint32_t k = 0; k < kFrames; ++k) {
      const auto [w, h] = sizeOf(k);
      const std::vector<uint32_t> frame(size_t(w) * h, k);
      EXPECT_TRUE(player_->setFrame(w, h, frame.data()));
      std::this_thread::yield();
    }
    sent = true;
  });
  uint32_t seen = 0, lastSeen = 0;
  bool torn = false;
  for (int round = 0; round < 100000 && !torn; ++round) {
    const bool done = sent.load();
    manager_->syncDecode(context_.get());
    const uint32_t w = texture_->getWidth(), h = texture_->getHeight();
    const std::vector<uint32_t> t = readTexels(texture_->getZvkTexture(), w, h);
    if (w != 16 || h != 16) {   // something has arrived
      const uint32_t k = t[0];
      torn = k >= kFrames || sizeOf(k) != std::pair<uint32_t, uint32_t>{w, h} ||
             std::any_of(t.begin(), t.end(), [k](uint32_t v) { return v != k; });
      ++seen;
      lastSeen = k;
    }
    const void* pixels = nullptr;
    uint32_t pitch = 0;
    if (player_->getFrame(&pixels, &pitch)) {
      const uint32_t* p = static_cast<const uint32_t*>(pixels);
      const auto [fw, fh] = sizeOf(p[0]);
      torn = torn || pitch != fw * 4 || std::any_of(p, p + size_t(fw) * fh, [v = p[0]](uint32_t x) { return x != v; });
    }
    if (done && lastSeen == kFrames - 1) break;
  }
  host.join();
  EXPECT_FALSE(torn);
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(lastSeen, kFrames - 1);
  EXPECT_EQ(texture_->getWidth(), 16u);
  EXPECT_EQ(texture_->getHeight(), 8u);
}

}  // namespace
