// The lane resolver over recording lanes: when queued resolves are taken, how the base lanes flip
// at a new background, the blend's composition and effect value, extra lanes, and what each frame
// draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using Calls = std::vector<std::string>;

// A lane that writes down what it is asked, answering as the test sets it (the rest as the stand-in).
class RecordingLane : public AdvStandInLane {
 public:
  // The log is shared by all lanes of a test and not owned, so it must outlive them and shows the
  // order of calls across lanes.
  RecordingLane(std::string id, Calls* calls) : AdvStandInLane(AdvLaneArgs{}), id(std::move(id)), calls_(calls) {}

  // Only the parts that are set are written, so a string compared in a test also proves what was
  // absent. The count covers plain commands, not backgrounds: a block with just a background reads
  // "commands 0 bg".
  void push(const AdvFrameRecord& frame, const AdvFrameCommands& commands, bool toSubLane, AdvLane* prevLane) override {
    log("push way " + std::to_string(frame.way) + " commands " + std::to_string(commands.commands.size()) +
        (commands.newBg ? " bg" : "") + (commands.prevBg ? " prevBg" : "") + (toSubLane ? " sub" : "") +
        (frame.name.empty() ? "" : " name " + frame.name) + (prevLane ? " prev " + idOf(prevLane) : ""));
    // Kept as well as logged, for tests that need the lines of the backgrounds and not just their
    // presence.
    pushed.push_back(commands);
  }
  void update(float seconds) override {
    time_ += seconds;
    // A step of the same length as the last one is not logged, which keeps steady frames from
    // flooding the list. A jump, such as 0.8 after 0.016, stands out as its own entry.
    if (seconds != lastUpdate) log("update " + std::to_string(seconds));
    lastUpdate = seconds;
  }
  void draw(zvkCommandBufferData*) override { log("draw"); }
  void reset() override { log("reset"); }
  void copyStateFrom(const AdvLane& other) override { log("copy " + idOf(&other)); }
  void setParentLane(AdvLane* lane) override { log("parent " + idOf(lane)); }
  bool markLastWay() override {
    log("mark");
    return false;
  }
  void holdAtCurrent() override { log("hold"); }
  void attachExtLane(ScenarioCommand*, AdvLane* base0, AdvLane* base1) override {
    log("attach " + idOf(base0) + idOf(base1));
  }
  // The text has six decimals and is cut to three characters, so 0.5 reads "0.5". Two weights that
  // differ only after the first decimal would look the same.
  void setCompositorMix(float value) override { log("mix " + std::to_string(value).substr(0, 3)); }
  void setStopMode(int32_t mode) override { log("stop mode " + std::to_string(mode)); }
  void stopAnimation(const ScenarioCommand*, int32_t mode) override { log("stop " + std::to_string(mode)); }
  void releaseLayerEffects() override { log("drop effects"); }

  bool isFinished(bool) const override { return finished; }
  bool lastFrameWayDefaulted() const override { return wayDefaulted; }
  bool isLayer1BackgroundReady() const override { return backgroundReady; }
  int32_t endTick() const override { return length; }
  float time() const override { return time_; }
  bool isLooping() const override { return looping; }
  bool blurRequested() const override { return blur; }
  bool isRemoved() const override { return removed; }
  zvkTextureData* target() const override { return texture; }
  int32_t compositorWay() const override { return way; }

  // A null pointer and a lane of another type both give "?", since the cast yields null for
  // either.
  static std::string idOf(const AdvLane* lane) {
    auto* recording = dynamic_cast<const RecordingLane*>(lane);
    return recording ? recording->id : "?";
  }

  std::string id;
  // Finished by default, so a queued entry is not held up by the back lane unless a test makes
  // that lane busy.
  bool finished = true;
  bool wayDefaulted = false;
  bool looping = false;
  bool backgroundReady = true;
  bool removed = false;
  bool blur = false;
  zvkTextureData* texture = nullptr;
  // In milliseconds, while time_ is in seconds: a length of 1500 reads as a duration of 1.5.
  int32_t length = 0;
  int32_t way = 3;
  std::vector<AdvFrameCommands> pushed;

 private:
  // The space after the id is what callsOf searches for, so an id must not contain one.
  void log(const std::string& call) { calls_->push_back(id + " " + call); }

  Calls* calls_;
  float time_ = 0.0f;
  // Below any real step, so that the first update is logged.
  float lastUpdate = -1.0f;
};

class AdvLaneResolverTest : public ::testing::Test {
 public:
  // Also called inside tests, once for each row of a table, to start again with fresh lanes. The
  // old resolver goes first, then the raw pointers to its lanes.
  void SetUp() override {
    resolver.reset();
    made.clear();
    resolver = AdvHolder<AdvLaneResolver>(new AdvLaneResolver(nullptr, [this](const AdvLaneArgs& args) {
      // Unnamed lanes are lettered in the order they are made, and the first two are the base
      // lanes: A starts as lane 0, the front, and B as lane 1, the back. A named lane uses its
      // name but counts too, so one made after it skips a letter.
      const std::string id(1, static_cast<char>('A' + made.size()));
      auto* lane = new RecordingLane(args.name.empty() ? id : args.name, &calls);
      // Only a raw pointer; the holder returned below is what keeps the lane alive.
      made[lane->id] = lane;
      return AdvHolder<AdvLane>(lane);
    }));
    // Whatever the construction logged is dropped, so tests compare only their own calls.
    calls.clear();
  }
  // Commands of a script, each element on the line its "__line__" gives.
  std::vector<ScenarioCommand*> commands(const std::string& body) {
    // The returned pointers belong to the tree that root holds. A script that does not load gives
    // an empty list.
    root = engine.loadScript("game/scr/lanes.xml", ("<node>" + body + "</node>").c_str());
    std::vector<ScenarioCommand*> nodes;
    for (ScenarioCommand* node = root ? root->getFirstChild() : nullptr; node; node = node->getNextSibling()) {
      nodes.push_back(node);
    }
    return nodes;
  }
  AdvFrameCommands block(const std::string& body) {
    AdvFrameCommands gathered;
    for (ScenarioCommand* command : commands(body)) gathered.add(command);
    return gathered;
  }
  RecordingLane* lane(int index) const { return dynamic_cast<RecordingLane*>(resolver->lane(index)); }
  Calls callsOf(const std::string& id) const {
    Calls found;
    for (const std::string& call : calls) {
      // A search that may start only at position 0 is a prefix test. Updates are left out because
      // their number depends on the steps a test takes, not on what it checks.
      if (call.rfind(id + " ", 0) == 0 && call.find(" update ") == std::string::npos) found.push_back(call);
    }
    return found;
  }

  AdvScriptEngine engine;
  std::shared_ptr<ScenarioCommand> root;
  std::map<std::string, RecordingLane*> made;
  Calls calls;
  // Declared last and so destroyed first: its lanes write through a pointer into calls, which must
  // still exist then.
  AdvHolder<AdvLaneResolver> resolver;
};

// Name and immediate keep their defaults; a test that needs them sets them on the result.
AdvFrameRecord frame(int32_t way, int32_t duration, int32_t predelay = 0) {
  AdvFrameRecord record;
  record.way = way;
  record.duration = duration;
  record.predelay = predelay;
  return record;
}

TEST_F(AdvLaneResolverTest, APredelayKeepsTheEntryQueuedThenTheLanesFlipAndTheTransitionRuns) {
  resolver->enqueue(frame(3, 1000, 500), block(R"(<chara __line__="3" id="x"/><bg __line__="5" id="room"/>)"));
  for (int step = 1; step <= 4; ++step) {
    resolver->advance(0.1f);
    EXPECT_EQ(resolver->queueSize(), 1u) << step * 100 << " ms";
    EXPECT_EQ(lane(0)->id, "A");
  }
  // The fifth step of 0.1 s completes the 500 ms, and the entry is taken in that same advance.
  resolver->advance(0.1f);  // 500 ms
  EXPECT_EQ(resolver->queueSize(), 0u);
  EXPECT_EQ(lane(0)->id, "B");
  // The lanes change places instead of being copied: the old back lane B moves to the front, and A
  // becomes the back lane that takes the new background.
  EXPECT_EQ(lane(1)->id, "A");
  // A is cleared before it is given its parent and the new background, because it still holds what
  // it last showed. Its commands are empty, as the only one came before the background and went to
  // B.
  EXPECT_EQ(callsOf("A"), (Calls{"A reset", "A parent B", "A push way 3 commands 0 bg prev B", "A mix 1.0"}));
  EXPECT_EQ(callsOf("B"), (Calls{"B mark", "B push way 3 commands 1"}));
  EXPECT_EQ(resolver->transitionDuration(), 1000.0f);
  EXPECT_EQ(resolver->compositor()->uniforms().effect, 0.0f);
  resolver->advance(0.25f);
  resolver->advance(0.25f);
  // The effect is worked out before the advance adds its own time. The step that took the entry
  // left 0.1 s on the clock, the next made it 0.35, and this one shows 0.35 of 1000 ms, not 0.6.
  EXPECT_FLOAT_EQ(resolver->compositor()->uniforms().effect, 0.35f);
  EXPECT_FALSE(resolver->isIdle());
  for (int step = 0; step < 10; ++step) resolver->advance(0.1f);
  // The clock has run well past 1000 ms, and the effect stops at 1.
  EXPECT_EQ(resolver->compositor()->uniforms().effect, 1.0f);
  EXPECT_TRUE(resolver->isIdle());
}

TEST_F(AdvLaneResolverTest, TheWayChoosesTheResolvedImageAndTheBackLanesWeight) {
  struct Case {
    int32_t way;
    const char* mix;
  };
  // Ways 24 and 25 weigh the back lane at one half, 11 at nothing, and the two others tried here
  // at full.
  for (const Case& c : {Case{11, "0.0"}, Case{24, "0.5"}, Case{25, "0.5"}, Case{3, "1.0"}, Case{36, "1.0"}}) {
    SCOPED_TRACE(c.way);
    SetUp();
    resolver->enqueue(frame(c.way, 600), block(R"(<bg __line__="2" id="room"/>)"));
    resolver->advance(0.016f);
    EXPECT_EQ(lane(1)->id, "A");  // flipped
    // The resolver keeps the way that was asked for and uses it for its own image, while the lanes
    // below are handed way 3 whatever it was.
    EXPECT_EQ(resolver->resolvedWay(), c.way);
    EXPECT_EQ(callsOf("A").back(), std::string("A mix ") + c.mix);
    // The lanes themselves were given the plain cross-fade.
    EXPECT_EQ(callsOf("A")[2], "A push way 3 commands 0 bg prev B");
  }
}

TEST_F(AdvLaneResolverTest, AFrontLaneUnderItsOwnFadeOutIsNotRedrawnDuringTheTransition) {
  for (int32_t way : {3, 11, 30, 32}) {
    SCOPED_TRACE(way);
    SetUp();
    resolver->enqueue(frame(11, 600), block(R"(<bg __line__="2" id="room"/>)"));
    resolver->advance(0.016f);
    // Set after the flip, so lane 0 is B, the outgoing picture.
    lane(0)->way = way;
    calls.clear();
    resolver->draw(nullptr);
    // With way 3 the front lane is drawn before the back one. With 11, 30 or 32 it is skipped, and
    // the blend goes on with what its target already holds.
    EXPECT_EQ(calls, way == 3 ? (Calls{"B draw", "A draw"}) : (Calls{"A draw"}));
    // Once the transition is over only the back lane is drawn anyway.
    for (int step = 0; step < 10; ++step) resolver->advance(0.1f);
    // The ten steps add a full second, past the 600 ms of the transition.
    calls.clear();
    resolver->draw(nullptr);
    EXPECT_EQ(calls, (Calls{"A draw"}));
  }
}

TEST_F(AdvLaneResolverTest, ANamedResolveQueuedBehindUnnamedOnesIsAppliedInTheSameFrame) {
  // The predelay of 1000 ms blocks this entry and, because unnamed entries are taken in order, the
  // one behind it as well.
  resolver->enqueue(frame(3, 300, 1000), block(R"(<chara __line__="1" id="x"/>)"));
  resolver->enqueue(frame(3, 300), block(R"(<chara __line__="2" id="y"/>)"));
  AdvFrameRecord named = frame(3, 300);
  named.name = "window";
  resolver->enqueue(named, block(R"(<chara __line__="3" id="z"/>)"));
  resolver->advance(0.016f);
  // The two unnamed entries remain; the named one has overtaken them.
  EXPECT_EQ(resolver->queueSize(), 2u);
  // No extra lane is called window, so the back lane takes the commands with the sub flag set.
  // There is no mark, reset or parent, as a named resolve does not flip the lanes.
  EXPECT_EQ(callsOf("B"), (Calls{"B push way 3 commands 1 sub name window"}));
  EXPECT_TRUE(callsOf("A").empty());
}

TEST_F(AdvLaneResolverTest, ABlockWhollyBeforeItsBackgroundSplitsAsNNAndZero) {
  AdvLogCapture log;
  resolver->enqueue(frame(3, 300), block(R"(<bg __line__="2" id="old"/><chara __line__="3" id="x"/>)"
                                         R"(<chara __line__="4" id="y"/><chara __line__="5" id="z"/>)"
                                         R"(<bg __line__="9" id="new"/>)"));
  resolver->advance(0.016f);
  // Three commands in all, split into three before the background and none after it.
  EXPECT_EQ(log.count(200, "  queue: 3(3|0)"), 1);
  EXPECT_EQ(log.count(200, "\n## resolve way: 3 name: <> extLane[-] swap[o] time: 300 line: -1"), 1);
  ASSERT_EQ(lane(1)->pushed.size(), 1u);
  // The new back lane gets both backgrounds, the new one to show and the one it replaces, even
  // though no command came after the split.
  const AdvFrameCommands& after = lane(1)->pushed[0];
  EXPECT_TRUE(after.commands.empty());
  EXPECT_EQ(after.newBg->line, 9);
  EXPECT_EQ(after.prevBg->line, 2);
  ASSERT_EQ(lane(0)->pushed.size(), 1u);
  EXPECT_EQ(lane(0)->pushed[0].commands.size(), 3u);
  EXPECT_EQ(lane(0)->pushed[0].newBg, nullptr);
}

TEST_F(AdvLaneResolverTest, AnInstantResolveCompletesWithinTheFrameItIsTaken) {
  AdvFrameRecord instant = frame(3, 800);
  // The 800 ms remain in the record; the flag makes the resolver run through them at once.
  instant.immediate = true;
  resolver->enqueue(instant, block(R"(<bg __line__="2" id="room"/>)"));
  resolver->advance(0.016f);
  EXPECT_EQ(resolver->compositor()->uniforms().effect, 1.0f);
  EXPECT_TRUE(resolver->isIdle());
  // The lanes were run on by the transition's length.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "A update 0.800000"), calls.end());
}

TEST_F(AdvLaneResolverTest, ADurationOfZeroSetsTheEffectToOneAtOnce) {
  resolver->enqueue(frame(3, 0), block(R"(<bg __line__="2" id="room"/>)"));
  resolver->advance(0.016f);
  EXPECT_EQ(lane(1)->id, "A");
  // A transition with a length starts at 0 in the advance that takes it; without one the effect is
  // at its end straight away.
  EXPECT_EQ(resolver->compositor()->uniforms().effect, 1.0f);
  EXPECT_TRUE(resolver->isIdle());
}

TEST_F(AdvLaneResolverTest, AMovieBackgroundWithoutAFrameHoldsTheTransitionAtZero) {
  AdvLogCapture log;
  resolver->enqueue(frame(3, 100), block(R"(<bg __line__="2" id="movie"/>)"));
  resolver->advance(0.016f);
  for (int step = 0; step < 3; ++step) resolver->advance(0.1f);
  // The transition is finished first, to show that a missing movie frame pulls back even a
  // completed effect.
  EXPECT_EQ(resolver->compositor()->uniforms().effect, 1.0f);
  // After the flip lane 1 is the back lane, the one with the new background.
  lane(1)->backgroundReady = false;
  calls.clear();
  resolver->draw(nullptr);
  resolver->draw(nullptr);
  // Only the outgoing lane is drawn, twice, so the old picture stays up in place of an empty one.
  EXPECT_EQ(calls, (Calls{"B draw", "B draw"}));
  EXPECT_EQ(resolver->compositor()->uniforms().effect, 0.0f);
  EXPECT_EQ(log.count(200, "waiting readyForMovie... 1"), 1);
  // The count goes up with each draw and not with each advance, since none was made between the
  // two.
  EXPECT_EQ(log.count(200, "waiting readyForMovie... 2"), 1);
}

TEST_F(AdvLaneResolverTest, EntriesWaitWhileTheBackLaneIsBusyUnlessItLoopsOrWasAsync) {
  // Lane 1 is the back lane, which alone decides here whether the queue may move.
  lane(1)->finished = false;
  resolver->enqueue(frame(3, 100), block(R"(<bg __line__="2" id="room"/>)"));
  resolver->advance(0.016f);
  EXPECT_EQ(resolver->queueSize(), 1u);
  // An async frame before: both lanes run to its end, then the entry is taken.
  lane(1)->wayDefaulted = true;
  lane(1)->length = 2000;
  resolver->advance(0.016f);
  EXPECT_EQ(resolver->queueSize(), 0u);
  // The first advance already took 0.016 s of the 2000 ms, so 1.984 s are left. A gets the same
  // jump as the back lane, which keeps the two in step.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "A update 1.984000"), calls.end());
}

TEST_F(AdvLaneResolverTest, ExtraLanesAreCreatedNamedRemovedAndDrawnOverTheBlend) {
  AdvLogCapture log;
  AdvFrameRecord named = frame(3, 300);
  named.name = "sub";
  resolver->enqueue(named, block(R"(<composition_create __line__="1" name="sub"/><chara __line__="2" id="x"/>)"));
  resolver->advance(0.016f);
  ASSERT_NE(resolver->extLane("sub"), nullptr);
  // Two elements but one command: the composition_create makes the lane and is not passed on to
  // it. The lane is attached to both base lanes before its first push.
  EXPECT_EQ(callsOf("sub"), (Calls{"sub attach AB", "sub push way 3 commands 1 name sub"}));
  // A later resolve of the same name goes to that lane.
  resolver->enqueue(named, block(R"(<chara __line__="3" id="y"/>)"));
  resolver->advance(0.016f);
  EXPECT_EQ(callsOf("sub").back(), "sub push way 3 commands 1 name sub");
  calls.clear();
  resolver->draw(nullptr);
  // Drawn last and so on top of the blended base lanes.
  EXPECT_EQ(calls.back(), "sub draw");
  // A named composition_remove retires it (kept until the next reset).
  resolver->enqueue(frame(3, 0), block(R"(<composition_remove __line__="4" target_name="sub"/>)"));
  resolver->advance(0.016f);
  EXPECT_EQ(log.count(200, "## remove lane: sub"), 1);
  EXPECT_EQ(resolver->extLane("sub"), nullptr);
  // Removed lanes are set aside rather than destroyed: the name no longer finds them, but they
  // stay held until the reset below.
  EXPECT_EQ(resolver->retiredLaneCount(), 1u);
  resolver->reset();
  EXPECT_EQ(resolver->retiredLaneCount(), 0u);
}

TEST_F(AdvLaneResolverTest, AFinishedExtraLaneIsDroppedAfterTheUpdate) {
  AdvFrameRecord named = frame(3, 0);
  named.name = "sub";
  resolver->enqueue(named, block(R"(<composition_create __line__="1" name="sub"/>)"));
  resolver->advance(0.016f);
  ASSERT_EQ(resolver->extLaneCount(), 1u);
  // Stands in for a lane that reports its own end, so no composition_remove is needed.
  made["sub"]->removed = true;
  resolver->update(0.016f, true);
  EXPECT_EQ(resolver->extLaneCount(), 0u);
}

TEST_F(AdvLaneResolverTest, ANonLoopingFrameLeavesALoopingBackLaneThroughACopy) {
  lane(1)->looping = true;
  resolver->enqueue(frame(3, 400), block(R"(<chara __line__="1" id="x"/>)"));
  resolver->advance(0.016f);
  EXPECT_EQ(lane(1)->id, "A");
  // No new background here, so A takes over the state of B instead of being reset, and the
  // characters already on screen carry on. The rest runs as in a flip: parent, push, mix.
  EXPECT_EQ(callsOf("A"), (Calls{"A copy B", "A parent B", "A push way 3 commands 1", "A mix 1.0"}));
  // The looping lane is only marked and gets no commands; it fades out as it is.
  EXPECT_EQ(callsOf("B"), (Calls{"B mark"}));
  EXPECT_EQ(resolver->transitionDuration(), 400.0f);
}

TEST_F(AdvLaneResolverTest, QueriesAndStopsGoToTheBackLaneOrBoth) {
  resolver->settleBackLane();
  resolver->stopAll(2);
  resolver->dropFades();
  // Settling touches only the back lane, while the two other calls reach both, lane 0 first.
  EXPECT_EQ(calls, (Calls{"B hold", "A stop mode 2", "B stop mode 2", "A drop effects", "B drop effects"}));
  lane(1)->length = 1500;
  lane(1)->update(0.5f);
  EXPECT_FLOAT_EQ(resolver->getDuration(), 1.5f);
  EXPECT_FLOAT_EQ(resolver->getTime(), 0.5f);
  EXPECT_TRUE(resolver->isRunning());
}

// An advance that runs the back lane past its end leaves the lanes blocked at that event until the
// back lane is settled; one that stops at or before the end, a looping back lane and one already at
// its end do not.
TEST_F(AdvLaneResolverTest, AnAdvancePastTheBackLanesEndBlocksUntilItIsSettled) {
  const struct {
    const char* what;
    // The back lane's own time in seconds before the advance, against an end at 1000 ms.
    float at;
    bool looping;
    bool blocked;
  } rows[] = {
      {"before the end", 0.5f, false, false},  {"past the end", 0.9f, false, true},
      {"to the end exactly", 0.75f, false, false}, {"looping", 0.9f, true, false},
      {"already at the end", 1.0f, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    lane(1)->length = 1000;
    lane(1)->looping = row.looping;
    lane(1)->update(row.at);
    // With 0.25 s added, 0.5 reaches 0.75 and 0.75 reaches exactly 1.0, so neither passes the end.
    // 0.9 reaches 1.15 and blocks. 1.0 goes to 1.25 but had already arrived, so nothing is
    // crossed.
    resolver->advance(0.25f);
    EXPECT_EQ(resolver->isBlocked(), row.blocked);
    // Done for every row: on lanes that are not blocked it must leave them unblocked.
    resolver->settleBackLane();
    EXPECT_FALSE(resolver->isBlocked());
  }
}

// The command batch's split at a new background: by script line, the rest after the first later one.
TEST(AdvFrameCommands, SplitsAtTheBackgroundsLine) {
  AdvScriptEngine engine;
  auto root = engine.loadScript("game/scr/split.xml",
                                R"(<node><chara __line__="10" id="a"/><chara __line__="12" id="b"/>)"
                                R"(<chara __line__="15" id="c"/><chara __line__="11" id="d"/><bg __line__="12" id="x"/>)"
                                R"(<bg __line__="20" id="y" inherit="true"/></node>)");
  ASSERT_NE(root, nullptr);
  std::vector<ScenarioCommand*> nodes;
  for (ScenarioCommand* node = root->getFirstChild(); node; node = node->getNextSibling()) nodes.push_back(node);
  AdvFrameCommands commands;
  // The first five only; the inheriting background is added later for the second half of the test.
  for (int i = 0; i < 5; ++i) commands.add(nodes[i]);
  AdvFrameCommands before;
  AdvFrameCommands after;
  ASSERT_TRUE(commands.splitAtBackground(before, after));
  EXPECT_EQ(before.commands, (std::vector<ScenarioCommand*>{nodes[0], nodes[1]}));
  EXPECT_EQ(after.commands, (std::vector<ScenarioCommand*>{nodes[2], nodes[3]}));
  EXPECT_EQ(after.newBg, nodes[4]);
  EXPECT_EQ(before.newBg, nullptr);
  // A background that inherits the picture is not split at.
  commands.add(nodes[5]);
  AdvFrameCommands before2;
  AdvFrameCommands after2;
  EXPECT_FALSE(commands.splitAtBackground(before2, after2));
  EXPECT_TRUE(before2.empty() && after2.empty());
}

// The holders' counts: a copy adds one, assigning the same object changes nothing, the last release
// destroys the object and every release leaves the holder null.
TEST(AdvHolder, CountsCopiesAssignmentsAndReleases) {
  struct Counted : AdvCounted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    // Counts destructions through a pointer, because the object itself is gone when the test
    // looks.
    ~Counted() override { ++*destroyed; }
    int* destroyed;
  };
  int destroyed = 0;
  AdvHolder<Counted> first = makeAdvHolder<Counted>(&destroyed);
  ASSERT_TRUE(first);
  // A new object starts with the one reference of its holder, with no extra one left over from its
  // creation.
  EXPECT_EQ(first->referenceCount(), 1);
  AdvHolder<Counted> second = first;
  EXPECT_EQ(first->referenceCount(), 2);
  second = first;
  // Assigning the object already held must not let the count drop to 0 on the way, which would
  // destroy it.
  EXPECT_EQ(first->referenceCount(), 2);
  second.reset();
  EXPECT_FALSE(second);
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(destroyed, 0);
  first.reset();
  EXPECT_FALSE(first);
  EXPECT_EQ(destroyed, 1);
  AdvHolder<Counted> none;
  // Releasing an empty holder is allowed and does nothing.
  none.reset();
  EXPECT_FALSE(none);
}

// The "Resolved Image" on llvmpipe: the back lane's picture over the front lane's by the transition's
// effect, drawn into the resolver's target, which a reset keeps.
class AdvResolvedImageTest : public testing::AdvDrawTest {};

TEST_F(AdvResolvedImageTest, BlendsTheFrontLaneIntoTheBackLaneOverTheTransition) {
  Calls calls;
  std::vector<RecordingLane*> lanes;
  // Red and blue share no channel, so each lane's part of the blend can be read off separately.
  zvkTextureData* pictures[2] = {makeSolid(16, 16, 0xF00000FFu), makeSolid(16, 16, 0x0000F0FFu)};
  AdvLaneResolver resolver(&player, [&](const AdvLaneArgs&) {
    auto* lane = new RecordingLane(std::string(1, static_cast<char>('A' + lanes.size())), &calls);
    // The size is taken before the lane is added, so the first lane gets red, the second blue and
    // any further ones alternate.
    lane->texture = pictures[lanes.size() % 2];
    lanes.push_back(lane);
    return AdvHolder<AdvLane>(lane);
  });
  zvkTextureData* target = makeSolid(16, 16, 0x000000FFu);
  resolver.setTarget(target);
  // The target is set before the reset, and the next check shows that it is still in place after
  // it.
  resolver.reset();
  ASSERT_EQ(resolver.compositor()->target(), target);
  EXPECT_EQ(resolver.compositor()->debugName(), "Resolved Image");
  // The shader follows the way, and before any resolve it is the one for way 3.
  EXPECT_EQ(resolver.compositor()->fragmentShader(), player.findFragmentShader(3));
  AdvScriptEngine engine;
  auto root = engine.loadScript("game/scr/lanes.xml", R"(<node><bg __line__="2" id="room"/></node>)");
  AdvFrameCommands commands;
  commands.add(root->getFirstChild());
  resolver.enqueue(frame(3, 1000), commands);
  resolver.advance(0.5f);  // taken: the lanes flip, blue in front, red behind
  // A step of zero length: the effect lags one advance behind the clock, so this call picks up the
  // 0.5 s added by the one before.
  resolver.advance(0.0f);  // half way
  ASSERT_EQ(resolver.lane(0)->target(), pictures[1]);
  submit([&resolver](zvkCommandBufferData* commandBuffer) { resolver.draw(commandBuffer); });
  const auto middle = pixel(read(target), 16, 8, 8);
  // Half of 0xF0, which is 240, is 120 for red and for blue alike; the margin of 2 allows for
  // rounding.
  EXPECT_NEAR(middle[0], 120, 2);
  EXPECT_NEAR(middle[2], 120, 2);
  resolver.advance(0.6f);
  // The clock stands at 1.1 s of 1.0, and again a step of zero length is needed for the effect to
  // show it.
  resolver.advance(0.0f);  // past the end
  submit([&resolver](zvkCommandBufferData* commandBuffer) { resolver.draw(commandBuffer); });
  // Pure red, the back lane's picture, with nothing left of the blue one.
  EXPECT_EQ(pixel(read(target), 16, 8, 8), (std::array<int, 4>{240, 0, 0, 255}));
}

// The stand-in lanes on llvmpipe: each owns a texture of the screen's size, cleared, and the frame the
// resolver draws over them leaves the screen as it was.
TEST(AdvStandInLanes, OwnAClearTextureOfTheScreensSizeAndDrawNothing) {
  testing::TempDataRoot data;
  testing::EngineInstance engine(data);
  ASSERT_NE(engine.instance, nullptr);
  zvkInstanceData* device = tovGetDrawHandle(engine.instance);
  // A fill other than zero, so that a lane which cleared or drew over the screen would be noticed.
  std::vector<uint8_t> pixels(64 * 32 * 4, 0x5A);
  zvkTextureData* screen = testing::makeFilledTarget(device, 64, 32, pixels);
  ASSERT_NE(screen, nullptr);
  {
    // An inner scope, so that the player and the resolver are gone before the screen texture is
    // destroyed.
    AdvPlayer player;
    // Set before the resolver is built, because its lanes take their size from it.
    player.renderTarget = screen;
    AdvLaneResolver resolver(&player);
    for (int index : {0, 1}) {
      zvkTextureData* texture = resolver.lane(index)->target();
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(zvkGetTextureDesc(texture)->extent.width, 64u);
      // Both textures are 64 x 32 with four bytes a pixel, so the screen's byte count fits the
      // lanes as well.
      EXPECT_EQ(testing::readTexels(texture), std::vector<uint8_t>(pixels.size(), 0));
    }
    AdvFrameCommands commands;
    // An entry without commands or background is still taken, and the draw below then runs with
    // it.
    resolver.enqueue(frame(3, 0), commands);
    resolver.advance(0.016f);
    player.recordCommands("lanes", [&resolver](zvkCommandBufferData* commandBuffer) { resolver.draw(commandBuffer); });
    EXPECT_EQ(testing::readTexels(screen), pixels);
    // The test owns the screen and destroys it itself, so the player gives up its pointer first.
    player.renderTarget = nullptr;
  }
  zvkDestroyTexture(screen);
}

}  // namespace
}  // namespace brisk::game
