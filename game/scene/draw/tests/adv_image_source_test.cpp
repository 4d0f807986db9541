// Image sources: stills over the engine's texture resources, and movies, on a clip that records what
// the source asks of it and on a fixture clip of the media library played in manual mode, whose
// frames reach the movie texture (read back from llvmpipe) with the bars of their numbers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/scene/draw/tests/adv_movie_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::ManualMovies;
using testing::TempDataRoot;

// Waits (on the test's own thread) until the source settles.
bool settles(AdvImageSource& source) {
  // The wait is bounded: 2000 polls with a 10 ms sleep between them, about 20 seconds in all. A
  // source that never settles makes the caller's ASSERT fail instead of hanging the run.
  for (int i = 0; i < 2000; ++i) {
    if (source.isReady() || source.hasFailed()) return true;
    advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
  }
  return false;
}

// Success here means only that the load was accepted. The case with img/none.png passes through
// this same expectation, so a missing file shows up later, on the source that holds the handle. On
// an error the test is marked failed, yet the handle is still returned.
tovHandleData* loadTexture(tovInstanceData* instance, const std::string& path) {
  tovResourceArgs args{tovRESOURCE_ARGS_VERSION, path.c_str(), 7, nullptr, nullptr};
  tovHandleData* handle = nullptr;
  EXPECT_EQ(tovLoadResource(instance, &args, &handle), tovSUCCESS) << path;
  return handle;
}

// The texture's pixels, rows packed.
std::vector<uint8_t> readBack(zvkTextureData* texture) {
  // A texture without a description yields an empty vector, so a caller must not index into the
  // result before it has made sure that the texture exists.
  const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
  if (!desc) return {};
  // Four bytes a pixel, so a 20 x 12 texture gives 960 bytes. Widening the first factor to size_t
  // keeps the whole product out of 32-bit arithmetic.
  std::vector<uint8_t> pixels(size_t(desc->extent.width) * desc->extent.height * 4);
  const zvkTextureSubresource level{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{desc->extent.width, desc->extent.height, 1};
  EXPECT_EQ(zvkReadTexture(texture, &level, &origin, &extent, uint32_t(pixels.size()), pixels.data()), zvkSUCCESS);
  return pixels;
}

TEST(AdvImageSources, StillsOverTextureResources) {
  TempDataRoot data;
  data.writePng("img/a.png", 8, 4);
  data.writePng("img/b.png", 2, 2);
  data.writePng("img/wide.png", 9000, 1);
  data.writePng("img/c.png", 20, 12);
  EngineInstance engine(data);
  ASSERT_NE(engine.instance, nullptr);
  struct Case {
    const char* label;
    std::vector<std::string> files;
    bool ready;
    // How many of the frames end up with a texture, which can be fewer than the files when one of
    // them fails.
    int textures;
    int32_t width, height;  // the first still's, clamped to 8..8192
  };
  // a.png is 8 x 4, so its height is raised to 8, and wide.png is 9000 x 1, which becomes 8192 x
  // 8. In the last row the first still has no size of its own and both sides fall back to 8, while
  // the second still loads and gives the single texture.
  const Case cases[] = {
      {"one still", {"ws://img/c.png"}, true, 1, 20, 12},
      {"two stills", {"ws://img/a.png", "ws://img/b.png"}, true, 2, 8, 8},
      {"a size past the limit", {"ws://img/wide.png"}, true, 1, 8192, 8},
      {"a missing file fails the source", {"ws://img/none.png", "ws://img/a.png"}, false, 1, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<tovHandleData*> handles;
    for (const std::string& file : c.files) handles.push_back(loadTexture(engine.instance, file));
    AdvRef<AdvImageSource> source(new AdvImageSource(nullptr, handles));
    // Settled includes failed, so this passes for the missing file too.
    ASSERT_TRUE(settles(*source));
    // One failed still is enough to settle the source while another may still be loading. The
    // texture count below needs all loads finished, hence the second wait with the same bound.
    for (int i = 0; i < 2000 && source->isLoading(); ++i) advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
    EXPECT_FALSE(source->isLoading());
    EXPECT_EQ(source->isReady(), c.ready);
    EXPECT_EQ(source->hasFailed(), !c.ready);
    EXPECT_FALSE(source->isMovie());
    // Stills have no movie to wait for, so they report the movie as done from the start.
    EXPECT_TRUE(source->isMovieDone());
    EXPECT_EQ(source->getFrameCount(), static_cast<int>(c.files.size()));
    int textures = 0;
    // Each comparison adds 0 or 1, so the sum is the number of frames with a texture.
    for (int i = 0; i < source->getFrameCount(); ++i) textures += source->getTexture(i) != nullptr;
    EXPECT_EQ(textures, c.textures);
    // One past the last frame and a negative index both answer null, so callers may probe out of
    // range.
    EXPECT_EQ(source->getTexture(source->getFrameCount()), nullptr);
    EXPECT_EQ(source->getTexture(-1), nullptr);
    EXPECT_EQ(source->getWidth(), c.width);
    EXPECT_EQ(source->getHeight(), c.height);
  }
  // A load that never started (a null handle) counts as failed; sizes fall back to 8.
  AdvRef<AdvImageSource> none(new AdvImageSource(nullptr, std::vector<tovHandleData*>{nullptr}));
  // The failure is known without any waiting, which is why there is no settles call here.
  EXPECT_TRUE(none->hasFailed());
  EXPECT_FALSE(none->isReady());
  EXPECT_FALSE(none->isLoading());
  EXPECT_EQ(none->getWidth(), 8);
  EXPECT_EQ(none->getHeight(), 8);
}

// ---- movies on a clip that records the source's calls

class RecordingClip : public mk::movie::IMovieClip {
 public:
  bool isReleaseMarked() override { return released; }
  bool isReady() override { return false; }
  // Only a flag is set. The clip lives on the test's stack and outlives its source, so it can
  // still be inspected, or used for another source, after the release.
  void markForRelease() override { calls.push_back("release"); released = true; }
  void update(float) override {}
  int isOpened() override { return 0; }
  // Installing and clearing the listener are logged differently, so a test can check when the
  // source detaches itself.
  void setFrameListener(mk::movie::IMovieFrameListener* l) override {
    calls.push_back(l ? "listener" : "no listener");
    listener = l;
  }
  float getHeight() override { return height; }
  float getWidth() override { return width; }
  float getPictureLeft() override { return 0; }
  float getPictureTop() override { return 0; }
  float getPictureRight() override { return 0; }
  float getPictureBottom() override { return 0; }
  int getTextureHeight() override { return 0; }
  int getTextureWidth() override { return 0; }
  uint8_t* getFrameData() override { return nullptr; }
  float getAudioGain() override { return 1; }
  void setAudioGain(float) override {}
  float getPlaybackSpeed() override { return 1; }
  void setPlaybackSpeed(float) override {}
  int getFrameQueueSize() override { return 0; }
  void setFrameQueueSize(int) override {}
  float getProgressRate() override { return 0; }
  int getReadyFrames() override { return 0; }
  int getFps() override { return 30; }
  void setAutoRestart(bool on) override { calls.push_back(on ? "auto restart" : "no auto restart"); }
  void switchPlayPause() override {}
  void switchPlayStop() override {}
  void play() override { calls.push_back("play"); }
  void stop() override { calls.push_back("stop"); }
  void pause() override { calls.push_back("pause"); }
  void restart() override {}
  void closeAudio() override {}
  bool openAudio() override { return false; }
  bool isPresenting() override { return false; }
  bool isPaused() override { return false; }
  // The query itself is logged, which lets a test count how often the clip is really asked and so
  // tell a cached answer from a fresh one.
  bool isDone() override {
    calls.push_back("done?");
    return done;
  }
  bool getAutoRestart() override { return false; }
  void enableSmoothing() override {}
  void seek(float) override {}
  float getDuration() override { return 0; }
  float getAudioTime() override { return 0; }
  int getLoadState() override { return loadState; }
  void setRgbxOutput() override {}
  void setBgrxOutput() override {}
  void reserved() override {}
  void* reservedPointer() override { return nullptr; }

  // Delivers a frame of one colour to the listener.
  void deliver(int kind, int w, int h, uint32_t rgba) {
    // The buffer dies when this method returns, so a listener that wants the frame later must copy
    // it inside onFrame. The size is four bytes a pixel whatever the kind.
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // The highest byte comes first in memory: 0x80402010 is stored as 80 40 20 10.
      pixels[i] = uint8_t(rgba >> 24);
      pixels[i + 1] = uint8_t(rgba >> 16);
      pixels[i + 2] = uint8_t(rgba >> 8);
      pixels[i + 3] = uint8_t(rgba);
    }
    // A listener must be installed; there is no null check, so a frame may be delivered only while
    // a source is attached.
    listener->onFrame(kind, pixels.data(), w, h);
  }

  std::vector<std::string> calls;
  // Not owned. It is the source that sets and clears this pointer.
  mk::movie::IMovieFrameListener* listener = nullptr;
  // Zero stands for a size the clip does not know yet, and a source over such a clip is not ready.
  float width = 0, height = 0;
  bool done = false;
  bool released = false;
  int loadState = 0;
};

TEST(AdvMovieSources, ConstructionHeadingAndRelease) {
  ManualMovies movies;
  AdvLogCapture log;
  // Declared before the sources because a source still calls its clip while it is being destroyed.
  RecordingClip clip;
  {
    AdvRef<AdvImageSource> paused(new AdvImageSource(&clip, false));
    // The listener is in place before the clip is told to pause or play, so the first frame cannot
    // slip past the source. The flag false ends in pause, true in play.
    EXPECT_EQ(clip.calls, (std::vector<std::string>{"no auto restart", "listener", "pause"}));
    EXPECT_EQ(clip.listener, paused.get());
    EXPECT_TRUE(paused->isMovie());
    EXPECT_FALSE(paused->isHeading());
    EXPECT_EQ(paused->getFrameCount(), 1);
    EXPECT_EQ(paused->movieState(), AdvImageSource::kMovieNew);
    // Ready once the clip knows its size, without a heading wait.
    EXPECT_FALSE(paused->isReady());
    // Fractions are cut off, not rounded: 160.5 gives 160 and 90.9 gives 90.
    clip.width = 160.5f;
    clip.height = 90.9f;
    EXPECT_TRUE(paused->isReady());
    EXPECT_EQ(paused->getWidth(), 160);
    EXPECT_EQ(paused->getHeight(), 90);
    EXPECT_FALSE(paused->isLoading());
    EXPECT_FALSE(paused->hasFailed());
    // Cleared so that the comparison after the block sees only what the destructor does.
    clip.calls.clear();
  }
  // The order matters: the listener goes first, so that neither stop nor release can deliver a
  // frame to a source that is being destroyed.
  EXPECT_EQ(clip.calls, (std::vector<std::string>{"no listener", "stop", "release"}));
  EXPECT_EQ(clip.listener, nullptr);

  clip.calls.clear();
  // The same clip serves a second source, so the mark left by the first one is taken back.
  clip.released = false;
  AdvRef<AdvImageSource> heading(new AdvImageSource(&clip, true));
  EXPECT_EQ(clip.calls, (std::vector<std::string>{"no auto restart", "listener", "play"}));
  EXPECT_TRUE(heading->isHeading());
  // A clip that could not be opened reports its load state.
  clip.loadState = 2;
  EXPECT_TRUE(heading->hasFailed());
  // For a movie, failed and loading do not exclude each other: with load state 2 both are true.
  // Code that waits for isLoading to end must therefore look at hasFailed as well.
  EXPECT_TRUE(heading->isLoading());
  clip.loadState = 0;
  // The first frame pauses the clip there.
  clip.calls.clear();
  clip.deliver(1, 4, 2, 0x10203040u);
  // The pause comes from inside onFrame, so the clip is already held by the time deliver returns.
  EXPECT_EQ(clip.calls, (std::vector<std::string>{"pause"}));
  EXPECT_FALSE(heading->isHeading());
  EXPECT_TRUE(heading->hasFrameArrived());
  EXPECT_EQ(heading->framesReceived(), 1);
  EXPECT_EQ(log.count(200, "ready movie heading"), 1);
  clip.deliver(2, 4, 2, 0x10203040u);
  // The heading ends once. A second frame is counted but neither logs the line again nor restarts
  // the wait.
  EXPECT_EQ(log.count(200, "ready movie heading"), 1);
  EXPECT_EQ(heading->framesReceived(), 2);
  // Three bytes a pixel are refused, each with its line, and not counted.
  clip.deliver(0, 4, 2, 0);
  // The buffer is as large as for the other kinds, so the refusal rests on the kind alone and not
  // on the amount of data.
  EXPECT_EQ(log.count(400, "非対応のピクセルフォーマットです"), 1);
  EXPECT_EQ(heading->framesReceived(), 2);
  heading.reset();
}

TEST(AdvMovieSources, AHeadingThatNeverArrivesHoldsAtMostOneHundredQueries) {
  ManualMovies movies;
  RecordingClip clip;
  clip.width = 64;
  clip.height = 32;
  AdvRef<AdvImageSource> source(new AdvImageSource(&clip, true));
  // Every isReady call uses up one step of the hold, so asking is not free of side effects. The
  // counter starts at 1 and ends as the number of the call that first said yes: with a limit of
  // 100, calls 1 to 100 say no and call 101 says yes. The bound of 1000 ends the loop if the hold
  // never does.
  int queries = 1;
  while (!source->isReady() && queries <= 1000) ++queries;
  EXPECT_EQ(queries, AdvImageSource::kHeadingWaitLimit + 1);
  // Giving up the wait does not end the heading; it ends only when a frame arrives.
  EXPECT_TRUE(source->isHeading());
  // Past the hold the size decides: a clip that knows none stays unready.
  clip.width = 0;
  EXPECT_FALSE(source->isReady());
  // A heading that arrives early ends the hold at once.
  RecordingClip early;
  early.width = 64;
  early.height = 32;
  AdvRef<AdvImageSource> second(new AdvImageSource(&early, true));
  EXPECT_FALSE(second->isReady());
  // The frame is 2 x 2 while the clip reports 64 x 32. Its arrival is what counts here, and the
  // size still comes from the clip.
  early.deliver(1, 2, 2, 0);
  EXPECT_TRUE(second->isReady());
}

TEST(AdvMovieSources, ThePlayerStartsStopsAndAsksDoneOncePerAdvance) {
  ManualMovies movies;
  RecordingClip clip;
  clip.width = 8;
  clip.height = 8;
  AdvRef<AdvImageSource> source(new AdvImageSource(&clip, false));
  AdvRef<AdvImagePlayer> player(new AdvImagePlayer(source.get()));
  EXPECT_TRUE(player->isMovie());
  EXPECT_FALSE(player->isFrameReady());
  // A movie is a single frame to the player however long it runs, so its order holds just index 0.
  EXPECT_EQ(player->makeReverseOrder(), std::vector<int32_t>{0});
  clip.calls.clear();
  player->advance(0.1f);
  player->advance(0.1f);
  // Two advances, one play: the source's state remembers that the movie was started, and the
  // second advance finds it playing.
  EXPECT_EQ(clip.calls, std::vector<std::string>{"play"});
  EXPECT_EQ(source->movieState(), AdvImageSource::kMoviePlaying);
  EXPECT_EQ(player->currentFrame(), 0);
  clip.calls.clear();
  EXPECT_FALSE(player->isDone());
  clip.done = true;
  EXPECT_FALSE(player->isDone());  // cached until the next advance
  player->advance(0.1f);
  EXPECT_TRUE(player->isDone());
  // Three isDone calls gave two questions. The first asked the clip, the second reused that
  // answer, and the advance in between made the third ask again.
  EXPECT_EQ(clip.calls, (std::vector<std::string>{"done?", "done?"}));
  // With the clip saying it is not done, the done answer after stop can come only from the stop
  // itself.
  clip.done = false;
  clip.calls.clear();
  player->stop();
  player->stop();
  // The second stop finds the source already stopped and does not reach the clip.
  EXPECT_EQ(clip.calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(source->movieState(), AdvImageSource::kMovieStopped);
  EXPECT_TRUE(player->isDone());
  EXPECT_TRUE(player->isFinished());
  // Finished: no more starts.
  player->advance(0.1f);
  EXPECT_EQ(clip.calls, std::vector<std::string>{"stop"});
}

class AdvMovieTextures : public ::testing::Test {
 public:
  // The order of the members counts: the engine is built over the data folder, so the folder must
  // exist first and, as members go in reverse order, be removed last.
  TempDataRoot data;
  EngineInstance engine{data};
  ManualMovies movies;
  AdvPlayer player;
};

TEST_F(AdvMovieTextures, AFrameBeforeTheTextureIsShownWhenItIsMade) {
  ASSERT_NE(engine.instance, nullptr);
  AdvLogCapture log;
  RecordingClip clip;
  AdvRef<AdvImageSource> source(new AdvImageSource(&clip, false));
  // No size: no texture, with its line.
  source->createMovieTexture(player);
  // A failed attempt leaves no mark: the call further down, made once the size is known, succeeds
  // on the same source.
  EXPECT_EQ(source->movieTexture(), nullptr);
  EXPECT_EQ(log.count(400, "FAILED TO CREATE MOVIE TEXTURE!"), 1);
  clip.width = 4;
  clip.height = 2;
  clip.deliver(1, 4, 2, 0x11223344u);
  clip.deliver(1, 4, 2, 0x80402010u);  // the newest is kept
  EXPECT_FALSE(source->isTextureUpdated());
  AdvRef<AdvImagePlayer> imagePlayer(new AdvImagePlayer(source.get()));
  // A frame waiting without a texture is not announced, since there would be nothing to draw it
  // from. It becomes new when the texture is made.
  EXPECT_FALSE(imagePlayer->hasNewFrame());
  source->createMovieTexture(player);
  zvkTextureData* texture = source->movieTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(imagePlayer->getTexture(), texture);
  // For a movie the index is ignored, unlike with stills, where an index out of range gives null.
  EXPECT_EQ(source->getTexture(5), texture);
  EXPECT_EQ(zvkGetTextureDesc(texture)->format, zvkFormat::R8G8B8A8_UNORM);
  EXPECT_TRUE(imagePlayer->hasNewFrame());
  std::vector<uint8_t> expected;
  // Eight pixels for 4 x 2, all of the second colour. The first frame delivered must have left no
  // trace.
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), {0x80, 0x40, 0x20, 0x10});
  EXPECT_EQ(readBack(texture), expected);
  imagePlayer->acknowledgeFrame();
  // New stays set until it is acknowledged; reading the texture does not clear it.
  EXPECT_FALSE(imagePlayer->hasNewFrame());
  // Made once; a later frame goes straight in.
  source->createMovieTexture(player);
  EXPECT_EQ(source->movieTexture(), texture);
  clip.deliver(2, 4, 2, 0x01020304u);
  EXPECT_TRUE(imagePlayer->hasNewFrame());
  EXPECT_EQ(readBack(texture)[0], 0x01);
  // A frame larger than the texture is refused by the GPU layer; the texture keeps its frame.
  clip.deliver(1, 8, 8, 0xFFFFFFFFu);
  // Had the 8 x 8 frame gone in, even partly, the first byte would be 0xFF.
  EXPECT_EQ(readBack(texture)[0], 0x01);
}

// The fixture's 160 x 90 picture (frame 160 x 96, the picture 3 rows down): its bars read at the
// picture's middle row.
constexpr int kBarsRow = 3 + 45;

TEST_F(AdvMovieTextures, FixtureFramesReachTheTextureWithTheirBars) {
  ASSERT_NE(engine.instance, nullptr);
  AdvLogCapture log;
  mk::movie::IMovieClip* clip = movies.manager->load(mk_test::fixturePath("movie_160.ogv").c_str(), 6145, -1);
  ASSERT_NE(clip, nullptr);
  AdvRef<AdvImageSource> source(new AdvImageSource(clip, true));
  // Heading: the clip plays to its first frame and stops there.
  for (int i = 0; i < 300 && !source->hasFrameArrived(); ++i) movies.step();
  ASSERT_TRUE(source->hasFrameArrived());
  EXPECT_EQ(log.count(200, "ready movie heading"), 1);
  ASSERT_TRUE(source->isReady());
  EXPECT_EQ(source->getWidth(), 160);
  // The frame has arrived but is still held by the source. Until createMovieTexture is called
  // there is no texture at all.
  EXPECT_EQ(source->getTexture(0), nullptr);
  source->createMovieTexture(player);
  zvkTextureData* texture = source->movieTexture();
  ASSERT_NE(texture, nullptr);
  const int width = source->getWidth();
  std::vector<uint8_t> pixels = readBack(texture);
  // Number 0 is the clip's first frame, so the heading kept it through the creation of the texture
  // and did not run ahead.
  EXPECT_EQ(mk_test::barsNumber(pixels.data(), width * 4, 4, kBarsRow, 160), 0);
  EXPECT_LE(mk_test::patternError(pixels.data(), width * 4, 4, kBarsRow, 160, 0), 8);
  // Held on the first frame while nobody plays it.
  for (int i = 0; i < 10; ++i) movies.step();
  // Ten more steps change nothing, because the heading paused the clip and no player has started
  // it.
  EXPECT_EQ(mk_test::barsNumber(readBack(texture).data(), width * 4, 4, kBarsRow, 160), 0);
  // Played through an image player: every new frame in the texture is the whole frame the clip handed
  // over (a tap between the clip and the source reads its number).
  struct Tap : mk::movie::IMovieFrameListener {
    void onFrame(int format, const uint8_t* pixels, int w, int h) override {
      // The number is read before the frame is passed on, so handed already matches when the
      // texture takes the new picture.
      handed = mk_test::barsNumber(pixels, w * 4, 4, kBarsRow, 160);
      source->onFrame(format, pixels, w, h);
    }
    AdvImageSource* source = nullptr;
    int handed = -1;
  } tap;
  tap.source = source.get();
  // This replaces the source as the clip's listener. From here on the source gets its frames only
  // through the tap.
  clip->setFrameListener(&tap);
  AdvRef<AdvImagePlayer> imagePlayer(new AdvImagePlayer(source.get()));
  // The first frame is still marked as new. Acknowledging it keeps it out of the loop, whose
  // numbers must be greater than 0.
  imagePlayer->acknowledgeFrame();
  int checked = 0;
  int last = 0;
  for (int i = 0; i < 90; ++i) {
    imagePlayer->advance(1.0f / 30.0f);
    movies.step();
    // Not every step brings a frame, so steps without one are passed over rather than compared
    // with an old number.
    if (!imagePlayer->hasNewFrame()) continue;
    imagePlayer->acknowledgeFrame();
    pixels = readBack(texture);
    const int number = mk_test::barsNumber(pixels.data(), width * 4, 4, kBarsRow, 160);
    EXPECT_EQ(number, tap.handed);
    EXPECT_LE(mk_test::patternError(pixels.data(), width * 4, 4, kBarsRow, 160, number), 8);
    // Strictly rising numbers rule out a repeated or reordered frame, while gaps are allowed.
    EXPECT_GT(number, last);
    last = number;
    ++checked;
  }
  // These bounds keep the loop from passing with nothing compared: of 90 steps at least 31 must
  // bring a frame, and the last number must be past 60.
  EXPECT_GT(checked, 30);
  EXPECT_GT(last, 60);
  EXPECT_EQ(log.startingWith("非対応").size(), 0u);
  imagePlayer->stop();
  EXPECT_TRUE(imagePlayer->isDone());
}

}  // namespace
}  // namespace brisk::game
