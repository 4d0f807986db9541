// Cut-scene files as the baker writes them from the JSON fixtures of tests/data/cutscene (baked into
// scenes/cutscene/), and the clock that walks their cuts: the cast and the cuts read back, each
// refused file with its one message, and the tick, loop, frame, cut and clip-tick maths.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/cs/cutscenecuts.h"
#include "zu/cs/cutscenefile.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::cs::zuCutSceneCut;
using zu::cs::zuCutSceneFile;
namespace csclock = zu::cs::zuCutSceneClock;
namespace csresult = zu::cs::zuCutSceneLoadResult;

// The path leaves off the ".zpk" ending: open() takes it this way, while the file on disk and the
// log messages carry the ending.
std::string bakedCutSceneFile(const char* name) {
  return std::string(QEL_BAKED_SCENES_DIR) + "/cutscene/" + name + ".zucutscene";
}

// A name may fill all 16 bytes and then has no terminating zero, so the length is capped at 16.
std::string cutNameText(const zuShortName16& n) { return std::string(n.bytes, strnlen(n.bytes, 16)); }

TEST(CutSceneFileRead, CastAndCutsComeBackFromTheBakedFile) {
  CapturedLog log;
  zuCutSceneFile file;
  const std::string path = bakedCutSceneFile("cuts");
  ASSERT_EQ(file.open(path.c_str()), csresult::OK);
  const std::string dir = std::string(QEL_BAKED_SCENES_DIR) + "/cutscene";
  EXPECT_EQ(file.directory(), dir);

  // The cast is read before the cuts because readCuts() takes its size.
  const std::vector<zuCutSceneFile::Actor> cast = file.readActors();
  ASSERT_EQ(cast.size(), 3u);
  EXPECT_TRUE(cast[0].hasSource);
  EXPECT_EQ(cast[0].source, std::string(QEL_BAKED_SCENES_DIR) + "/models/hero");
  EXPECT_EQ(cast[0].name, "hero");
  EXPECT_FALSE(cast[1].hasSource);   // no model: the slot stays empty
  EXPECT_EQ(cast[1].name, "extra");
  EXPECT_EQ(cast[2].source, "/abs/villain");
  EXPECT_EQ(cast[2].name, "CutSceneActor");

  std::vector<zuCutSceneFile::Cut> cuts;
  ASSERT_EQ(file.readCuts(cast.size(), &cuts), csresult::OK);
  ASSERT_EQ(cuts.size(), 3u);
  // start and end are the frames the cut plays from its clips; first and last are its place on the
  // cut-scene's own timeline. Both ends count, so c01 with 5 to 25 lasts 21 frames and, following
  // frame 10, takes 11 to 31.
  struct Row {
    const char* name;
    int32_t start, end, first, last;
    std::vector<uint8_t> active;
  } rows[] = {{"c00", 0, 10, 0, 10, {1, 0, 0}}, {"c01", 5, 25, 11, 31, {0, 1, 1}}, {"c02", 0, 3, 32, 35, {0, 0, 0}}};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const zuCutSceneCut& c = cuts[k].cut;
    EXPECT_EQ(cutNameText(c.name), rows[k].name);
    EXPECT_EQ(c.startFrame, rows[k].start);
    EXPECT_EQ(c.endFrame, rows[k].end);
    EXPECT_EQ(c.firstFrame, rows[k].first);
    EXPECT_EQ(c.lastFrame, rows[k].last);
    EXPECT_EQ(c.active, rows[k].active);
    // Matrices and clips have one entry for each cast member, whether or not the cut uses it. Cut
    // 1 lists four actors and still gets three entries.
    ASSERT_EQ(c.matrices.size(), 3u);
    ASSERT_EQ(cuts[k].clips.size(), 3u);
  }
  const zu::sg::zuMatrix identity = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix placed = identity;
  // Apart from these two elements the expected transform is the identity.
  placed.at(3, 0) = 2;
  placed.at(3, 2) = -3;
  EXPECT_EQ(cuts[0].cut.matrices[0], placed);
  EXPECT_EQ(cuts[0].cut.matrices[1], identity);
  EXPECT_EQ(cuts[1].cut.matrices[2], identity);   // three numbers are no transform (warned)
  EXPECT_EQ(cuts[0].clips[0].path, dir + "/clips/walk.zutimeline");
  EXPECT_TRUE(cuts[1].clips[1].given);
  EXPECT_EQ(cuts[1].clips[1].path, dir + "/clips/wave.editMA");
  // Actor 2 is active in this cut and yet has no clip, so an active flag does not promise a clip
  // path.
  EXPECT_FALSE(cuts[1].clips[2].given);
  EXPECT_FALSE(cuts[0].clips[1].given);
  // A frame is 2000 ticks and the last frame counts in full: (35 + 1) x 2000 = 72000.
  EXPECT_EQ(csclock::durationOf(cuts.back().cut.lastFrame), 72000);

  const std::string zpk = path + ".zpk";
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuCutSceneFile> cut 1 places actor 2 with a transform that is not 16 numbers; "
                                  "the identity stands <" + zpk + ">"), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuCutSceneFile> cut 1 animates 4 actors of a cast of 3; the others are left out <" +
                                      zpk + ">"), 1);
}

// Keys stored as CRC-32 values, in a pack without a file header: read the same.
TEST(CutSceneFileRead, HashedKeysWithoutAFileHeaderReadTheSame) {
  TempWorkspace ws;
  const zuPackVar pack = zuPackVar::fromWriter([](zuPackWriter& w) {
    // Rebuilding the key from its hash alone drops the name, so the reader can find these entries
    // only by hash.
    const auto key = [&w](const char* name) { w.writeKey(zuKey::fromHash(zuKey(name).hash)); };
    zuPackWriter::DictScope root(w);
    key("CUTSCENE");
    zuPackWriter::DictScope cutscene(w);
    key("format_version");
    w.writeInt(1);
    key("ACTOR");
    {
      // The inner block closes the actor list before the next key is written; otherwise CUTINFO
      // would land inside the actor's dictionary.
      zuPackWriter::ListScope actors(w);
      zuPackWriter::DictScope actor(w);
      key("source");
      w.writeString("hero");
    }
    key("CUTINFO");
    // These scopes stay open until the lambda returns and then close in reverse order of
    // declaration, innermost first.
    zuPackWriter::ListScope cuts(w);
    zuPackWriter::DictScope cut(w);
    key("start_frame");
    w.writeInt(4);
    key("end_frame");
    w.writeInt(9);
    key("ANIMATION");
    zuPackWriter::ListScope animation(w);
    zuPackWriter::DictScope item(w);
    key("source");
    w.writeString("hero.editMA");
  });
  ASSERT_TRUE(pack.isok());
  // Guards the premise of the test: with a file header present, the rest would pass without trying
  // the headerless path.
  ASSERT_FALSE(zuPackHasFileHeader(pack.cursor(), size_t(pack.end() - pack.cursor())));
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before
  // open() reads the file.
  std::ofstream(ws.path("hashed.zucutscene.zpk"), std::ios::binary)
      .write(reinterpret_cast<const char*>(pack.cursor()), pack.end() - pack.cursor());
  zuCutSceneFile file;
  ASSERT_EQ(file.open("ws://hashed.zucutscene"), csresult::OK);
  const std::vector<zuCutSceneFile::Actor> cast = file.readActors();
  ASSERT_EQ(cast.size(), 1u);
  // A relative source is joined to the directory of the cut-scene file, here the workspace root.
  EXPECT_EQ(cast[0].source, "ws://hero");
  std::vector<zuCutSceneFile::Cut> cuts;
  ASSERT_EQ(file.readCuts(cast.size(), &cuts), csresult::OK);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].cut.startFrame, 4);
  // Frames 4 to 9 make six frames, which sit at 0 to 5 on the timeline.
  EXPECT_EQ(cuts[0].cut.lastFrame, 5);
  EXPECT_EQ(cuts[0].clips[0].path, "ws://hero.editMA");
}

TEST(CutSceneFileRead, StartBelowZeroAndEndPastTheLongestAreCut) {
  CapturedLog log;
  zuCutSceneFile file;
  ASSERT_EQ(file.open(bakedCutSceneFile("clamped").c_str()), csresult::OK);
  std::vector<zuCutSceneFile::Cut> cuts;
  // An empty cast is accepted: cuts can be read with no actors at all.
  ASSERT_EQ(file.readCuts(0, &cuts), csresult::OK);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].cut.startFrame, 0);
  EXPECT_EQ(cuts[0].cut.endFrame, zu::cs::kCutSceneMaxEndFrame);
  EXPECT_EQ(cuts[0].cut.lastFrame, 1073730);
  // 1073731 frames x 2000 ticks, which leaves 21647 ticks below INT32_MAX.
  EXPECT_EQ(csclock::durationOf(cuts[0].cut.lastFrame), 2147462000);
  EXPECT_EQ(log.count(zuLOG_WARN, "カットシーンの最大フレーム長は 1073730 です"), 1);
}

// Every refused file: its result and its one message.
TEST(CutSceneFileRead, RefusedFilesSayWhy) {
  TempWorkspace ws;
  std::ofstream(ws.path("empty.zucutscene.zpk"));
  {
    // The baked file's first half: its counts and lengths run past the bytes.
    std::ifstream in(bakedCutSceneFile("cuts") + ".zpk", std::ios::binary);
    // The empty braces make the end-of-stream iterator, so the whole file is read.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(ws.path("half.zucutscene.zpk"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  // opened is the result of open() and cuts that of readCuts(). Where open() fails, readCuts() is
  // not called and the 0 in cuts is only a filler.
  struct Row {
    std::string path;
    int32_t opened, cuts;
    int level;
    std::string line;
  } rows[] = {
      {"ws://nothing.zucutscene", csresult::UNREADABLE, 0, zuLOG_WARN, "カットシーンファイルが読み込めません"},
      {"ws://empty.zucutscene", csresult::UNREADABLE, 0, zuLOG_WARN, "カットシーンファイルが読み込めません"},
      {"ws://half.zucutscene", csresult::UNREADABLE, 0, zuLOG_WARN, "カットシーンファイルが読み込めません"},
      {"", csresult::UNREADABLE, 0, zuLOG_WARN, "カットシーンファイルが読み込めません"},
      {bakedCutSceneFile("refused_version"), csresult::VERSION, 0, zuLOG_WARN, "カットシーンファイルが対応していないバージョン"},
      {bakedCutSceneFile("refused_nocutscene"), csresult::VERSION, 0, zuLOG_WARN,
       "カットシーンファイルが対応していないバージョン"},
      {bakedCutSceneFile("refused_nocuts"), csresult::OK, csresult::NO_CUTS, zuLOG_ERROR,
       "カットシーンデータにカットが無い <" + bakedCutSceneFile("refused_nocuts") + ".zpk>"},
      {bakedCutSceneFile("refused_backwards"), csresult::OK, csresult::BAD_CUT, zuLOG_ERROR,
       "<zuCutSceneFile> cut 1 ends at frame 5 before it starts at 10 <" + bakedCutSceneFile("refused_backwards") + ".zpk>"},
      {bakedCutSceneFile("refused_toolong"), csresult::OK, csresult::BAD_CUT, zuLOG_ERROR,
       "<zuCutSceneFile> the cuts run past 2147483647 ticks from cut 1 on <" + bakedCutSceneFile("refused_toolong") +
           ".zpk>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // A new log for each row keeps the count of one from including messages of earlier rows.
    CapturedLog log;
    zuCutSceneFile file;
    ASSERT_EQ(file.open(row.path.c_str()), row.opened);
    if (row.opened == csresult::OK) {
      std::vector<zuCutSceneFile::Cut> cuts;
      EXPECT_EQ(file.readCuts(file.readActors().size(), &cuts), row.cuts);
      // A refusal leaves no partial result. In refused_backwards the message blames cut 1, counted
      // from 0, and still cut 0 is not handed out.
      EXPECT_TRUE(cuts.empty());
    } else {
      // readActors() may be called after a failed open() and gives an empty cast.
      EXPECT_TRUE(file.readActors().empty());
    }
    EXPECT_EQ(log.count(row.level, row.line), 1);
  }
}

// Cuts (0, 10) and (5, 25): frames 0-10 and 11-31, 64000 ticks.
std::vector<zuCutSceneCut> twoCutsForClock() {
  // Only the frame numbers are filled in, as the clock needs no actors or clips here. The first
  // cut's startFrame and firstFrame keep their defaults, which the rows below count on being 0.
  std::vector<zuCutSceneCut> cuts(2);
  cuts[0].endFrame = 10;
  cuts[0].lastFrame = 10;
  cuts[1].startFrame = 5;
  cuts[1].endFrame = 25;
  cuts[1].firstFrame = 11;
  cuts[1].lastFrame = 31;
  return cuts;
}

TEST(CutSceneClock, TicksFindTheirCutAndClipTick) {
  const std::vector<zuCutSceneCut> cuts = twoCutsForClock();
  const int32_t duration = int32_t(csclock::durationOf(cuts.back().lastFrame));
  ASSERT_EQ(duration, 64000);
  // Without repeat, sampling stops at duration - 1: tick 64000 itself would be frame 32, which
  // belongs to no cut. With repeat the tick is taken modulo the duration, so 86000 samples 22000.
  struct Row {
    int32_t tick;
    bool repeat;
    int32_t sampled, frame, cut, clipTick;
  } rows[] = {
      {0, false, 0, 0, 0, 0},
      {21999, false, 21999, 10, 0, 21999},
      {22000, false, 22000, 11, 1, 10000},   // frame 11: the second cut, its clips at frame 5
      {63999, false, 63999, 31, 1, 51999},
      {64000, false, 63999, 31, 1, 51999},   // past the end: the last tick stays
      {INT32_MAX, false, 63999, 31, 1, 51999},
      {64000, true, 0, 0, 0, 0},
      {64000 + 22000, true, 22000, 11, 1, 10000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.tick) + (row.repeat ? " repeat" : ""));
    const int32_t t = csclock::sample(row.tick, duration, row.repeat);
    EXPECT_EQ(t, row.sampled);
    EXPECT_EQ(csclock::frameOf(t), row.frame);
    // Cuts are looked up by timeline frame, not by tick.
    const int32_t k = csclock::findCut(cuts, csclock::frameOf(t));
    EXPECT_EQ(k, row.cut);
    // The clip tick is the offset into the cut plus the cut's start in the clip: 22000 - 11 x 2000
    // + 5 x 2000 = 10000.
    EXPECT_EQ(csclock::clipTick(t, cuts[size_t(k)]), row.clipTick);
  }
  // With no cuts there is no index to give, and the answer is -1.
  EXPECT_EQ(csclock::findCut({}, 0), -1);
  // 30 x T overflows 32 bits near the longest cut-scene: the frame is still right.
  EXPECT_EQ(csclock::frameOf(2147461999), 1073730);
}

TEST(CutSceneClock, SumsStayInThirtyTwoBitsAndCountLoops) {
  const int32_t e = 64000;
  // next is the stored tick, which may run past the duration; sampled is where it lands inside it.
  // wrapped reports only a sum folded back to stay in 32 bits, not an ordinary new loop: 63000 +
  // 2000 goes from loop 0 to loop 1 with wrapped false.
  struct Row {
    int32_t tick, delta;
    bool repeat;
    int32_t next;
    bool wrapped;
    int32_t loopsBefore, loopsAfter, sampled;
  } rows[] = {
      {1000, 2000, false, 3000, false, 0, 0, 3000},
      {63000, 2000, false, 65000, false, 0, 0, e - 1},
      {INT32_MAX - 10, 2000, false, INT32_MAX, false, 0, 0, e - 1},   // saturates; the last tick stays
      {INT32_MAX, INT32_MAX, false, INT32_MAX, false, 0, 0, e - 1},
      {63000, 2000, true, 65000, false, 0, 1, 1000},
      // Past INT32_MAX: E + (sum mod E), the same sampled tick, a new loop.
      {INT32_MAX - 10, 2000, true, int32_t(e + (int64_t(INT32_MAX) + 1990) % e), true, (INT32_MAX - 10) / e, 1,
       int32_t((int64_t(INT32_MAX) + 1990) % e)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.tick) + " + " + std::to_string(row.delta) + (row.repeat ? " repeat" : ""));
    // Starts as true so that the rows expecting false prove that advance() clears it.
    bool wrapped = true;
    const int32_t next = csclock::advance(row.tick, row.delta, e, row.repeat, &wrapped);
    EXPECT_EQ(next, row.next);
    EXPECT_EQ(wrapped, row.wrapped);
    EXPECT_EQ(csclock::loopOf(row.tick, e, row.repeat), row.loopsBefore);
    // After a fold the loop number can drop: in the last row it goes from 33554 to 1, with next at
    // 64000 + 29637 = 93637. A new loop therefore shows as a different number, not always a larger
    // one.
    EXPECT_EQ(csclock::loopOf(next, e, row.repeat), row.loopsAfter);
    EXPECT_EQ(csclock::sample(next, e, row.repeat), row.sampled);
  }
  // A duration above half the range folds into the first loop.
  const int32_t huge = 2147462000;
  bool wrapped = false;
  const int32_t next = csclock::advance(huge + 100, 2000000, huge, true, &wrapped);
  EXPECT_TRUE(wrapped);
  // The sum modulo the duration is 2000100. Adding one duration, as the shorter case does, would
  // give 2149462100 and pass INT32_MAX, so the bare remainder is returned.
  EXPECT_EQ(next, int32_t((int64_t(huge) + 100 + 2000000) % huge));
}

}  // namespace
