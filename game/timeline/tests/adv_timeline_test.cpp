// Timeline lanes: the keys a pushed frame files (ticks, spans and the commands' lines, track by
// track), reset and copy, record slots that never move, the finished question, the clock held at
// the lane's end, and the lane's own texture and count.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/dataspec/adv_game_config.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"
#include "game/timeline/adv_timeline.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;

// "tick/span:line" for every key of a command track ("-" for a null payload).
std::string timelineDump(const AdvCommandTrack& track) {
  // The text holds the whole track, keys parted by one space, so an extra, missing or shifted key
  // fails the comparison. A track without keys gives an empty string.
  std::string text;
  for (const auto& key : track.keys()) {
    if (!text.empty()) text += ' ';
    text += std::to_string(key.tick) + "/" + std::to_string(key.span) + ":" +
            (key.payload ? std::to_string(key.payload->line) : "-");
  }
  return text;
}

// The same for a float track, written "tick/span=value". With %g a whole value loses its decimals:
// 1.0f at tick 600 with span 500 reads "600/500=1".
std::string timelineDump(const AdvKeyTrack<float>& track) {
  std::string text;
  for (const auto& key : track.keys()) {
    if (!text.empty()) text += ' ';
    // %g prints six significant digits, so even "-1.17549e-38" (12 characters and the terminator)
    // fits.
    char value[16];
    std::snprintf(value, sizeof value, "%g", key.payload);
    text += std::to_string(key.tick) + "/" + std::to_string(key.span) + "=" + value;
  }
  return text;
}

// A track of command sets writes the line numbers of a key's commands in braces, as in
// "500/400{6,7}". An empty set gives "{}", which is how a key that clears a target shows up.
std::string timelineDump(const AdvKeyTrack<AdvCommandSet>& track) {
  std::string text;
  for (const auto& key : track.keys()) {
    if (!text.empty()) text += ' ';
    std::vector<int> lines;
    for (const ScenarioCommand* command : key.payload) lines.push_back(command->line);
    // Sorted by line so that the text does not depend on the order in which the set hands out its
    // commands.
    std::sort(lines.begin(), lines.end());
    text += std::to_string(key.tick) + "/" + std::to_string(key.span) + "{";
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "," : "") + std::to_string(lines[i]);
    text += "}";
  }
  return text;
}

// Times are in milliseconds. A frame starts at L, the previous frame's end plus the predelay, is
// complete at R = L + duration and ends at E = R + postdelay. With 600 as the previous end,
// frameOf(200, 0, 300) gives L 600, R 800 and E 1100. The fields not set here keep the record's
// defaults.
AdvFrameRecord frameOf(int32_t duration, int32_t predelay = 0, int32_t postdelay = 0, bool loop = false) {
  AdvFrameRecord frame;
  frame.duration = duration;
  frame.predelay = predelay;
  frame.postdelay = postdelay;
  frame.loop = loop;
  return frame;
}

// Lanes without a player (their own texture is then not made) over the commands of small scripts.
class AdvTimelineTest : public ::testing::Test {
 public:
  // The title code is a global that changes what a push files, so it is put back before and after
  // a test; a title set by one test would otherwise change the keys expected by the next.
  void SetUp() override { advTitleCode = 0; }
  void TearDown() override { advTitleCode = 0; }

  // Each block is a script of its own, so that the commands of earlier blocks stay the engine's.
  AdvFrameCommands block(const std::string& body) {
    // The number of scripts loaded so far goes into the path, so no two blocks of a test share a
    // name. The body is wrapped in one root node, whose direct children are the commands.
    roots.push_back(engine.loadScript("game/scr/timeline" + std::to_string(roots.size()) + ".xml",
                                      ("<node>" + body + "</node>").c_str()));
    AdvFrameCommands gathered;
    // A script that did not load leaves a null root and gives an empty set of commands instead of
    // a crash here; the test then fails on its expected keys.
    for (ScenarioCommand* node = roots.back() ? roots.back()->getFirstChild() : nullptr; node;
         node = node->getNextSibling()) {
      // The attributes are read before the command is gathered, because the push sorts commands
      // into tracks by values such as the id.
      node->readParameters();
      gathered.add(node);
    }
    return gathered;
  }
  AdvHolder<AdvTimeline> makeLane(const std::string& name = {}, bool isSubLane = false) {
    return makeAdvTimeline(nullptr, isSubLane, name, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  }

  AdvScriptEngine engine;
  // Holds the script trees for the whole test, since lanes keep pointing at their commands long
  // after the push. The lanes are locals of the test bodies and so are destroyed before these
  // members.
  std::vector<std::shared_ptr<ScenarioCommand>> roots;
};

TEST_F(AdvTimelineTest, AFrameIsTimedFromTheLanesEndAndLogged) {
  AdvLogCapture log;
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(500, 100), AdvFrameCommands(), false, nullptr);
  // A frame files two blend keys: 0 at L (100) with no span, and 1 at R (600) whose span of 500
  // reaches back to L.
  EXPECT_EQ(timelineDump(lane->keys().frameBlend), "100/0=0 600/500=1");
  EXPECT_EQ(timelineDump(lane->keys().compositionRemoval), "100/0:- 600/500:-");
  EXPECT_EQ(lane->endTick(), 600);
  EXPECT_EQ(log.count(200, "_pushFrame L:100 D:500 R:600) post:0 E:600 loop[-] newBg[-]"), 1);

  // A postdelay adds a held record and keys at the end tick; the next frame starts from there.
  lane->push(frameOf(200, 0, 300), block(R"(<bg __line__="4" id="room"/>)"), false, nullptr);
  EXPECT_EQ(log.count(200, "_pushFrame L:600 D:200 R:800) post:300 E:1100 loop[-] newBg[o]"), 1);
  // The second frame starts at 600, where the first one's end key stood. That key gives way by one
  // tick and its span shrinks with it (600/500 becomes 599/499), so that the new 0 can take tick
  // 600 and the ticks stay distinct.
  EXPECT_EQ(timelineDump(lane->keys().frameBlend), "100/0=0 599/499=1 600/0=0 800/200=1 1100/300=1");
  // One record for the first frame and two for the second: the frame itself and the one that holds
  // its picture through the postdelay. The held record starts at the full effect, hence effStart 1
  // below.
  EXPECT_EQ(lane->frameCount(), 3);
  EXPECT_EQ(lane->keys().frameRecords.back().payload, lane->frameRecord(2));
  EXPECT_EQ(lane->keys().frameRecords.back().payload->effStart, 1.0f);
  EXPECT_EQ(lane->endTick(), 1100);
}

TEST_F(AdvTimelineTest, HoldingAtTheCurrentTickStartsTheNextFrameThere) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(3000), AdvFrameCommands(), false, nullptr);
  lane->update(2.0f);
  // An update evaluates at the time reached so far and adds its seconds afterwards. The step of
  // 2.0 is thus seen by the next update, and a step of zero evaluates there without moving on.
  lane->update(0.0f);
  ASSERT_EQ(lane->tick(), 2000);
  lane->holdAtCurrent();
  EXPECT_EQ(lane->timerAccum(), 2000);
  lane->push(frameOf(100, 50), AdvFrameCommands(), false, nullptr);
  // The frame blend's last key (3000) is later than the hold, so the frame starts after it.
  EXPECT_EQ(lane->keys().frameBlend.back().tick, 3150);
  // The push uses up the hold: -1 means that none is set. The frame above was timed from 3000, not
  // from the hold at 2000: 3000 + 50 + 100 = 3150.
  EXPECT_EQ(lane->timerAccum(), -1);

  // On a lane without frames the hold is at tick 0, which is a real hold and distinct from the -1
  // of no hold. The next frame then starts at 0.
  AdvHolder<AdvTimeline> empty = makeLane();
  empty->update(0.0f);
  empty->holdAtCurrent();
  EXPECT_EQ(empty->timerAccum(), 0);
  empty->push(frameOf(100, 0), AdvFrameCommands(), false, nullptr);
  EXPECT_EQ(timelineDump(empty->keys().frameBlend), "0/0=0 100/100=1");
}

TEST_F(AdvTimelineTest, ANewBackgroundClearsTheCharasAndTheFogButForTitlesThreeAndFour) {
  struct Row {
    int32_t title;
    const char* inherit;
    const char* chara;
    const char* fog;
    const char* bgAnimations;
  };
  // The background's frame runs from L = 1000 + 1000 = 2000 to R = 2500. Clearing files a null key
  // at both ends, so the old content is gone from the frame's start. Title 3 still clears the
  // chara but leaves the fog, and its chara track opens with the command itself instead of null.
  // With inherit="true" nothing is cleared.
  const Row rows[] = {
      {0, "", "0/0:- 1000/1000:2 2000/0:- 2500/0:-", "1000/1000:3 2000/0:- 2500/0:-", "2000/0{} 2500/0{}"},
      {3, "", "0/0:2 1000/1000:2 2000/0:- 2500/0:-", "1000/1000:3", "2000/0{} 2500/0{}"},
      {0, R"( inherit="true")", "0/0:- 1000/1000:2", "1000/1000:3", ""},
  };
  for (const Row& row : rows) {
    advTitleCode = row.title;
    AdvHolder<AdvTimeline> lane = makeLane();
    lane->push(frameOf(1000), block(R"(<chara __line__="2" id="x"/><fog __line__="3"/>)"), false, nullptr);
    lane->push(frameOf(500, 1000),
               block(std::string(R"(<bg __line__="7" id="room")") + row.inherit + "/>"), false, nullptr);
    SCOPED_TRACE(std::string("title ") + std::to_string(row.title) + row.inherit);
    EXPECT_EQ(timelineDump(lane->keys().charaByName.at("x")), row.chara);
    EXPECT_EQ(timelineDump(lane->keys().fog), row.fog);
    // The first background has no earlier one to blend from, so the same command is filed at both
    // L and R.
    EXPECT_EQ(timelineDump(lane->keys().background), "2000/0:7 2500/500:7");
    const auto& animations = lane->keys().animationByName;
    auto it = animations.find(kBackgroundAnimationTrack);
    // The track may be missing from the map altogether, as when the background inherits; this
    // counts as an empty text, and at() would throw.
    EXPECT_EQ(it == animations.end() ? "" : timelineDump(it->second), row.bgAnimations);
    EXPECT_EQ(lane->cameraToBothLayers(), std::string(row.inherit).empty());
  }
}

TEST_F(AdvTimelineTest, CamerasJumpMoveOrRunOnTheirOwnTime) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(1000, 200), block(R"(<camera __line__="2"/><camera __line__="3"/>)"), false, nullptr);
  // The first becomes the start at L, the last the move that ends at R.
  EXPECT_EQ(timelineDump(lane->keys().camera), "200/0:2 1200/1000:3");
  // The camera filed at R is also the pending one; the first camera of the block, used for the
  // start, is not.
  EXPECT_EQ(lane->pendingCamera()->line, 3);

  lane->push(frameOf(500), block(R"(<camera __line__="5" duration="400" prewait="600"/>)"), false, nullptr);
  // The frame itself runs from 1200 to 1700, but the camera keeps its own time: 1200 + 600 prewait
  // + 400 duration = 2200, with a span of 400. The lane's end moves out to 2200 with it.
  EXPECT_EQ(timelineDump(lane->keys().camera), "200/0:2 1200/1000:3 2200/400:5");
  EXPECT_EQ(lane->endTick(), 2200);

  // A camera moving to R while the track runs past L is cut to hold its last pose from L - 1.
  lane->push(frameOf(300), block(R"(<camera __line__="8"/>)"), false, nullptr);
  // The new frame is timed from the previous frame's end (1700), not from the lane's end (2200),
  // so L is 1700 and R 2000. The key at 2200 would lie behind the new one and break the order of
  // the ticks; it is replaced by one without span at 1699.
  EXPECT_EQ(timelineDump(lane->keys().camera), "200/0:2 1200/1000:3 1699/0:5 2000/300:8");
}

TEST_F(AdvTimelineTest, CharasPlacementsMotionsAndRotationsOnly) {
  AdvLogCapture log;
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(500),
             block(R"(<chara __line__="2" id="a"/><chara __line__="3" id="a" pos="1,2,3"/>)"
                   R"(<chara __line__="4" id="b" rotation_only="true"/>)"),
             false, nullptr);
  // Only the last placement of an id is filed; a rotation-only chara never reaches the lane.
  EXPECT_EQ(timelineDump(lane->keys().charaByName.at("a")), "0/0:- 500/500:3");
  EXPECT_EQ(timelineDump(lane->keys().charaOpacityByName.at("a")), "0/0:- 500/500:3");
  EXPECT_EQ(lane->keys().charaByName.count("b"), 0u);

  lane->push(frameOf(100), block(R"(<chara __line__="6" id="a" mn_duration="800" mn_prewait="50"/>)"), false,
             nullptr);
  EXPECT_EQ(timelineDump(lane->keys().charaMotionByName.at("a")), "500/0:3 1350/800:6");
  EXPECT_EQ(lane->endTick(), 1350);
  EXPECT_TRUE(log.startingWith("モーション").empty());

  // A motion of a chara without a placement starts from nothing, and says so.
  lane->push(frameOf(100), block(R"(<chara __line__="9" id="c" mn_duration="100"/>)"), false, nullptr);
  EXPECT_EQ(log.count(400, "モーションノードの登録順序が間違っています.\n"), 1);
  // The frame starts at 600, where the second frame ended, although the motion of "a" runs on to
  // 1350: a motion lengthens the lane but does not push later frames back.
  EXPECT_EQ(timelineDump(lane->keys().charaMotionByName.at("c")), "600/0:- 700/100:9");
}

TEST_F(AdvTimelineTest, TheOtherCommandsAreKeyedAtTheRelease) {
  AdvHolder<AdvTimeline> lane = makeLane();
  // L is 100 and R 500. Most of these commands get one key, at R with the frame's duration as its
  // span; the animations also get one at L, so that they are in force from the frame's start.
  lane->push(frameOf(400, 100),
             block(R"(<effect_flash __line__="2"/><effect_gaussian __line__="3" apply_char="true"/>)"
                   R"(<shooting_bullet __line__="4" no="2"/><movie_speed __line__="5" id="m"/>)"
                   R"(<animation __line__="6" id="x"/><animation __line__="7" id="x"/>)"),
             false, nullptr);
  EXPECT_EQ(timelineDump(lane->keys().flash), "500/400:2");
  // apply_char alone sends the blur to the characters' track and leaves the image's track without
  // a key.
  EXPECT_EQ(timelineDump(lane->keys().gaussianImage), "");
  EXPECT_EQ(timelineDump(lane->keys().gaussianChara), "500/400:3");
  EXPECT_EQ(timelineDump(lane->keys().shootingBullets.at(2)), "500/400:4");
  EXPECT_EQ(timelineDump(lane->keys().movieSpeedByName.at("m")), "500/400:5");
  EXPECT_EQ(timelineDump(lane->keys().animationByName.at("x")), "100/0{6,7} 500/400{6,7}");

  // A later animation of the target carries the running ones on.
  lane->push(frameOf(100), block(R"(<animation __line__="9" id="x"/>)"), false, nullptr);
  EXPECT_EQ(timelineDump(lane->keys().animationByName.at("x")), "100/0{6,7} 500/400{6,7} 600/100{6,7,9}");
}

TEST_F(AdvTimelineTest, AnUnnamedRemovalReusesTheLastRecordAndMarksANamedLane) {
  AdvHolder<AdvTimeline> lane = makeLane("over");
  AdvFrameRecord first = frameOf(200);
  // Two points, start and then end: the removal is to begin where this frame's picture came to
  // rest, at 0.3, 0.4.
  first.positions = {0.1f, 0.2f, 0.3f, 0.4f};
  lane->push(first, AdvFrameCommands(), false, nullptr);
  AdvFrameRecord removal = frameOf(300);
  removal.wayDefaulted = true;
  lane->push(removal, block(R"(<composition_remove __line__="3"/>)"), false, nullptr);
  EXPECT_EQ(lane->name(), "over_REMOVED");
  // The removal's keys are timed by its own duration (200 + 300 = 500), while the record they
  // point at is taken over from the frame before and still says 200, as checked below.
  EXPECT_EQ(timelineDump(lane->keys().compositionRemoval), "0/0:- 200/200:- 500/300:3");
  EXPECT_EQ(timelineDump(lane->keys().background), "500/300:-");
  const AdvFrameRecord* reused = lane->keys().frameRecords.back().payload;
  EXPECT_EQ(reused->positions[0], 0.3f);
  EXPECT_EQ(reused->positions[1], 0.4f);
  EXPECT_EQ(reused->duration, 200);
  // This flag comes from the pushed removal, not from the reused record, whose frame did not set
  // it.
  EXPECT_TRUE(lane->lastFrameWayDefaulted());
}

TEST_F(AdvTimelineTest, ALoopingLaneLeftByAPlainFrameFreezesItsFrameTracks) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(1000), AdvFrameCommands(), false, nullptr);
  lane->push(frameOf(2000, 0, 0, true), AdvFrameCommands(), false, nullptr);
  EXPECT_TRUE(lane->isLooping());
  EXPECT_EQ(lane->loopStart(), 1000);
  EXPECT_EQ(lane->endTick(), 3000);
  lane->update(4.5f);
  lane->update(0.0f);
  ASSERT_EQ(lane->tick(), 4500);  // a looping lane's clock runs on
  lane->push(frameOf(700), AdvFrameCommands(), false, nullptr);
  EXPECT_TRUE(lane->isLooping());
  // The plain frame is timed from the moment the loop is left, 4500 + 700 = 5200, and not from the
  // lane's end, which stays at 3000. The evaluation stays at 4500, the tick at which the loop was
  // left.
  EXPECT_EQ(lane->loopExitEnd(), 5200);
  EXPECT_EQ(lane->evalTick(), 4500);
  EXPECT_EQ(lane->endTick(), 3000);
  EXPECT_FALSE(lane->isFinished(false));
  lane->push(frameOf(300), AdvFrameCommands(), false, nullptr);
  // A second frame after the loop is added to the exit already running: 5200 + 300 = 5500.
  EXPECT_EQ(lane->loopExitEnd(), 5500);
}

// The lane is first given a value for what reset must undo: keys in plain and named tracks, a
// sub-lane, a running clock and a hold.
TEST_F(AdvTimelineTest, ResetEmptiesEveryTrackAndKeeps256Records) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(100), block(R"(<movie_speed __line__="2" id="m"/><chara __line__="3" id="a"/>)"), false,
             nullptr);
  AdvFrameRecord sub = frameOf(100);
  sub.name = "s";
  lane->push(sub, AdvFrameCommands(), true, nullptr);
  lane->update(0.05f);
  lane->holdAtCurrent();
  lane->reset();
  EXPECT_EQ(lane->timerAccum(), -1);
  EXPECT_EQ(lane->frameCount(), 0);
  EXPECT_EQ(lane->frameCapacity(), 256u);
  // The slot is still there after the reset but back at its defaults; it held the frame's duration
  // of 100 before.
  EXPECT_EQ(lane->frameRecord(0)->duration, 0);
  EXPECT_TRUE(lane->keys().frameBlend.empty());
  EXPECT_TRUE(lane->keys().movieSpeedByName.empty());
  EXPECT_TRUE(lane->keys().charaByName.empty());
  EXPECT_TRUE(lane->subLanes().empty());
  EXPECT_EQ(lane->time(), 0.0f);
  EXPECT_TRUE(lane->fadingIn());
}

TEST_F(AdvTimelineTest, RecordsBeyond256TakeANewChunkAndNeverMove) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(10), AdvFrameCommands(), false, nullptr);
  const AdvFrameRecord* first = lane->keys().frameRecords[0].payload;
  // Durations count up from 10, so a record's duration tells its index: record i has 10 + i.
  for (int i = 1; i < 300; ++i) lane->push(frameOf(10 + i), AdvFrameCommands(), false, nullptr);
  EXPECT_EQ(lane->frameCount(), 300);
  EXPECT_EQ(lane->frameCapacity(), 512u);
  // Keys hold plain pointers to the records. Were the storage to move as it grows, those filed
  // earlier would dangle; new chunks of 256 leave the old ones in place.
  EXPECT_EQ(lane->keys().frameRecords[0].payload, first);
  EXPECT_EQ(first->duration, 10);
  // The 257th record is the second chunk's first slot.
  const AdvFrameRecord* record257 = lane->frameRecord(256);
  EXPECT_EQ(record257->duration, 10 + 256);
  EXPECT_EQ(lane->keys().frameRecords.back().payload->duration, 10 + 299);
}

TEST_F(AdvTimelineTest, ACopyKeysItsOwnRecordsAndOutlivesItsSource) {
  AdvHolder<AdvTimeline> copy = makeLane();
  {
    AdvHolder<AdvTimeline> source = makeLane();
    // 260 records reach past the first chunk of 256, so the copy has to map pointers into both
    // chunks.
    for (int i = 0; i < 260; ++i) source->push(frameOf(100 + i), AdvFrameCommands(), false, nullptr);
    source->update(1.0f);
    copy->copyStateFrom(*source);
    // The source is emptied and then destroyed at the end of the block, so a copied key still
    // pointing into it could not go unnoticed.
    source->reset();
  }
  ASSERT_EQ(copy->frameCount(), 260);
  // Two keys for each frame, at its start and its end: 260 * 2.
  EXPECT_EQ(copy->keys().frameRecords.size(), 520u);
  for (const auto& key : copy->keys().frameRecords.keys()) {
    bool own = false;
    // The payload must be the address of one of the copy's own slots; equal contents would not
    // show whose record it is.
    for (size_t i = 0; i < copy->frameCapacity(); ++i) own = own || key.payload == copy->frameRecord(i);
    ASSERT_TRUE(own) << "tick " << key.tick;
  }
  EXPECT_EQ(copy->keys().frameRecords.back().payload->duration, 359);
  EXPECT_EQ(copy->time(), 1.0f);
  // Evaluating the copy reads its own records.
  copy->update(0.5f);
  copy->update(0.0f);
  // The copied clock stands at 1.0 and goes on from there by 0.5, far short of the frames' end, so
  // the copy is not finished.
  EXPECT_EQ(copy->tick(), 1500);
  EXPECT_FALSE(copy->isFinished(false));
}

TEST_F(AdvTimelineTest, TheClockStopsAtTheEndUnlessTheLaneLoopsAndWay25ShowsTheEnd) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(500), AdvFrameCommands(), false, nullptr);
  lane->update(0.4f);
  lane->update(0.4f);
  EXPECT_EQ(lane->tick(), 400);
  EXPECT_FALSE(lane->isFinished(false));
  lane->update(0.0f);
  // The clock had reached 0.8 and is brought back to the lane's end at 0.5, in the tick as well as
  // in the time in seconds.
  EXPECT_EQ(lane->tick(), 500);
  EXPECT_FLOAT_EQ(lane->time(), 0.5f);
  EXPECT_TRUE(lane->isFinished(false));
  EXPECT_TRUE(lane->isSettled());

  AdvFrameCommands resolve = block(R"(<resolve __line__="2" way="25" time="800"/>)");
  AdvHolder<AdvTimeline> held = makeLane();
  AdvFrameRecord frame = frameOf(800);
  frame.way = 25;
  frame.command = resolve.commands[0];
  held->push(frame, AdvFrameCommands(), false, nullptr);
  held->update(0.0f);
  // No time has passed, yet the lane already stands at its end: with way 25 the first evaluation
  // goes straight to R.
  EXPECT_EQ(held->tick(), 800);
  EXPECT_TRUE(held->isLastWaySpecial());
  EXPECT_TRUE(held->markLastWay());
}

TEST_F(AdvTimelineTest, FinishedIgnoresNamedSubLanesAndThoseWithoutAWay) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(100), AdvFrameCommands(), false, nullptr);
  AdvFrameRecord named = frameOf(5000);
  named.name = "over";
  // With the third argument true the frame goes to a sub-lane, found by the record's name or made
  // if there is none yet.
  lane->push(named, AdvFrameCommands(), true, nullptr);
  lane->update(0.2f);
  lane->update(0.0f);
  ASSERT_EQ(lane->subLanes().size(), 1u);
  EXPECT_TRUE(lane->isFinished(false));
  // The argument decides whether named sub-lanes count. The lane itself is done at 100, while
  // "over" still has most of its 5000 to play.
  EXPECT_FALSE(lane->isFinished(true));
  EXPECT_FALSE(lane->subLanesFinished());
  EXPECT_TRUE(lane->hasActiveNamedSubLane());

  // The same name goes to the same sub-lane.
  lane->push(named, AdvFrameCommands(), true, nullptr);
  EXPECT_EQ(lane->subLanes().size(), 1u);

  AdvFrameRecord anonymous = frameOf(5000);
  anonymous.wayDefaulted = true;
  lane->push(anonymous, AdvFrameCommands(), true, nullptr);
  ASSERT_EQ(lane->subLanes().size(), 2u);
  // The lane holds its picture as long as the anonymous sub-lane plays.
  EXPECT_EQ(lane->keys().frameBlend.back().tick, 5100);
  EXPECT_FALSE(lane->isFinished(false));
  // More than the 5.1 seconds the lane now needs; the zero step after it evaluates there.
  lane->update(6.0f);
  lane->update(0.0f);
  EXPECT_TRUE(lane->isFinished(false));
}

TEST_F(AdvTimelineTest, ALaneReportsEveryCommandItsKeysPointAt) {
  AdvHolder<AdvTimeline> lane = makeLane();
  AdvFrameCommands resolve = block(R"(<resolve __line__="9" time="100"/>)");
  AdvFrameRecord frame = frameOf(100);
  // The resolve command reaches the lane through the frame record and not through the gathered
  // commands, and still has to be reported.
  frame.command = resolve.commands[0];
  lane->push(frame, block(R"(<effect_flash __line__="2"/><chara_remove __line__="3" id="a"/>)"), false, nullptr);
  AdvFrameRecord sub = frameOf(100);
  sub.name = "s";
  lane->push(sub, block(R"(<effect_tear __line__="5"/>)"), true, nullptr);
  std::set<ScenarioCommand*> held;
  lane->collectCommands(held);
  std::vector<int> lines;
  for (const ScenarioCommand* command : held) lines.push_back(command->line);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 5, 9}));
}

TEST_F(AdvTimelineTest, TicksBeyondTheirRangeStayAtItsEnd) {
  AdvHolder<AdvTimeline> lane = makeLane();
  lane->push(frameOf(2000000000, 2000000000), AdvFrameCommands(), false, nullptr);
  lane->push(frameOf(2000000000), block(R"(<camera __line__="2" duration="2000000000" prewait="5"/>)"), false,
             nullptr);
  // 2000000000 + 2000000000 does not fit in 32 bits, so R stays at 2147483647. The next frame has
  // L and R at that same tick: the old key moves back by one, and the frame's 0 and 1 fall
  // together, leaving the 1.
  EXPECT_EQ(timelineDump(lane->keys().frameBlend), "2000000000/0=0 2147483646/1999999999=1 2147483647/2000000000=1");
  EXPECT_EQ(lane->endTick(), INT32_MAX);
  // 3.0e6 seconds are 3000000000 milliseconds, beyond the range of a tick as well; the clock stops
  // at the lane's end before the conversion can overflow.
  lane->update(3.0e6f);
  lane->update(0.0f);
  EXPECT_EQ(lane->tick(), INT32_MAX);
  EXPECT_TRUE(lane->isFinished(false));
}

TEST_F(AdvTimelineTest, TheLastReleaseDestroysTheLane) {
  AdvHolder<AdvTimeline> lane = makeLane();
  ASSERT_TRUE(lane);
  EXPECT_EQ(lane->referenceCount(), 1);
  // A holder made from a plain pointer adds a reference of its own, and may hold the lane as its
  // base type.
  AdvHolder<AdvLane> other(lane.get());
  EXPECT_EQ(lane->referenceCount(), 2);
  other.reset();
  EXPECT_EQ(lane->referenceCount(), 1);

  // An object made with new starts at a count of 0 and the first holder brings it to 1, while the
  // factory's lane arrives already held.
  AdvTimeline* bare = new AdvTimeline(nullptr, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  EXPECT_EQ(bare->referenceCount(), 0);
  AdvHolder<AdvLane> held(bare);
  EXPECT_EQ(bare->referenceCount(), 1);
}

// Lanes over a player on llvmpipe: their own texture and what they draw.
using AdvTimelineDrawTest = testing::AdvDrawTest;

TEST_F(AdvTimelineDrawTest, ALaneWithoutATargetOwnsItsRenderTexture) {
  AdvHolder<AdvTimeline> own = makeAdvTimeline(&player, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  ASSERT_NE(own->ownTexture(), nullptr);
  // Without a given target the lane draws into its own texture, which has the size of the player's
  // screen, and its compositor is set to the same target.
  EXPECT_EQ(own->target(), own->ownTexture());
  const zvkTextureDesc* desc = zvkGetTextureDesc(own->target());
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->extent.width, static_cast<uint32_t>(player.getScreenWidth()));
  EXPECT_EQ(desc->extent.height, static_cast<uint32_t>(player.getScreenHeight()));
  EXPECT_EQ(own->compositor()->target(), own->target());
  EXPECT_EQ(own->compositor()->debugName(), "Composite in Timeline");
  EXPECT_EQ(own->compositor()->fragmentShader(), player.findFragmentShader(3));

  // The inner block destroys the lane before the texture is looked up again: a lane owns what it
  // made itself, not a target handed to it.
  zvkTextureData* given = makeSolid(8, 8, 0xff0000ffu);
  {
    AdvHolder<AdvTimeline> lane = makeAdvTimeline(&player, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, given, nullptr);
    EXPECT_EQ(lane->ownTexture(), nullptr);
    EXPECT_EQ(lane->target(), given);
  }
  // The given target outlives the lane.
  EXPECT_NE(zvkGetTextureDesc(given), nullptr);
}

// Both factories hand out a lane held once; an earlier release only lowers the count, the last one
// destroys the lane, through whichever holder type holds it last (its compositor is let go then).
TEST_F(AdvTimelineDrawTest, TheLastReleaseOfEitherFactorysLaneDestroysIt) {
  AdvLaneArgs args;
  args.player = &player;
  args.name = "over";
  AdvHolder<AdvLane> made = makeAdvTimeline(args);
  ASSERT_TRUE(made);
  auto* byArgs = dynamic_cast<AdvTimeline*>(made.get());
  ASSERT_NE(byArgs, nullptr);
  EXPECT_EQ(byArgs->name(), "over");
  EXPECT_EQ(byArgs->player(), &player);
  EXPECT_FALSE(byArgs->isSubLane());
  AdvHolder<AdvTimeline> byName = makeAdvTimeline(&player, true, "side", {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  ASSERT_TRUE(byName);
  EXPECT_TRUE(byName->isSubLane());

  struct Row {
    const char* label;
    AdvTimeline* lane;
    std::function<void()> releaseAll;
  };
  // A second holder for each lane, so that both rows start at a count of 2 and can show the
  // release that must not destroy it.
  AdvHolder<AdvTimeline> second(byArgs);
  AdvHolder<AdvLane> other(byName.get());
  const Row rows[] = {
      {"the resolver's form, last held as a lane", byArgs, [&] {
         second.reset();
         EXPECT_EQ(byArgs->referenceCount(), 1);
         made.reset();
       }},
      {"the named form, last held as a timeline", byName.get(), [&] {
         other.reset();
         EXPECT_EQ(byName->referenceCount(), 1);
         byName.reset();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.lane->referenceCount(), 2);
    // The lane's pointer is no longer valid after its destruction, so the compositor serves as the
    // witness: held by the lane and by this test its count is 2, and it falls to 1 when the lane
    // lets go.
    AdvHolder<AdvCompositor> compositor(row.lane->compositor());
    ASSERT_TRUE(compositor);
    EXPECT_EQ(compositor->referenceCount(), 2);
    row.releaseAll();
    EXPECT_EQ(compositor->referenceCount(), 1);
  }
  EXPECT_FALSE(made);
  EXPECT_FALSE(byName);
}

TEST_F(AdvTimelineDrawTest, DrawingRecordsTheLanesMarker) {
  AdvHolder<AdvTimeline> lane = makeAdvTimeline(&player, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  lane->push(frameOf(100), AdvFrameCommands(), false, nullptr);
  lane->update(0.0f);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { lane->draw(commandBuffer); });
  ASSERT_FALSE(trace.markers.empty());
  EXPECT_EQ(trace.markers.front(), "Draw Timeline");
  // Markers have to close as often as they open, or the lane's would also enclose what is recorded
  // after it.
  EXPECT_EQ(trace.count(AdvGpuCall::MarkerBegin), trace.count(AdvGpuCall::MarkerEnd));
}

}  // namespace
}  // namespace brisk::game
