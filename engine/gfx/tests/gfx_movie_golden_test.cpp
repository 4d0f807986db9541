// Movies through the clip steps and the manager: the order in which a model's clip steps reach its
// movie players, and the baker's movie screen standing on the lit set, its host-fed player given a
// generated sequence of frames (the first at a new size) through the renderer's frame steps, the
// last frame drawn through the deferred pass and compared with its reviewed picture at 320 x 180.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/externalmovieplayer.h"

namespace gfx::testing {
namespace {

using zu::gfx::scene::zuExternalMoviePlayer;
using zu::gfx::scene::zuExternalMoviePlayerFactory;
using zu::gfx::scene::zuMovieFrame;
using zu::gfx::scene::zuMoviePlayer;
using zu::gfx::scene::zuMoviePlayerEntry;
using zu::gfx::scene::zuMoviePlayerFactory;
using zu::gfx::scene::zuMoviePlayerManager;

constexpr uint32_t kMovieGoldenWidth = LitSetFrameTest::kFrameWidth, kMovieGoldenHeight = LitSetFrameTest::kFrameHeight;

// Writes down the clip steps it is given; its current frame is 7.
class ClipStepPlayer final : public zuMoviePlayer {
public:
  explicit ClipStepPlayer(std::vector<std::string>* steps) : steps_(steps) {}
  int32_t state() const override { return 6; }
  void close() override {}
  bool needsDecode() override { return false; }
  void decode(zuMoviePlayerEntry*) override {}
  bool takeFrame(zuMovieFrame*) override { return false; }
  void frameConsumed() override {}
  bool open(const char*) override { return true; }
  void play() override {}
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }
  void advance(int32_t delta) override { steps_->push_back("advance " + std::to_string(delta)); }
  void resetFrame() override { steps_->push_back("reset"); }
  int32_t currentFrame() const override {
    steps_->push_back("current");
    return 7;
  }
  void seek(int32_t frame) override { steps_->push_back("seek " + std::to_string(frame)); }

private:
  std::vector<std::string>* steps_;
};

struct ClipStepFactory final : zuMoviePlayerFactory {
  std::vector<std::string>* steps;
  zuMoviePlayer* createPlayer(const zuShortName16&, zuDevice*, void*) override { return new ClipStepPlayer(steps); }
};

class MovieFrameTest : public LitSetFrameTest {
protected:
  void makeFrame(zuMoviePlayerFactory* factory) {
    manager_ = std::make_unique<zuMoviePlayerManager>();
    manager_->initialise(factory, 1);
    frame_ = std::make_unique<LitSetFrame>(device_, kMovieGoldenWidth, kMovieGoldenHeight);
    screen_ = frame_->addModel("movie_screen.scn", LitSetFrame::placement(0.0f, 2.0f, 0.0f, -1.2f, 0.5f));
  }
  void releaseBeforeDevice() override {
    if (manager_) manager_->shutdown();
    manager_.reset();
  }

  std::unique_ptr<zuMoviePlayerManager> manager_;
  zu::gfx::scene::zuModel* screen_ = nullptr;
};

TEST_F(MovieFrameTest, TheClipStepsReachTheMoviePlayersInOrder) {
  std::vector<std::string> steps;
  auto* factory = new ClipStepFactory;
  factory->steps = &steps;
  makeFrame(factory);
  ASSERT_NE(screen_, nullptr);
  ASSERT_EQ(screen_->moviePlayers().size(), 1u);
  screen_->resetClipMarks();
  screen_->advanceClips(1000);
  screen_->syncMovies();
  EXPECT_EQ(steps, (std::vector<std::string>{"reset", "advance 1000", "current", "seek 7", "reset"}));
}

// Frame k of the sequence, 64 x 36: eight upright colour bars moved k bars to the right, a white
// square stepping down the left edge by k x 8 rows, and a dark bottom row.
std::vector<uint32_t> sequenceFrame(uint32_t k) {
  static const uint32_t kBars[8] = {0xFFFFFFFFu, 0xFF00FFFFu, 0xFFFFFF00u, 0xFF00FF00u,
                                    0xFFFF00FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFF202020u};
  std::vector<uint32_t> f(64 * 36);
  for (uint32_t y = 0; y < 36; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint32_t v = kBars[(x / 8 + 8 - k % 8) % 8];
      if (x < 8 && y >= k * 8 && y < k * 8 + 8) v = 0xFFFFFFFFu;
      if (y >= 32) v = 0xFF101010u;
      f[y * 64 + x] = v;
    }
  return f;
}

TEST_F(MovieFrameTest, AGeneratedSequenceShowsOnTheMovieScreen) {
  makeFrame(new zuExternalMoviePlayerFactory);
  ASSERT_NE(screen_, nullptr);
  ASSERT_EQ(screen_->moviePlayers().size(), 1u);
  auto* player = static_cast<zuExternalMoviePlayer*>(screen_->moviePlayers()[0]);
  zuContext* context = device_->getBackBufferContext();
  for (uint32_t k = 0; k < 4; ++k) {
    const std::vector<uint32_t> f = sequenceFrame(k);
    ASSERT_TRUE(player->setFrame(64, 36, f.data()));
    // The renderer's order: the clip steps with the scene, the decodes, the uploads, the frame.
    screen_->resetClipMarks();
    screen_->advanceClips(1000);
    screen_->syncMovies();
    manager_->scheduleDecodes();
    manager_->syncDecode(context);
    manager_->collectRetired();
    frame_->render();
  }
  frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
  const char* file = "lit_set_movie_screen.png";
  zvk::testing::compareWithReference(frame_->backBuffer(kMovieGoldenWidth, kMovieGoldenHeight), kMovieGoldenWidth, kMovieGoldenHeight,
                                     std::string(QEL_GFX_TEST_DATA_DIR) + "/" + file, file);
}

}  // namespace
}  // namespace gfx::testing
