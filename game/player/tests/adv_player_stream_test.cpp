// Image streaming on a windowless instance over llvmpipe: requests, the loader step with its four
// loads in flight, numbered sequences, movies starting alone, and the look-ahead pass that keeps
// what the next commands use and follows the memory in use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "mkmedia/tests/fixtures.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_script_engine.h"
#include "zu/tov/tov.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::TempDataRoot;

TEST(AdvImageNames, SplitAtTheLastBangAndDot) {
  struct Case {
    const char* path;
    const char* extension;
    const char* variant;
    const char* base;
  };
  const Case cases[] = {
      {"chr/anim_007!2.png", ".png", "!2", "chr/anim_007"},
      {"chr/anim_007.png", ".png", "", "chr/anim_007"},
      {"chr/hero!1", "", "!1", "chr/hero"},
      {"chr/hero", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AdvImageNameParts parts = splitImageName(c.path);
    EXPECT_EQ(parts.extension, c.extension);
    EXPECT_EQ(parts.variant, c.variant);
    EXPECT_EQ(parts.base, c.base);
  }
  EXPECT_EQ(memoryPeakLabel(uint64_t(96) << 20, "game/scr/a.xml", 120), "最大 96MB in a.xml 120");
}

class AdvImageStreaming : public ::testing::Test {
 protected:
  void SetUp() override {
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.specRoot = player.absoluteSpecRoot = data.spec();
  }
  std::string png(const std::string& relative) { return data.writePng("data_spec/adv/" + relative); }
  // Loader steps until nothing is pending (the engine's loader threads do the work).
  void drain() {
    for (int i = 0; i < 2000 && (!player.pendingLoads.empty() || !player.imageRequests.empty()); ++i) {
      player.stepLoader();
      advClock().sleepTicks(kAdvTicksPerMillisecond);
    }
  }
  void settle() {
    drain();
    for (int i = 0; i < 2000 && player.loadsPending(); ++i) advClock().sleepTicks(kAdvTicksPerMillisecond);
  }

  TempDataRoot data;
  EngineInstance engine{data};
  AdvPlayer player;
};

TEST_F(AdvImageStreaming, RequestsAreQueuedOnce) {
  const std::string room = png("game/bg/room.png");
  player.requestImage(room);
  player.requestImage(room);
  player.requestImage(data.spec() + "game/chr/en!hero.png");
  player.requestImage("");
  ASSERT_EQ(player.imageRequests.size(), 1u);
  player.stepLoader();
  EXPECT_TRUE(player.imageRequests.empty());
  player.requestImage(room);  // pending
  EXPECT_TRUE(player.imageRequests.empty());
  settle();
  ASSERT_EQ(player.loadedImages.count(room), 1u);
  player.requestImage(room);  // loaded
  EXPECT_TRUE(player.imageRequests.empty());
  EXPECT_TRUE(player.loadedImages[room]->isReady());
  EXPECT_NE(player.loadedImages[room]->getTexture(0), nullptr);
}

TEST_F(AdvImageStreaming, NumberedSequencesIssueEveryFrameThatExists) {
  std::vector<std::string> frames;
  for (int i = 0; i < 12; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "game/chr/anim_%03d$.png", i);
    frames.push_back(png(name));
  }
  png("game/chr/anim_020$.png");  // a gap: still found, the search covers the whole range
  const std::string first = png("game/chr/anim_000.png");
  const std::string plain = png("game/chr/hero.png");
  const std::string percent = png("game/chr/50%d_0.png");
  const std::string percentFrame = png("game/chr/50%d_0$.png");
  const std::string longRun = png("game/chr/run_0000000000000000000000000.png");
  const std::string longFrame = png("game/chr/run_0000000000000000000000000$.png");
  frames.push_back(data.spec() + "game/chr/anim_020$.png");

  struct Case {
    std::string path;
    std::vector<std::string> issued;
  };
  std::vector<std::string> animation = {first};
  animation.insert(animation.end(), frames.begin(), frames.end());
  const Case cases[] = {
      {first, animation},
      {plain, {plain}},  // no trailing digits: only itself
      {percent, {percent, percentFrame}},  // a '%' in the name is a character
      {longRun, {longRun, longFrame}},  // 25 digits: the probe stops at 1024
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    player.requestImage(c.path);
    player.stepLoader();
    ASSERT_EQ(player.pendingLoads.count(c.path), 1u);
    const AdvPendingLoad& load = player.pendingLoads.at(c.path);
    EXPECT_EQ(std::vector<std::string>(load.toIssue.begin(), load.toIssue.end()), c.issued);
    settle();
    ASSERT_EQ(player.loadedImages.count(c.path), 1u);
    EXPECT_EQ(player.loadedImages[c.path]->getFrameCount(), static_cast<int>(c.issued.size()));
    EXPECT_TRUE(player.loadedImages[c.path]->isReady());
  }
}

TEST_F(AdvImageStreaming, AtMostFourLoadsAreInFlight) {
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) paths.push_back(png("game/bg/b" + std::string(1, char('a' + i)) + ".png"));
  for (const std::string& path : paths) player.requestImage(path);
  player.stepLoader();
  EXPECT_EQ(player.pendingLoads.size(), 4u);
  EXPECT_EQ(player.imageRequests.size(), 6u);
  settle();
  EXPECT_EQ(player.loadedImages.size(), 10u);
}

class ManualMovieManager {
 public:
  ManualMovieManager() {
    mk::sound::clock::setManual(true);
    mk::movie::MovieManager::createInstance();
  }
  ~ManualMovieManager() {
    mk::movie::MovieManager::releaseInstance();
    mk::sound::clock::setManual(false);
  }
};

TEST_F(AdvImageStreaming, AMovieWaitsForTheOtherLoadsAndStartsAlone) {
  ManualMovieManager movies;
  std::vector<uint8_t> clip = mk_test::readFixture("movie_160.ogv");
  const std::string movie = data.write("data_spec/adv/game/bg/sea.ogv", std::string(clip.begin(), clip.end()));
  const std::string room = png("game/bg/room.png");
  const std::string street = png("game/bg/street.png");
  AdvLogCapture log;
  // A loaded image that is not ready holds the movie, and what is queued behind it, in the queue.
  player.loadedImages["loading"] = testing::failedSource();
  player.requestImage(movie);
  player.requestImage(street);
  player.stepLoader();
  EXPECT_EQ(player.imageRequests.size(), 2u);
  EXPECT_TRUE(player.pendingLoads.empty());
  player.loadedImages.erase("loading");
  // Then the movie is taken and nothing else starts in its step, nor in the step that opens it.
  player.stepLoader();
  ASSERT_EQ(player.pendingLoads.count(movie), 1u);
  EXPECT_TRUE(player.pendingLoads.at(movie).movie);
  EXPECT_EQ(player.imageRequests.front(), street);
  player.stepLoader();
  ASSERT_EQ(player.loadedImages.count(movie), 1u);
  EXPECT_TRUE(player.loadedImages[movie]->isMovie());
  EXPECT_EQ(log.count(200, "\nstart movie..."), 1);
  EXPECT_EQ(player.imageRequests.front(), street);
  EXPECT_TRUE(player.pendingLoads.empty());
  // While the movie has not started, every readiness question waits for the queue.
  EXPECT_FALSE(player.isImageReady(room));
}

TEST_F(AdvImageStreaming, TheLookAheadKeepsWhatTheNextCommandsUseAndPatterns) {
  data.write("data_spec/adv/game/scr/a.xml", "<node/>");
  auto root = player.scriptEngine->loadScript(
      "game/scr/a.xml", "<node><wait time=\"1\"/><bg id=\"room\"/><resolve/><bg id=\"street\"/></node>");
  ASSERT_NE(root, nullptr);
  player.scriptEngine->setCurrent(root->getFirstChild());
  const std::string room = png("game/bg/room.png");
  const std::string street = png("game/bg/street.png");
  const std::string old = png("game/bg/old.png");
  const std::string pattern = png("game/pattern/wipe.png");
  for (const std::string& path : {room, street, old, pattern}) player.loadedImages[path] = testing::readySource();
  AdvRef<AdvImageSource> kept = player.loadedImages[old];
  player.runLookAheadPass();
  EXPECT_TRUE(player.resourcePassDone);
  EXPECT_EQ(player.loadedImages.count(room), 1u);
  EXPECT_EQ(player.loadedImages.count(street), 1u);
  EXPECT_EQ(player.loadedImages.count(pattern), 1u);
  EXPECT_EQ(player.loadedImages.count(old), 0u);
  EXPECT_TRUE(player.releaseList.empty());
  EXPECT_EQ(kept->referenceCount(), 1);  // only ours is left
  // The peak figure names the command's script and line.
  EXPECT_NE(player.memoryPeakText.find("MB in a.xml "), std::string::npos) << player.memoryPeakText;
}

TEST(AdvLookAheadDepth, StepsTowardTheBaseAndShrinksUnderMemoryPressure) {
  TempDataRoot data;
  EngineInstance engine(data, true);
  AdvPlayer player;
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  std::vector<int32_t> depths;
  for (int i = 0; i < 3; ++i) {
    player.runLookAheadPass();
    depths.push_back(player.lookAheadDepth);
  }
  EXPECT_EQ(depths, (std::vector<int32_t>{2, 3, 4}));
  // Low resolution with the budget used up: the base falls to 1, the depth one step a pass.
  player.lowResolution = true;
  player.memoryBudget = 0;
  depths.clear();
  for (int i = 0; i < 4; ++i) {
    player.runLookAheadPass();
    depths.push_back(player.lookAheadDepth);
  }
  EXPECT_EQ(depths, (std::vector<int32_t>{3, 2, 1, 1}));
  // A known hardware generation asks for the low-resolution restart outside low resolution.
  player.lowResolution = false;
  player.hwSpecGeneration = 2;
  player.runLookAheadPass();
  EXPECT_TRUE(player.recoveryRequested);
}

// In low resolution the base (12) shrinks in proportion to the free share of the window: half of it
// free looks 6 ahead. The depth, a step a pass, settles on the base.
TEST(AdvLookAheadDepth, TheBaseShrinksWithTheFreeShareOfTheWindow) {
  TempDataRoot data;
  EngineInstance engine(data, true);
  AdvPlayer player;
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  player.lowResolution = true;
  tovMemoryUtilizationStatus status{};
  status.version = tovMEMORY_UTILIZATION_STATUS_VERSION;
  ASSERT_EQ(tovGetMemoryUtilizationStatus(AdvPlayer::engineInstance(), &status), tovSUCCESS);
  const int64_t used = static_cast<int64_t>(status.graphicsBytes);
  const int64_t window = player.memoryWindow;
  // A hundredth of the window over each share, so that what the engine allocates meanwhile does not
  // tip a truncation.
  const struct {
    double free;
    int32_t base;
  } rows[] = {{0.5, 6}, {0.25, 3}, {0.75, 9}, {2.0, 12}, {-1.0, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.free);
    player.memoryBudget = used + static_cast<int64_t>((row.free + 0.01) * static_cast<double>(window));
    for (int pass = 0; pass < 16; ++pass) player.runLookAheadPass();
    EXPECT_EQ(player.lookAheadDepth, row.base);
  }
}

TEST_F(AdvImageStreaming, FlushAndFinishEmptyTheQueues) {
  player.requestImage(png("game/bg/room.png"));
  player.requestImage(png("game/bg/street.png"));
  player.stepLoader();
  player.requestImage(png("game/bg/old.png"));
  bool flushed = false;
  for (int i = 0; i < 2000 && !flushed; ++i) {
    flushed = player.flushLoads();
    advClock().sleepTicks(kAdvTicksPerMillisecond);
  }
  EXPECT_TRUE(flushed);
  EXPECT_TRUE(player.imageRequests.empty());
  EXPECT_EQ(player.loadedImages.size(), 2u);
  EXPECT_TRUE(player.preloadAll());
}

}  // namespace
}  // namespace brisk::game
