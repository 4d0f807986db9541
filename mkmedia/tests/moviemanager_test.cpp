/*
 * Tests the movie manager and its clips, from paired creation and the task queue to complete
 * playback. Requests on a clip are posted as tasks and take effect in the manager's next update,
 * which is why most tests call update before they look at results. ManualMovies switches the
 * shared clock to manual mode, so decoding advances just when a test runs worker steps and the
 * outcome does not depend on thread timing. The end-to-end test needs that mode off and plays with
 * the real threads. Frames are identified by a number drawn as bars in the fixture's picture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "mkmedia/src/movie/movieclip.h"
#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/tests/movietest_support.h"
#include "mkmedia/tests/soundtest_support.h"

using namespace mk::movie;
using mk_test::DebugLines;

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// A movie manager in manual mode (no decode worker; step() runs one worker step).
class ManualMovies {
public:
  ManualMovies() {
    // Has to precede createInstance, since the mode decides whether the manager gets a decode
    // worker. The destructor undoes the two steps in reverse order.
    mk::sound::clock::setManual(true);
    MovieManager::createInstance();
    manager = static_cast<MovieManagerImpl*>(MovieManager::getInstance());
  }
  ~ManualMovies() {
    MovieManager::releaseInstance();
    mk::sound::clock::setManual(false);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) manager->videoManager()->runWorkerStep();
  }
  // The decoder clip does not exist yet when this returns; the next update creates it, so a test
  // that needs decoderClip() must update first.
  MovieClip* load(const std::string& fixture, int flags = 3073, int frames = 30) {
    return static_cast<MovieClip*>(manager->load(mk_test::fixturePath(fixture).c_str(), flags, frames));
  }
  // Updates (with two worker steps before each) until the clip presents; false when it never does.
  bool untilPresenting(IMovieClip* clip, int limit = 200) {
    // With the default limit a clip that cannot present gives up after 200 updates instead of
    // looping forever.
    for (int i = 0; i < limit && !clip->isPresenting(); ++i) {
      step(2);
      manager->update(kFrame);
    }
    return clip->isPresenting();
  }
  MovieManagerImpl* manager = nullptr;
};

// The number the bars of the clip's pixel buffer show (RGBX rows packed at the video width).
int bufferNumber(IMovieClip* clip, int pictureTop, int pictureHeight) {
  const int width = int(clip->getWidth());
  // Samples the middle row of the picture: top 3 and height 90 give row 48. The width is read from
  // the clip, so its buffer must have been prepared.
  return mk_test::barsNumber(clip->getFrameData(), width * 4, 4, pictureTop + pictureHeight / 2, 160);
}

TEST(MovieManager, CreatesAndReleasesInPairs) {
  DebugLines log;
  mk::sound::clock::setManual(true);
  EXPECT_EQ(MovieManager::getInstance(), nullptr);
  MovieManager::createInstance();
  // No sound manager exists in this test; the movie manager logs that and is created all the same.
  EXPECT_EQ(log.count("sound manager is not created!"), 1);
  MovieManager* first = MovieManager::getInstance();
  // Creation is counted: a second call returns the same instance, and it takes two releases to
  // remove it.
  MovieManager::createInstance();
  EXPECT_EQ(MovieManager::getInstance(), first);
  MovieManager::releaseInstance();
  EXPECT_EQ(MovieManager::getInstance(), first);
  MovieManager::releaseInstance();
  EXPECT_EQ(MovieManager::getInstance(), nullptr);
  // The mode is global, and a test that left it on would stop the end-to-end test at its first
  // assertion.
  mk::sound::clock::setManual(false);
}

TEST(MovieManager, ThirtyRequestsBeforeAnUpdateDropTheThirtiethAndKeepOrder) {
  ManualMovies movies;
  MovieClip* clip = movies.load("movie_160.ogv");
  movies.manager->update(kFrame);  // loads the decoder clip
  ASSERT_NE(clip->decoderClip(), nullptr);
  // The queue must be empty here, or fewer than 29 of the following requests would fit.
  ASSERT_EQ(movies.manager->pendingTasks(), 0);
  for (int i = 1; i <= 29; ++i) clip->setPlaybackSpeed(float(i));
  EXPECT_EQ(movies.manager->pendingTasks(), 29);
  clip->setPlaybackSpeed(100.0f);  // the thirtieth: dropped
  EXPECT_EQ(movies.manager->pendingTasks(), 29);
  movies.manager->update(kFrame);
  // Tasks run in posting order, so the last accepted speed wins. A result of 100 would mean that
  // the queue had dropped an older request instead of the newest.
  EXPECT_FLOAT_EQ(clip->decoderClip()->getTimer()->getSpeed(), 29.0f);
  EXPECT_FLOAT_EQ(clip->getPlaybackSpeed(), 29.0f);
}

TEST(MovieManager, UnknownTaskCodesOnlyLog) {
  DebugLines log;
  ManualMovies movies;
  MovieClip* clip = movies.load("movie_160.ogv");
  movies.manager->update(kFrame);
  // Posting accepts any code; the complaint is logged when the update runs the task.
  for (int code : {0, 3, 15, 16, 99}) movies.manager->postTask(code, clip->index(), 0);
  movies.manager->postTask(TASK_DELETE_THREAD, clip->index(), 0);
  movies.manager->postTask(TASK_PLAY_MOVIE, 7, 0);  // no clip at that index: ignored
  movies.manager->update(kFrame);
  for (int code : {0, 3, 15, 16, 99}) {
    EXPECT_EQ(log.count("unk task command (" + std::to_string(code) + ")\n"), 1) << code;
  }
  EXPECT_EQ(log.count("end THREAD\n"), 1);
}

// Data callbacks over stdio that record every path opened.
std::vector<std::string> gOpened;
// Records the path and forwards to the stdio callback, so the handle it returns suits the other
// callbacks, which stay at their defaults.
void* recordingOpen(const char* path, const char* mode) {
  gOpened.push_back(path);
  return defaultMovieDataCallbacks().open(path, mode);
}

TEST(MovieManager, CompanionSoundIsTheFirstOgvTurnedIntoKwdWhenThatFileExists) {
  // The mixer comes before the movies and is destroyed after them, so companion sounds have a
  // sound manager for as long as clips exist.
  mk_test::ManualSound sound;
  ManualMovies movies;
  MovieDataCallbacks callbacks = defaultMovieDataCallbacks();
  callbacks.open = recordingOpen;
  movies.manager->setDataCallbacks(&callbacks);
  // The list is shared by the whole file, so paths left from earlier use have to go before the
  // order is compared.
  gOpened.clear();

  MovieClip* with = movies.load("companion.ogv");
  MovieClip* without = movies.load("movie_160.ogv");  // movie_160.kwd does not exist
  // Here the directory also contains ".ogv". The first occurrence is the one replaced, giving
  // x.kwd/movie.ogv and not x.ogv/movie.kwd.
  const std::string odd = mk_test::fixturePath("x.ogv/movie.ogv");
  movies.manager->load(odd.c_str(), 3073, 30);
  movies.manager->load("no_extension", 3073, 30);
  movies.manager->update(kFrame);
  EXPECT_NE(with->companionSound(), nullptr);
  EXPECT_EQ(without->companionSound(), nullptr);
  const std::vector<std::string> expectedFirst = {mk_test::fixturePath("companion.kwd"),
                                                  mk_test::fixturePath("movie_160.kwd"),
                                                  mk_test::fixturePath("x.kwd/movie.ogv")};
  // The three companion lookups must come first and in load order; whatever is opened later is not
  // compared.
  ASSERT_GE(gOpened.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(gOpened.begin(), gOpened.begin() + 3), expectedFirst);
  for (const std::string& p : gOpened) EXPECT_NE(p, "no_extension.kwd");
}

TEST(MovieManager, FlagsZeroLoadAsRgbxWithAtLeastThirtyFrames) {
  ManualMovies movies;
  IMovieClip* clip = movies.manager->load(mk_test::fixturePath("movie_160.ogv").c_str(), 0, 5);
  movies.manager->update(kFrame);
  movies.manager->update(kFrame);
  // The requested 5 frames are raised to the minimum of 30.
  EXPECT_EQ(clip->getFrameQueueSize(), 30);
  ASSERT_NE(static_cast<MovieClip*>(clip)->decoderClip(), nullptr);
  EXPECT_EQ(static_cast<MovieClip*>(clip)->decoderClip()->getOutputMode(), 2);
}

TEST(MovieManager, ReleasingAnEarlierClipLeavesLaterClipsAndTheirTasksInPlace) {
  ManualMovies movies;
  IMovieClip* first = movies.load("movie_160.ogv");
  MovieClip* second = movies.load("movie_160.ogv");
  movies.manager->update(kFrame);
  ASSERT_EQ(second->index(), 1);
  // release takes the pointer by reference and sets it to null, which is why first is a plain
  // IMovieClip pointer.
  movies.manager->release(first);
  EXPECT_EQ(first, nullptr);
  // The entry is emptied, not erased. Tasks name their clip by index, so shifting the second clip
  // from 1 to 0 would send its tasks to the wrong entry.
  EXPECT_EQ(movies.manager->clips()[0], nullptr);
  EXPECT_EQ(movies.manager->clips()[1], second);
  EXPECT_EQ(movies.manager->videoManager()->clipCount(), 1);
  second->setPlaybackSpeed(2.0f);
  movies.manager->update(kFrame);
  EXPECT_FLOAT_EQ(second->getPlaybackSpeed(), 2.0f);
  MovieClip* third = movies.load("movie_160.ogv");
  EXPECT_EQ(third->index(), 0);  // the empty entry is reused
}

TEST(MovieClip, RgbxWithoutTexturePresentsPackedRowsOfTheShownFrame) {
  DebugLines log;
  ManualMovies movies;
  IMovieClip* clip = movies.load("movie_160.ogv", 3073, 30);
  // Before any update: the initial values.
  EXPECT_EQ(clip->getReadyFrames(), -2);
  EXPECT_FLOAT_EQ(clip->getProgressRate(), -1.0f);
  EXPECT_EQ(clip->isOpened(), 0);
  EXPECT_FALSE(clip->isReady());
  movies.manager->update(kFrame);  // the load task creates the decoder clip
  EXPECT_EQ(clip->isOpened(), 0);
  movies.manager->update(kFrame);  // the clip's first own step prepares its buffer
  EXPECT_EQ(clip->isOpened(), -1);
  EXPECT_EQ(clip->getTextureWidth(), 256);
  EXPECT_EQ(clip->getTextureHeight(), 128);
  EXPECT_FLOAT_EQ(clip->getWidth(), 160.0f);
  // The video is 96 rows high although the picture has 90; both texture sizes come from rounding
  // up the video size.
  EXPECT_EQ(log.count("****** videoWidth:160.000000 videoHeight:96.000000 powW:256 powH:128"), 1);
  clip->play();
  ASSERT_TRUE(movies.untilPresenting(clip));
  EXPECT_GE(clip->getReadyFrames(), 24);
  int lastShown = -1;
  for (int i = 0; i < 60; ++i) {
    movies.step(2);
    movies.manager->update(kFrame);
    const int shown = static_cast<MovieClip*>(clip)->displayedFrame();
    if (shown >= 0) {
      // A frame may stay on screen for several updates, so equal numbers are allowed but a step
      // back is not.
      EXPECT_GE(shown, lastShown);
      // Without a texture the buffer already holds the frame that displayedFrame names; there is
      // no lag of one frame as with the uploaded texture.
      EXPECT_EQ(bufferNumber(clip, 3, 90), shown);
      lastShown = shown;
    }
  }
  EXPECT_TRUE(clip->isReady());
  EXPECT_GT(lastShown, 30);
  // Cached getters answer what the previous update computed.
  clip->getFps();
  clip->getProgressRate();
  clip->isDone();
  movies.manager->update(kFrame);
  EXPECT_EQ(clip->getFps(), 30);
  EXPECT_GT(clip->getProgressRate(), 0.0f);
  EXPECT_FALSE(clip->isDone());
}

TEST(MovieClip, LargeVideoTakesAPowerOfTwoTextureAndThePictureRectangle) {
  ManualMovies movies;
  IMovieClip* clip = movies.load("movie_640.ogv", 3073, 30);
  movies.manager->update(kFrame);
  movies.manager->update(kFrame);
  EXPECT_EQ(clip->getTextureWidth(), 1024);
  EXPECT_EQ(clip->getTextureHeight(), 512);
  EXPECT_FLOAT_EQ(clip->getPictureLeft(), 0.0f);
  // Bottom and top are row positions within the video: 364 - 4 = 360 rows of picture.
  EXPECT_FLOAT_EQ(clip->getPictureBottom(), 4.0f);
  EXPECT_FLOAT_EQ(clip->getPictureRight(), 640.0f);
  EXPECT_FLOAT_EQ(clip->getPictureTop(), 364.0f);
  // The buffer holds the whole power-of-two texture in 4-byte pixels: 2 MiB.
  uint8_t* data = clip->getFrameData();
  ASSERT_NE(data, nullptr);
  data[1024 * 512 * 4 - 1] = 7;  // the last byte is the buffer's
  EXPECT_EQ(clip->getLoadState(), 0);
}

TEST(MovieClip, PlaysToTheEndAndReportsDone) {
  ManualMovies movies;
  IMovieClip* clip = movies.load("movie_160.ogv", 3073, 30);
  clip->play();
  ASSERT_TRUE(movies.untilPresenting(clip));
  // 600 updates of 1/30 s make 20 s of playing time, which bounds the loop if the clip does not
  // finish.
  for (int i = 0; i < 600 && !clip->isDone(); ++i) {
    movies.step(2);
    movies.manager->update(kFrame);
  }
  EXPECT_TRUE(clip->isDone());
  EXPECT_GE(static_cast<MovieClip*>(clip)->displayedFrame(), 290);
}

TEST(MovieClip, MissingMovieNeverBecomesReady) {
  ManualMovies movies;
  IMovieClip* clip = movies.load("missing.ogv", 3073, 30);
  for (int i = 0; i < 5; ++i) {
    movies.step();
    movies.manager->update(kFrame);
  }
  EXPECT_FALSE(clip->isReady());
  // A missing movie is not reported as done either, so code that waits for isDone needs a limit of
  // its own.
  EXPECT_FALSE(clip->isDone());
  // The same value as for a clip that loaded, so it cannot be used to detect a missing file.
  EXPECT_EQ(clip->getLoadState(), 0);
  EXPECT_FLOAT_EQ(clip->getAudioTime(), 0.0f);
}

TEST(MovieClip, CompanionSoundAheadOfThePicturePullsThePictureForwardOnce) {
  DebugLines log;
  mk_test::ManualSound sound;
  ManualMovies movies;
  MovieClip* clip = movies.load("companion.ogv", 3073, 30);
  // The clip presents before play() is called, so picture and sound both start from a prepared
  // state.
  ASSERT_TRUE(movies.untilPresenting(clip));
  ASSERT_NE(clip->companionSound(), nullptr);
  movies.step(2);
  movies.manager->update(kFrame);
  ASSERT_GE(clip->displayedFrame(), 0);
  clip->play();
  // An update of zero length runs the play task without advancing the picture.
  movies.manager->update(0.0f);
  sound.tick(50);  // the sound runs half a second ahead of the picture
  movies.manager->update(0.0f);
  EXPECT_EQ(log.count(" adjust\n"), 1);
  for (int i = 0; i < 30; ++i) {
    movies.step(2);
    // Three ticks are 30 ms, the same as the update below, so sound and picture now advance
    // together and no second adjustment is due.
    sound.tick(3);
    movies.manager->update(0.03f);
  }
  EXPECT_EQ(log.count(" adjust\n"), 1);
  // The picture jumped to the sound: 0.9 s of updates after a seek to about 0.95 s.
  EXPECT_GT(clip->displayedFrame(), 45);
}

}  // namespace

namespace {

TEST(MovieClip, KwdProviderServesTheWholeCompanionFile) {
  // mkstemp writes the final name into this array, so it must be writable.
  char path[] = "/tmp/mkmedia_kwd.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> bytes(1 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  const MovieDataCallbacks callbacks = defaultMovieDataCallbacks();
  MovieClip::KwdProvider provider(path, callbacks);
  EXPECT_EQ(provider.getSize("any"), 1048576);
  unsigned char out[6];
  // Ends exactly at the file size: 1048570 + 6 = 1048576.
  EXPECT_EQ(provider.readData("any", 1048570, out, 6), 6);
  EXPECT_EQ(out[5], bytes[1048575]);
  // One byte too many refuses the whole read; the five bytes that do exist are not returned as a
  // partial result.
  EXPECT_EQ(provider.readData("any", 1048571, out, 6), -1);  // past the end
  unlink(path);

  MovieClip::KwdProvider missing("/tmp/no_such_companion.kwd", callbacks);
  // Constructing a provider for an absent file is allowed; the failure shows up as -1 from each
  // call.
  EXPECT_EQ(missing.getSize("any"), -1);
  EXPECT_EQ(missing.readData("any", 0, out, 1), -1);
}

// Collects the frames the clip hands over, identified by their bars.
struct BarsListener : IMovieFrameListener {
  std::vector<int> shown;
  void onFrame(int format, const uint8_t* pixels, int width, int) override {
    EXPECT_EQ(format, 1);
    shown.push_back(mk_test::barsNumber(pixels, width * 4, 4, 48, 160));
  }
};

TEST(MovieEndToEnd, ProductionThreadsPlayTheWholeMovieAndLeaveNothingBehind) {
  // In manual mode there would be no decode worker and the loop below would run into its time
  // limit.
  ASSERT_FALSE(mk::sound::clock::isManual());
  // Lives outside the block so that it outlasts the clip that holds it and can be examined after
  // everything is released.
  BarsListener listener;
  {
    MovieManager::createInstance();
    MovieManager* movies = MovieManager::getInstance();
    IMovieClip* clip = movies->load(mk_test::fixturePath("movie_160.ogv").c_str(), 3073, 30);
    clip->setFrameListener(&listener);
    clip->play();
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (!clip->isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      movies->update(1.0f / 30.0f);
      // Deadlines are added up from the start time, so a slow update is caught up by shorter
      // sleeps instead of delaying all later ones.
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
    }
    EXPECT_TRUE(clip->isDone());
    movies->release(clip);
    MovieManager::releaseInstance();
  }
  ASSERT_FALSE(listener.shown.empty());
  // Repeated numbers pass; a frame shown out of order, or bars misread as a smaller number, fails.
  EXPECT_TRUE(std::is_sorted(listener.shown.begin(), listener.shown.end()));
  EXPECT_GE(listener.shown.back(), 290);
  // Counted after releaseInstance, so decode and conversion threads must have ended by the time it
  // returns.
  EXPECT_EQ(mk_test::threadsNamed("mkmedia_decode"), 0);
  EXPECT_EQ(mk_test::threadsNamed("mkmedia_conv"), 0);
}

}  // namespace

namespace {

TEST(MovieManager, DeviceLookupMatchesRowsByModelThirdNameAndCode) {
  ManualMovies movies;
  // Row order in the device table matters: model-two has several rows, and a lookup by model alone
  // yields the first one's 0x409 while code-3 selects 0x75. A new row placed above it would change
  // the first result. A device that matches no row gets 0x1.
  const struct {
    const char* model;
    const char* code;
    const char* third;
    int flags;
  } cases[] = {
      {"model-one", "", "", 0x7},           // first row: bytes 0 set, 1 clear
      {"", "", "", 0x7},                    // empty arguments match the first row
      {"model-two", "", "", 0x409},         // an empty code takes the first row of the model
      {"model-two", "code-3", "", 0x75},    // the code picks the model's later row
      {"other", "", "board-x", 0x1B},       // a row without a model matches by its third name
      {"other", "", "board-y", 0x1},        // nothing matches
  };
  for (const auto& c : cases) {
    EXPECT_EQ(movies.manager->lookupDeviceMode(c.model, c.code, c.third), c.flags) << c.model << "/" << c.code;
  }
  movies.manager->setDefaultOutputMode(0x81);
  EXPECT_EQ(movies.manager->getDefaultOutputMode(), 0x81);
}

}  // namespace
