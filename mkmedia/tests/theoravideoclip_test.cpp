/*
 * Plays small Theora clips through the video manager and checks what is decoded, dropped, shown
 * and logged. Most tests use ManualVideo, where step() does the worker's decoding into the clip's
 * frame queue, update() moves the clip's clock, getNextFrame() picks the frame that is due and
 * pop() frees its place. The pictures carry their frame number as bars, so a test can compare what
 * a buffer really shows with the number the frame claims. The last test lets the manager's own
 * threads do the work and checks that they end with it.
 */
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "mkmedia/tests/movietest_support.h"

using namespace mk::theora;
using mk_test::DebugLines;
using mk_test::ManualVideo;

namespace {

constexpr float kTheoravideoclipFrame = 1.0f / 30.0f;

// The number the bars of a ready frame show (RGBX, 160x90 picture at the top of a 160x96 frame).
int shownNumber(TheoraVideoClip* clip, TheoraVideoFrame* f) {
  // Samples the middle row of the picture, not of the padded frame: a 90-row picture at offset 0
  // gives row 45. The stride counts pixels, hence the factor of 4 for bytes.
  const int row = clip->getSubFrameOffsetY() + clip->getSubFrameHeight() / 2;
  return mk_test::barsNumber(f->buffer, clip->getStride() * 4, 4, row, clip->getSubFrameWidth());
}

// Theora codes frames in blocks of 16 pixels, so 90 picture rows need 6 blocks, or 96 rows, and
// 360 need 23, or 368. Ten seconds at 30 frames a second make the 300 frames.
TEST(TheoraVideoClip, LoadsTheStreamAndLogsItsDuration) {
  DebugLines log;
  ManualVideo video;
  TheoraVideoClip* clip = video.open("movie_160.ogv");
  ASSERT_TRUE(clip->isLoaded());
  EXPECT_FLOAT_EQ(clip->getDuration(), 10.0f);
  EXPECT_EQ(clip->getNumFrames(), 300);
  EXPECT_EQ(clip->getWidth(), 160);
  EXPECT_EQ(clip->getHeight(), 96);
  EXPECT_EQ(clip->getSubFrameWidth(), 160);
  EXPECT_EQ(clip->getSubFrameHeight(), 90);
  EXPECT_FLOAT_EQ(clip->getFps(), 30.0f);
  EXPECT_FALSE(clip->hasAudio());
  EXPECT_EQ(log.count(": file duration is 10.000 seconds"), 1);
  EXPECT_EQ(clip->getName(), mk_test::fixturePath("movie_160.ogv"));

  TheoraVideoClip* big = video.open("movie_640.ogv");
  ASSERT_TRUE(big->isLoaded());
  EXPECT_EQ(big->getWidth(), 640);
  EXPECT_EQ(big->getHeight(), 368);
  EXPECT_EQ(big->getSubFrameHeight(), 360);
  // The frame has 8 spare rows, 4 of them before the picture. The buffer still holds the whole
  // frame: 640 * 368 * 4 = 942080 bytes.
  EXPECT_EQ(big->getSubFrameOffsetY(), 4);
  EXPECT_EQ(big->getFrameQueue()->frames().front()->bufferSize, 640 * 368 * 4);
}

TEST(TheoraVideoClip, NoPicturePageAtTheEndLeavesTheDurationUnknown) {
  DebugLines log;
  ManualVideo video;
  TheoraVideoClip* clip = video.open("movie_notail.ogv");
  ASSERT_TRUE(clip->isLoaded());
  // A duration of -1 stands for unknown; the clip counts as loaded all the same.
  EXPECT_FLOAT_EQ(clip->getDuration(), -1.0f);
  EXPECT_EQ(log.count(": unable to determine file duration!"), 1);
  // It still plays: decoding raises the duration as frames arrive.
  video.step(3);
  EXPECT_EQ(clip->getNumReadyFrames(), 3);
  EXPECT_GT(clip->getDuration(), 0.0f);
}

TEST(TheoraVideoClip, BrokenOrMissingInputDoesNotLoad) {
  ManualVideo video;
  EXPECT_FALSE(video.open("no_such_movie.ogv")->isLoaded());
  EXPECT_EQ(video.open("no_such_movie.ogv")->getName(), mk_test::fixturePath("no_such_movie.ogv"));
  EXPECT_FALSE(video.open("sine_2ch.ogg")->isLoaded());  // Ogg without a picture stream
  // A clip that fails to load is still created and stays registered with the manager, so the three
  // opens so far count as three.
  EXPECT_EQ(video.manager->clipCount(), 3);
  video.step(2);  // a clip that did not load is offered to the worker and answers -1
  EXPECT_EQ(video.open("no_such_movie.ogv")->decodeNextFrame(), -1);
}

// movie_160.ogv with its identification header claiming a frame of the given macroblocks; a picture of
// 0 x 0 keeps the file's own picture rectangle, any other fills the frame from its corner.
std::vector<uint8_t> clipClaimingFrame(int blocksWide, int blocksHigh, bool pictureFillsFrame) {
  std::vector<uint8_t> bytes = mk_test::readFixture("movie_160.ogv");
  EXPECT_GT(bytes.size(), 100u);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // libogg lends the buffer, and ogg_sync_wrote() then tells it how much was filled. The page
  // found afterwards points into that memory, so it must be copied out before ogg_sync_clear().
  char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, long(bytes.size()));
  ogg_page page;
  EXPECT_EQ(ogg_sync_pageout(&sync, &page), 1);
  // The first body byte is the packet type, so the codec's name starts at the second. This makes
  // sure the offsets patched below fall in the identification header.
  EXPECT_EQ(std::memcmp(page.body + 1, "theora", 6), 0);
  // Writes a number with its highest byte first, as the header stores it: 1025 in two bytes
  // becomes 0x04, 0x01.
  auto put = [&page](int at, int bytesLong, uint32_t v) {
    for (int i = 0; i < bytesLong; ++i) page.body[at + i] = uint8_t(v >> (8 * (bytesLong - 1 - i)));
  };
  put(10, 2, uint32_t(blocksWide));
  put(12, 2, uint32_t(blocksHigh));
  if (pictureFillsFrame) {
    put(14, 3, uint32_t(blocksWide * 16));
    put(17, 3, uint32_t(blocksHigh * 16));
    put(20, 2, 0);  // picture offset
  }
  // The page checksum covers the body, so after the patch it has to be computed anew; with the old
  // one libogg would reject the page and the size check would never be reached.
  ogg_page_checksum_set(&page);
  // The first page starts at byte 0 and its length is unchanged, so header and body go back in
  // place and the following pages stay where they were.
  std::memcpy(bytes.data(), page.header, size_t(page.header_len));
  std::memcpy(bytes.data() + page.header_len, page.body, size_t(page.body_len));
  ogg_sync_clear(&sync);
  return bytes;
}

TEST(TheoraVideoClip, FramesBeyondTheLargestTextureOrPixelBoundAreRefusedBeforeTheCodec) {
  // Sides up to 16384 pixels and 8192 x 4320 pixels in all load; a header claiming more is refused
  // with a line before the codec or the frame queue sizes anything for it (the 176 x 589968 frame
  // used to keep the codec allocating for over a minute).
  const struct {
    const char* what;
    int blocksWide, blocksHigh;
    bool refused;
  } cases[] = {
      {"65535 x 65535 blocks", 0xFFFF, 0xFFFF, true},
      {"176 x 589968", 11, 36873, true},
      {"749744 x 144", 46859, 9, true},
      {"16400 wide", 1025, 6, true},
      {"16400 high", 10, 1025, true},
      {"8192 x 4336: sides fit, pixels do not", 512, 271, true},
      {"16384 wide", 1024, 6, false},
      {"8192 x 4320", 512, 270, false},
  };
  // The pixel bound is 8192 * 4320 = 35389440 and is itself allowed. With 271 blocks the height is
  // 4336, which makes 35520512 and is refused though both sides fit. 1025 blocks make 16400
  // pixels, over the side limit of 16384 even though 16400 x 96 is far below the pixel bound.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DebugLines log;
    ManualVideo video;
    mk::movie::LoadMovieOption option;
    option.sourceKind = mk::movie::LoadMovieOption::kMemory;
    option.name = "huge";
    // Refused cases keep the file's small picture rectangle, so only the claimed frame size can be
    // the cause. Accepted cases claim a picture as large as the frame.
    option.data = std::make_shared<std::vector<uint8_t>>(clipClaimingFrame(c.blocksWide, c.blocksHigh, !c.refused));
    // Grey output and no queued frames: an accepted clip costs only the codec's own tables.
    TheoraVideoClip* clip = video.manager->createVideoClip(
        mk::movie::MovieDataSource::createMovieDataSource(option, nullptr), kOutputGrey, 0);
    EXPECT_EQ(clip->isLoaded(), !c.refused);
    EXPECT_EQ(clip->refusedPicture(), c.refused);
    const std::string line = "huge: frame " + std::to_string(c.blocksWide * 16) + " x " +
                             std::to_string(c.blocksHigh * 16) +
                             " refused (a movie frame has 1 to 16384 pixels a side, 35389440 in all)";
    // An accepted size must not log the line, and a refused one logs it exactly once.
    EXPECT_EQ(log.count(line), c.refused ? 1 : 0);
    if (!c.refused) {
      EXPECT_EQ(clip->getWidth(), c.blocksWide * 16);
    }
  }
}

TEST(TheoraVideoClip, DecodedFramesMatchTheGeneratedPictures) {
  struct Case {
    const char* fixture;
    int mode;
  };
  for (const Case c : {Case{"movie_160.ogv", 2}, Case{"movie_444.ogv", 2}, Case{"movie_160.ogv", 1}}) {
    ManualVideo video;
    TheoraVideoClip* clip = video.open(c.fixture, c.mode, 8);
    ASSERT_TRUE(clip->isLoaded()) << c.fixture;
    const int bytes = bytesPerPixel(c.mode);
    const int row = clip->getSubFrameOffsetY() + clip->getSubFrameHeight() / 2;
    // Each round decodes one frame and moves the clock by one frame time, so frame n is due in
    // round n. The clock must move before the frame is asked for, because at time 0 not even the
    // first one is due.
    for (int n = 0; n < 20; ++n) {
      video.step();
      clip->update(kTheoravideoclipFrame);
      TheoraVideoFrame* f = clip->getNextFrame();
      ASSERT_NE(f, nullptr) << c.fixture << " frame " << n;
      EXPECT_EQ(f->frameNumber, n);
      EXPECT_EQ(mk_test::barsNumber(f->buffer, clip->getStride() * bytes, bytes, row, 160), n);
      // The bars must give the exact number, but the pixel values may be off by up to 12, since
      // the codec is lossy.
      EXPECT_LE(mk_test::patternError(f->buffer, clip->getStride() * bytes, bytes, row, 160, n), 12)
          << c.fixture << " frame " << n;
      // Frees the place in the queue; without it the 8 places could not take 20 frames.
      clip->getFrameQueue()->pop();
    }
  }
}

TEST(TheoraVideoClip, OldFramesAreDroppedOnceTheClockIsAFifthAheadButShownWithinATenth) {
  ManualVideo video;
  TheoraVideoClip* clip = video.open("movie_160.ogv", 2, 16);
  video.step(16);
  ASSERT_EQ(clip->getNumReadyFrames(), 16);
  TheoraVideoFrame* oldest = clip->getFrameQueue()->getFirstAvailableFrame();
  ASSERT_NE(oldest, nullptr);

  // The clock is 0.05 s past the oldest frame, which is within the tenth, so the frame is shown
  // late and nothing is dropped.
  clip->getTimer()->seek(oldest->timeToDisplay + 0.05f);
  TheoraVideoFrame* shown = clip->getNextFrame();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->frameNumber, 0);
  EXPECT_EQ(clip->getDroppedFrames(), 0);

  // Now the clock is 0.25 s past it, so frames are dropped until one is at most a tenth behind.
  clip->getTimer()->seek(oldest->timeToDisplay + 0.25f);
  shown = clip->getNextFrame();
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(shown->frameNumber, 0);
  EXPECT_GE(shown->timeToDisplay, clip->getTimer()->getTime() - 0.1f);
  // Numbers start at 0 and nothing was dropped before, so the shown number equals the count of
  // drops: if frame 5 is shown, frames 0 to 4 went.
  EXPECT_EQ(clip->getDroppedFrames(), shown->frameNumber);

  // Before the first frame's time nothing shows.
  clip->getTimer()->seek(0.0f);
  clip->seek();  // no request: nothing
  EXPECT_EQ(clip->getNextFrame(), nullptr);
}

TEST(TheoraVideoClip, SeekToStartRestartsAndSeekElsewhereStartsAtAKeyframe) {
  DebugLines log;
  ManualVideo video;
  TheoraVideoClip* clip = video.open("movie_160.ogv", 2, 8);
  video.step(8);
  clip->setSeekRequest(0.0f);
  // One step both serves the request, which goes back to -1, and decodes frame 0. Going to the
  // start needs no search, so no seek line is logged.
  video.step();
  EXPECT_FLOAT_EQ(clip->getSeekRequest(), -1.0f);
  EXPECT_EQ(log.count("[seek]"), 0);
  TheoraVideoFrame* f = clip->getFrameQueue()->getFirstAvailableFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->frameNumber, 0);
  EXPECT_EQ(shownNumber(clip, f), 0);

  // Drops the lines of the first seek, so the counts and the scan below see only the second.
  log.lines.clear();
  // 5.5 s at 30 frames a second is frame 165, and with a keyframe every 30 frames the nearest one
  // before it is 150.
  clip->setSeekRequest(5.5f);  // frame 165; its keyframe is 150
  video.step(3);
  EXPECT_EQ(log.count("[seek]: skipped "), 1);
  EXPECT_FLOAT_EQ(clip->getTimer()->getTime(), 5.5f);
  // The first picture decoded after the search is a keyframe; the ones before the clock drop.
  int firstDecoded = -1;
  for (const std::string& line : log.lines) {
    const size_t at = line.find(": pre-dropped frame ");
    if (at != std::string::npos) {
      // The searched text is 20 characters long, so the number starts right behind it; stoi stops
      // at the first character that is not a digit.
      firstDecoded = std::stoi(line.substr(at + 20));
      break;
    }
  }
  // If no such line was logged, the value is still -1 and -1 % 30 is -1, so the check fails
  // instead of passing unnoticed.
  EXPECT_EQ(firstDecoded % 30, 0) << firstDecoded;
  EXPECT_LE(firstDecoded, 165);
  f = clip->getFrameQueue()->getFirstAvailableFrame();
  ASSERT_NE(f, nullptr);
  // One frame either way is accepted, as the display times and the clock are floats.
  EXPECT_GE(f->frameNumber, 164);
  EXPECT_LE(f->frameNumber, 166);
  EXPECT_EQ(shownNumber(clip, f), f->frameNumber);
}

TEST(TheoraVideoClip, PlaysToTheEndAndLoopsAcrossTheSeam) {
  for (bool looping : {false, true}) {
    DebugLines log;
    ManualVideo video;
    TheoraVideoClip* clip = video.open("movie_160.ogv", 2, 8);
    clip->setAutoRestart(looping);
    std::vector<int> shown;
    int lastShownIteration = 0;
    // 420 ticks of 1/30 s are 14 s, enough for the 10 s clip to finish or to loop and run about 4
    // s into its second pass, but not to loop twice.
    for (int tick = 0; tick < 420 && !clip->isDone(); ++tick) {
      // Two decodes for each tick keep the decoder ahead of the clock, which uses one frame a
      // tick.
      video.step(2);
      clip->update(kTheoravideoclipFrame);
      if (TheoraVideoFrame* f = clip->getNextFrame()) {
        if (shown.empty() || shown.back() != f->frameNumber) shown.push_back(f->frameNumber);
        EXPECT_EQ(shownNumber(clip, f), f->frameNumber);
        lastShownIteration = clip->getLastShownIteration();
        clip->getFrameQueue()->pop();
      }
    }
    ASSERT_FALSE(shown.empty());
    if (!looping) {
      EXPECT_TRUE(clip->isDone());
      EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
      EXPECT_GE(shown.back(), 290);
    } else {
      EXPECT_FALSE(clip->isDone());
      EXPECT_EQ(log.count("mAutoRestart && mRestarted"), 1);
      EXPECT_EQ(clip->getIteration(), 1);
      EXPECT_EQ(lastShownIteration, 1);
      // The numbers climb to the end, start again near 0 and climb again.
      const auto seam = std::is_sorted_until(shown.begin(), shown.end());
      ASSERT_NE(seam, shown.end());
      EXPECT_GE(*(seam - 1), 280);
      EXPECT_LE(*seam, 10);
      EXPECT_TRUE(std::is_sorted(seam, shown.end()));
      // The second pass runs for about 120 ticks; 90 leaves room for frames skipped around the
      // seam.
      EXPECT_GE(shown.back(), 90);
    }
  }
}

TEST(TheoraVideoClip, TheSeamRetimesTheOldPassesFramesAndPopsAllButTheFirstRetimed) {
  // Near the end with looping on, the queue holds the last frames of the pass and, after the decoder's
  // restart, the first frames of the next. Crossing the seam re-times each old frame (display time past
  // 0.5 s) to the new pass and pops the front from the second of them on: k old frames give k - 1 pops.
  DebugLines log;
  ManualVideo video;
  TheoraVideoClip* clip = video.open("movie_160.ogv", 2, 16);
  clip->setAutoRestart(true);
  // 9.6 s is frame 288, so 12 frames are left of the pass and a queue of 16 has room for the first
  // ones of the next.
  clip->setSeekRequest(9.6f);
  // Takes more steps than the queue has places, because the frames between the keyframe and the
  // sought time are decoded and dropped first.
  video.step(40);
  TheoraFrameQueue* queue = clip->getFrameQueue();
  std::vector<TheoraVideoFrame*> old;
  for (TheoraVideoFrame* f : queue->frames()) {
    // Old frames have times near 10 s and new ones near 0, so 0.5 s parts them. Stopping at the
    // first other frame keeps only the run at the front of the queue.
    if (!f->ready || f->timeToDisplay <= 0.5f) break;
    old.push_back(f);
  }
  ASSERT_GE(old.size(), 3u) << "old frames at the seam";
  // The old frames must be consecutive: if 12 of them start at 288, the last is 288 + 12 - 1 =
  // 299.
  ASSERT_EQ(old.front()->frameNumber + int(old.size()) - 1, old.back()->frameNumber);
  std::vector<std::pair<int, float>> newPass;
  for (TheoraVideoFrame* f : queue->frames()) {
    // Number and time are copied, not the pointer, so that the values from before the crossing can
    // be compared after it.
    if (f->ready && f->timeToDisplay <= 0.5f) newPass.emplace_back(f->frameNumber, f->timeToDisplay);
  }
  ASSERT_FALSE(newPass.empty());
  EXPECT_EQ(newPass.front().first, 0);
  const int lastOld = old.back()->frameNumber;
  // Saved now because crossing the seam changes the iteration of the old frames in place.
  const int lastOldIteration = old.back()->iteration;
  const int droppedBefore = clip->getDroppedFrames();

  // Moves the clock in a single update to 0.05 s past the end: from 9.6 s of a 10 s clip that is a
  // step of 0.45 s.
  clip->update(clip->getDuration() + 0.05f - clip->getTimer()->getTime());
  const float t = clip->getTimer()->getTime();
  EXPECT_EQ(log.count("mAutoRestart && mRestarted"), 1);
  // With old frames 288 to 299 there are eleven pops from the front, so 299 is the one that stays.
  EXPECT_EQ(log.count("popFrame0.5 "), int(old.size()) - 1);
  EXPECT_EQ(clip->getDroppedFrames() - droppedBefore, int(old.size()) - 1);
  // What is left ready: the last old frame, shown from the new pass's start, then the new pass as decoded.
  std::vector<TheoraVideoFrame*> ready;
  for (TheoraVideoFrame* f : queue->frames()) {
    if (f->ready) ready.push_back(f);
  }
  ASSERT_EQ(ready.size(), 1 + newPass.size());
  EXPECT_EQ(ready[0]->frameNumber, lastOld);
  // The iteration switches between 0 and 1, so the re-timed frame now carries the value of the
  // other pass.
  EXPECT_EQ(ready[0]->iteration, 1 - lastOldIteration);
  EXPECT_FLOAT_EQ(ready[0]->timeToDisplay, t);
  for (size_t i = 0; i < newPass.size(); ++i) {
    EXPECT_EQ(ready[i + 1]->frameNumber, newPass[i].first) << i;
    // Compared exactly, not within a float tolerance, because the new pass's frames must come
    // through the crossing untouched.
    EXPECT_EQ(ready[i + 1]->timeToDisplay, newPass[i].second) << i;
  }
}

TEST(TheoraVideoClip, TheWorkerServesTheNeediestRunningClip) {
  ManualVideo video;
  TheoraVideoClip* a = video.open("movie_160.ogv", 2, 8);
  TheoraVideoClip* b = video.open("movie_160.ogv", 2, 8);
  b->getTimer()->pause();
  video.step(5);
  EXPECT_EQ(a->getNumReadyFrames(), 5);
  EXPECT_EQ(b->getNumReadyFrames(), 0);  // halted: never decoded
  b->getTimer()->play();
  // b has no ready frames against 5 for a, so both steps go to b.
  video.step(2);
  EXPECT_EQ(b->getNumReadyFrames(), 2);
  video.step();
  EXPECT_EQ(b->getNumReadyFrames(), 3);  // 3 against 5: b is still the neediest
  EXPECT_EQ(a->getNumReadyFrames(), 5);
  video.manager->destroyVideoClip(b);
  EXPECT_EQ(video.manager->clipCount(), 1);
}

TEST(TheoraVideoClip, MemorySourceKeepsSeeksWithinTheData) {
  mk::movie::LoadMovieOption option;
  option.sourceKind = mk::movie::LoadMovieOption::kMemory;
  option.name = "bytes";
  option.data = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  auto source = mk::movie::MovieDataSource::createMovieDataSource(option, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->repr(), "bytes");
  source->seek(1000);
  // Seeks are held to the range 0 to 10: 1000 lands at the end, where a read gives 0 bytes, and -5
  // lands at the start.
  EXPECT_EQ(source->tell(), 10);
  uint8_t b[4];
  EXPECT_EQ(source->read(b, 4), 0);
  source->seek(-5);
  EXPECT_EQ(source->tell(), 0);
  source->seek(8);
  // From position 8 only the bytes 9 and 10 are left, so a request for four returns two.
  EXPECT_EQ(source->read(b, 4), 2);
  EXPECT_EQ(b[1], 10);
  // A source kind the factory does not know gives null, not a fallback source.
  option.sourceKind = 7;
  EXPECT_EQ(mk::movie::MovieDataSource::createMovieDataSource(option, nullptr), nullptr);
}

}  // namespace

namespace {

TEST(TheoraVideoManager, ProductionWorkerFillsTheQueueAndLeavesNoThreadBehind) {
  // Nothing here calls step(), so the manager has to run its own threads, which needs the clock
  // out of manual mode.
  ASSERT_FALSE(mk::sound::clock::isManual());
  {
    // The inner block ends the manager's life before the thread counts at the bottom are taken.
    TheoraVideoManager manager;
    TheoraVideoManager::setParallelConversion(true);
    // Threads name themselves once they run.
    for (int i = 0; i < 400 && mk_test::threadsNamed("mkmedia_decode") + mk_test::threadsNamed("mkmedia_conv") < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(mk_test::threadsNamed("mkmedia_decode"), 1);
    EXPECT_EQ(mk_test::threadsNamed("mkmedia_conv"), 2);
    TheoraVideoClip* clip = manager.createVideoClip(mk_test::fileSource("movie_160.ogv"), 2, 16);
    ASSERT_TRUE(clip->isLoaded());
    // Waits up to 10 s for the queue to fill. Nothing is popped, so all 16 frames stay and can be
    // checked in order from 0.
    for (int i = 0; i < 2000 && clip->getNumReadyFrames() < 16; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(clip->getNumReadyFrames(), 16);
    int expected = 0;
    for (TheoraVideoFrame* f : clip->getFrameQueue()->frames()) {
      EXPECT_EQ(f->frameNumber, expected);
      // The picture is checked as well as the number, which would show rows mixed up between the
      // conversion threads.
      EXPECT_EQ(shownNumber(clip, f), expected++);
    }
    manager.destroyVideoClip(clip);
    EXPECT_EQ(manager.clipCount(), 0);
  }
  EXPECT_EQ(mk_test::threadsNamedAfterTheirEnd("mkmedia_decode"), 0);
  EXPECT_EQ(mk_test::threadsNamedAfterTheirEnd("mkmedia_conv"), 0);
}

}  // namespace
