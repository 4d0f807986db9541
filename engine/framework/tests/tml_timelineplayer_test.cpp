// The timeline player's frame walk, statuses, triggers and clip kinds, through the real animator,
// actor and property system. Timeline sources cannot be made in the game's build (TOV_RODUVA): there
// only the sound clip's start runs, directly, to show that its request carries no position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "engine/framework/src/tml/framework_tml_clipinstances.h"
#include "engine/framework/tests/timeline_player_fixture.h"
#include "zu/amf/scenemanager.h"

namespace {

using namespace timeline_testing;
using zu::amf::zuAnimator;
using zu::tml::zuTimelineClip;

// What the host's sound provider was asked, as "play <event> [at x,y,z]" and "stop <event>".
struct RecordingSounds final : tov::ISoundProvider {
  std::vector<std::string> calls;
  uint64_t lastClip = 0;
  void playSound(const char* e, uint64_t clip, const float* p) override {
    lastClip = clip;
    std::string line = std::string("play ") + e;
    if (p) line += " at " + std::to_string(int(p[0])) + "," + std::to_string(int(p[1])) + "," + std::to_string(int(p[2]));
    calls.push_back(line);
  }
  void stopSound(const char* e, uint64_t) override { calls.push_back(std::string("stop ") + e); }
};

class TimelineSounds : public TimelinePlayerFixture {
protected:
  void SetUp() override {
    TimelinePlayerFixture::SetUp();
    instance_ = new tovInstanceData();
    tov::Instance::castTo(instance_)->setSoundProvider(&sounds_);
    zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
    m.at(3, 0) = 1;
    m.at(3, 1) = 2;
    m.at(3, 2) = 3;
    transform_->setLocalMatrix(m);
  }
  void TearDown() override {
    delete instance_;
    TimelinePlayerFixture::TearDown();
  }
  tovInstanceData* instance_ = nullptr;
  RecordingSounds sounds_;
};

// Both builds: a sound clip without duration on the actor plays once; the game's build sends no
// position.
TEST_F(TimelineSounds, AnInstantSoundOnAnActorPlaysOnceWithOrWithoutItsPlace) {
  zu::tml::zuSoundClip clip;
  clip.trackIndex = 0;
  clip.source = zuInternedString("door");
  zuTimelinePlayer::PlayRecord record;
  zuTimelinePlayer::TrackBinding binding;
  binding.target = zuGrab<zu::sg::zuPiece>(actorPiece_);
  zuTimelinePlayer::ClipInstanceArgs args;
  args.player = player_.get();
  args.record = &record;
  args.track = &binding;
  args.data = &clip;
  args.clipIndex = 0;
  EXPECT_EQ(zu::tml::zuStartClipInstance(args, 0), nullptr);   // nothing kept
#if defined(TOV_RODUVA)
  EXPECT_EQ(sounds_.calls, std::vector<std::string>{"play door"});
#else
  EXPECT_EQ(sounds_.calls, std::vector<std::string>{"play door at 1,2,3"});
#endif
  EXPECT_EQ(sounds_.lastClip, uint64_t(reinterpret_cast<uintptr_t>(actorPiece_)));
}

#if !defined(TOV_RODUVA)

// ---- the frame walk -------------------------------------------------------------------------------

// A step of a walk: an update by ticks, a seek (jumps on the next update), or a trigger set.
struct Step {
  char op;   // 'u' update, 's' seek, 't' trigger
  int32_t value;
  const char* events;   // what the step's update reports ('u' only)
};

struct Walk {
  const char* what;
  int32_t duration;
  bool repeat;
  float timeScale;
  bool loop;   // a loop clip over frames 2-3 with end trigger 7, and an instant C on frame 3
  std::vector<Step> steps;
};

class TimelineWalk : public TimelinePlayerFixture {};

// A instant on frame 0; B over frames 2-4 (begin and frame 0 on frame 2, end on frame 5).
TEST_F(TimelineWalk, EveryFrameRunsExactlyOnce) {
  const Walk walks[] = {
      {"one frame a step", 8, false, 1.0f, false,
       {{'u', 0, "A0@0"}, {'u', 2000, ""}, {'u', 2000, "B1@0 B2@0"}, {'u', 2000, "B2@1"}, {'u', 2000, "B2@2"},
        {'u', 2000, "B3@3"}, {'u', 2000, ""}, {'u', 2000, ""}, {'u', 2000, ""}, {'u', 60000, ""}}},
      {"three frames a step", 8, false, 1.0f, false,
       {{'u', 0, "A0@0"}, {'u', 6000, "B1@0 B2@0 B2@1"}, {'u', 6000, "B2@2 B3@3"}, {'u', 6000, ""}}},
      {"within one frame nothing runs", 8, false, 1.0f, false,
       {{'u', 0, "A0@0"}, {'u', 1999, ""}, {'u', 1, ""}, {'u', 1999, ""}, {'u', 1, "B1@0 B2@0"}}},
      {"time scale 10", 8, false, 10.0f, false,
       {{'u', 0, "A0@0"}, {'u', 200, ""}, {'u', 200, "B1@0 B2@0"}, {'u', 600, "B2@1 B2@2 B3@3"}}},
      {"repeating wraps every 8 frames", 8, true, 1.0f, false,
       {{'u', 0, "A0@0"}, {'u', 6000, "B1@0 B2@0 B2@1"}, {'u', 6000, "B2@2 B3@3"}, {'u', 6000, "A0@0"},
        {'u', 6000, "B1@0 B2@0 B2@1 B2@2"}}},
      {"seek back replays from frame 0", 8, false, 1.0f, false,
       {{'u', 0, "A0@0"}, {'u', 8000, "B1@0 B2@0 B2@1 B2@2"}, {'s', 2000, nullptr}, {'u', 5000, "B3@3 A0@0"},
        {'u', 2000, "B1@0 B2@0"}}},
      {"seek forward skips nothing", 8, false, 1.0f, false,
       {{'u', 0, "A0@0"}, {'s', 10000, nullptr}, {'u', 0, "B1@0 B2@0 B2@1 B2@2 B3@3"}}},
      {"a loop repeats until its trigger", 8, false, 1.0f, true,
       // Clips active across the loop stay active and see their frames again.
       {{'u', 0, "A0@0"}, {'u', 4000, "B1@0 B2@0"}, {'u', 2000, "C0@0 B2@1"}, {'u', 2000, "B2@0"},
        {'u', 2000, "C0@0 B2@1"}, {'t', 7, nullptr}, {'u', 2000, "B2@0"}, {'u', 2000, "C0@0 B2@1"},
        {'u', 2000, "B2@2"}, {'u', 2000, "B3@3"}}},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    SourceBuilder b(w.duration, w.repeat, w.timeScale);
    const int32_t actor = b.track({"actor:actor"});
    b.notify('A', actor, 0, 0);
    b.notify('B', actor, 2, 3);
    if (w.loop) {
      zu::tml::zuLoopClip* loop = b.clip<zu::tml::zuLoopClip>(5, actor, 2, 2);
      loop->endTrigger = 7;
      b.notify('C', actor, 3, 0);
    }
    player_->bindTimeline(name("walk"), b.source.get());
    record();
    ASSERT_NE(player_->playTimeline(name("walk"), 0), 0);
    for (size_t i = 0; i < w.steps.size(); ++i) {
      const Step& s = w.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (s.op == 's') {
        player_->setCurrentTick(name("walk"), s.value);
      } else if (s.op == 't') {
        player_->setTrigger(name("walk"), s.value);
      } else {
        player_->update(s.value);
        EXPECT_EQ(take(), s.events);
      }
    }
    // The trigger was used up by the pass that left the loop.
    EXPECT_FALSE(player_->hasTrigger(name("walk"), 7));
    player_->stopTimelineAll();
    take();
  }
}

TEST_F(TimelineWalk, StatusesAndPlayIds) {
  SourceBuilder once(3, false), loop(3, true);
  player_->bindTimeline(name("once"), once.source.get());
  player_->bindTimeline(name("loop"), loop.source.get());
  EXPECT_EQ(player_->getTimelineStatus(name("once")), zuTimelinePlayer::STATUS_NONE);
  const int32_t first = player_->playTimeline(name("once"), 12000);
  EXPECT_GT(first, 0);
  const struct {
    int32_t delta;
    uint8_t status;
    int32_t tick;
  } rows[] = {{0, 2, 0}, {6000, 2, 6000}, {5999, 2, 11999}, {1, 254, 12000}};
  for (const auto& r : rows) {
    player_->update(r.delta);
    EXPECT_EQ(player_->getCurrentTick(name("once")), r.tick);
    EXPECT_EQ(player_->getTimelineStatus(name("once")), r.status) << r.tick;
  }
  // Without blend: 1 until the end of the third frame, then 254; a repeating one stays 1.
  EXPECT_EQ(player_->playTimeline(name("once"), 0), first + 1);
  player_->update(0);
  player_->update(5999);
  EXPECT_EQ(player_->getTimelineStatus(name("once")), zuTimelinePlayer::STATUS_PLAYING);
  player_->update(1);
  EXPECT_EQ(player_->getTimelineStatus(name("once")), zuTimelinePlayer::STATUS_FINISHED);
  EXPECT_EQ(player_->playTimeline(name("loop"), 0), first + 2);
  EXPECT_EQ(player_->getTimelineStatus(name("once")), zuTimelinePlayer::STATUS_NONE);   // replaced
  player_->update(60000);
  EXPECT_EQ(player_->getTimelineStatus(name("loop")), zuTimelinePlayer::STATUS_PLAYING);
  // A name that is not bound stops what plays and starts nothing.
  EXPECT_EQ(player_->playTimeline(name("none"), 0), 0);
  EXPECT_FALSE(player_->isAnyTimelinePlaying());
  EXPECT_EQ(player_->getMotionLayerId(name("none")), -1);
  EXPECT_EQ(player_->getMotionLayerId(name("loop")), -1);   // no motion clip
}

TEST_F(TimelineWalk, TheClipKindMaskStopsStartsOnly) {
  SourceBuilder b(10, false);
  const int32_t actor = b.track({"actor:actor"});
  b.notify('A', actor, 0, 0);
  b.notify('B', actor, 1, 3);
  b.notify('C', actor, 3, 0);
  player_->bindTimeline(name("t"), b.source.get());
  record();
  player_->playTimeline(name("t"), 0);
  player_->update(0);
  EXPECT_EQ(take(), "A0@0");
  player_->update(2000);
  EXPECT_EQ(take(), "B1@0 B2@0");
  player_->setClipKindMask(~uint64_t(0) & ~(uint64_t(1) << 1));   // no notify clip starts
  player_->update(8000);
  EXPECT_EQ(take(), "B2@1 B2@2 B3@3");   // the running one ends as before; C never starts
}

// The handler runs under the player's lock, which is recursive: it may ask its player. Trigger id 0
// is never set.
TEST_F(TimelineWalk, AHandlerMayQueryItsPlayer) {
  SourceBuilder b(10, false);
  b.notify('A', b.track({"actor:actor"}), 2, 2);
  player_->bindTimeline(name("t"), b.source.get());
  player_->setNotifyHandler(zuTimelinePlayer::NotifyHandler([this](tov::NotifyEvent e, const zu::tml::zuNotifyRecord& a) {
    zuShortName16 timeline;
    std::memcpy(timeline.bytes, a.timeline, 16);
    log_.push_back(std::to_string(int(e)) + "@" + std::to_string(player_->getCurrentTick(timeline)) +
                   (player_->hasTrigger(timeline, 5) ? "+5" : ""));
  }));
  player_->playTimeline(name("t"), 0);
  player_->setTrigger(name("t"), 0);
  EXPECT_FALSE(player_->hasTrigger(name("t"), 0));
  player_->update(0);
  player_->update(4000);
  player_->setTrigger(name("t"), 5);
  player_->update(2000);
  player_->resetTrigger(name("t"), 5);
  player_->update(2000);
  EXPECT_EQ(take(), "1@4000 2@4000 2@6000+5 3@8000");
}

TEST_F(TimelineWalk, TheSceneGraphPieceUpdatesAttachedPlayers) {
  zu::amf::zuSceneManager manager;
  SourceBuilder b(10, false);
  b.notify('A', b.track({"actor:actor"}), 1, 0);
  zu::sg::zuNode* holder = sgChild(manager.getRoot(), "holder");
  player_->setOwner(holder, true);
  player_->bindTimeline(name("t"), b.source.get());
  record();
  player_->playTimeline(name("t"), 0);
  manager.update(0);
  manager.update(2000);
  EXPECT_EQ(take(), "A0@0");
  EXPECT_EQ(player_->getCurrentTick(name("t")), 2000);
  player_->setOwner(scene_.get(), true);   // off the manager's tree: no longer updated by it
  manager.update(2000);
  EXPECT_EQ(player_->getCurrentTick(name("t")), 2000);
}

// A clip that changes the tree (here a handler adding a node, as a motion clip adds an actor's first
// animator) empties the scene's lists in the middle of the walk: the players after it still advance
// in the same update, and so does the actor that the update reaches after the players.
TEST_F(TimelineWalk, APlayerThatChangesTheTreeLeavesTheOtherPlayersAndActorsTheirUpdate) {
  zu::amf::zuSceneManager manager;
  ASSERT_TRUE(scene_->setParent(manager.getRoot()));   // the fixture's actor and its animator join the scene
  zuGrab<zu::gfw::zuMotionSource> motion = source("walkramp", 30, {animator_testing::tickRamp("bone:joint.translate.x", 30)});
  ASSERT_TRUE(motion);
  add("walk", motion.get());
  animator_->playMotion(name("walk"), 0, 1.0f, 1.0f);
  SourceBuilder first(10, false);
  first.notify('A', first.track({"actor:actor"}), 1, 0);
  SourceBuilder second(10, false);
  player_->setOwner(sgChild(manager.getRoot(), "holder"), true);
  player_->bindTimeline(name("t"), first.source.get());
  player_->setNotifyHandler(zuTimelinePlayer::NotifyHandler([&](tov::NotifyEvent, const zu::tml::zuNotifyRecord&) {
    sgChild(manager.getRoot(), "added");
  }));
  zuGrab<zuTimelinePlayer> other = zuTimelinePlayer::create();
  other->setOwner(sgChild(manager.getRoot(), "other"), true);
  other->bindTimeline(name("t"), second.source.get());
  player_->playTimeline(name("t"), 0);
  other->playTimeline(name("t"), 0);
  manager.update(0);
  ASSERT_NE(nodeAt(0), nullptr);
  const int32_t before = nodeAt(0)->executeTick;
  manager.update(2000);   // frame 1: the first player's clip adds "added" to the tree
  ASSERT_NE(manager.getRoot()->getNode(zuInternedString("added")), nullptr);
  EXPECT_EQ(other->getCurrentTick(name("t")), 2000);
  ASSERT_NE(nodeAt(0), nullptr);
  EXPECT_EQ(nodeAt(0)->executeTick, before + 2000);
  other->destroy();
  scene_->setParent(nullptr);
}

// ---- motions through the animator -----------------------------------------------------------------

TEST_F(TimelineWalk, AMotionClipDrivesTheAnimatorFrameByFrame) {
  zuGrab<zu::gfw::zuMotionSource> motion = source("ramp", 30, {animator_testing::tickRamp("bone:joint.translate.x", 30)});
  ASSERT_TRUE(motion);
  SourceBuilder b(20, false);
  zu::tml::zuMotionClip* clip = b.clip<zu::tml::zuMotionClip>(0, b.track({"nowhere:x", "actor:actor"}), 2, 5);
  clip->motion = motion;
  clip->motionName = name("mc00000000");
  clip->start = 3;
  player_->bindTimeline(name("t"), b.source.get());
  player_->playTimeline(name("t"), 0);
  player_->update(0);
  player_->update(2000);
  EXPECT_EQ(animator_->getMotionStatus(name("mc00000000")), zuAnimator::STOP);
  // Frame 2 starts the motion at the clip's start (frame 3 of the take); each frame sets its tick.
  for (int32_t rel = 0; rel < 5; ++rel) {
    SCOPED_TRACE(rel);
    player_->update(2000);
    const zuAnimator::AnimNode* n = nodeAt(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->entry->startTick, 6000);
    EXPECT_EQ(n->entry->duration, 10000);
    EXPECT_EQ(n->seek, rel * 2000);
    animator_->update(0);
    EXPECT_FLOAT_EQ(probe_->translateX, float(6000 + rel * 2000));
  }
  EXPECT_GT(motion->busyCount(), 0);
  player_->update(2000);   // frame 7: the span has passed, the motion is stopped at once
  EXPECT_EQ(nodeAt(0), nullptr);
  EXPECT_EQ(motion->busyCount(), 0);

  // With the motion bit cleared the clip does not start; a replay with it set does.
  player_->setClipKindMask(~uint64_t(1));
  player_->playTimeline(name("t"), 0);
  player_->update(0);
  player_->update(6000);
  EXPECT_EQ(nodeAt(0), nullptr);
  player_->setClipKindMask(~uint64_t(0));
  player_->playTimeline(name("t"), 0);
  player_->update(0);
  player_->update(6000);
  ASSERT_NE(nodeAt(0), nullptr);
  // A replay with a blend of 8000 ticks stops the old motion over the blend; the new one, starting on
  // frame 2, fades in over what is left of the blend then (4000 ticks), and the timeline blends until
  // its tick reaches 8000.
  const uint32_t oldId = nodeAt(0)->playId;
  player_->playTimeline(name("t"), 8000);
  player_->update(0);
  player_->update(4000);
  ASSERT_EQ(nodesOn(0), 2);
  for (const zuAnimator::AnimNode* n = nodeAt(0); n; n = n->next) {
    SCOPED_TRACE(n->playId);
    EXPECT_EQ(n->mode == zuAnimator::MODE_DELAYSTOP, n->playId == oldId);
    EXPECT_EQ(n->delay, n->playId == oldId ? 8000 : 4000);
  }
  EXPECT_EQ(player_->getTimelineStatus(name("t")), zuTimelinePlayer::STATUS_BLENDING);
  player_->update(4000);
  EXPECT_EQ(player_->getTimelineStatus(name("t")), zuTimelinePlayer::STATUS_PLAYING);
  // Stopping the timeline stops its motion with no fade.
  player_->stopTimeline(name("t"));
  for (const zuAnimator::AnimNode* n = nodeAt(0); n; n = n->next) EXPECT_EQ(n->playId, oldId);
}

// ---- property clips -------------------------------------------------------------------------------

TEST_F(TimelineWalk, APropertyClipSetsAFloatByCurveAndResume) {
  using zu::tml::zuPropertyClip;
  const struct {
    int32_t curve, resume;
    float at0, at5, at9, after;
  } rows[] = {
      {zuPropertyClip::LINEAR, zuPropertyClip::NONE, 10.0f, 15.0f, 19.0f, 20.0f},
      {zuPropertyClip::LINEAR, zuPropertyClip::EX, 10.0f, 15.0f, 19.0f, -4.0f},
      {zuPropertyClip::LINEAR, zuPropertyClip::SET, 10.0f, 15.0f, 19.0f, 7.5f},
      {zuPropertyClip::CONSTANT, zuPropertyClip::NONE, 10.0f, 10.0f, 10.0f, 20.0f},
      {zuPropertyClip::CONSTANT, zuPropertyClip::SET, 10.0f, 10.0f, 10.0f, 7.5f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.curve) + "/" + std::to_string(r.resume));
    probe_->translateX = -4.0f;   // what EX saves at the start
    SourceBuilder b(20, false);
    zuPropertyClip* clip = b.clip<zuPropertyClip>(4, b.track({"actor/bone:joint"}), 1, 10);
    clip->target = zuInternedString("translate.x");
    clip->keyType = zuPropertyClip::FLOAT;
    clip->keyStart.value.f = 10.0f;
    clip->keyEnd.value.f = 20.0f;
    clip->keyResume.value.f = 7.5f;
    clip->curveType = r.curve;
    clip->resumeType = r.resume;
    player_->bindTimeline(name("p"), b.source.get());
    player_->playTimeline(name("p"), 0);
    player_->update(0);
    player_->update(2000);
    EXPECT_EQ(probe_->translateX, r.at0);
    player_->update(5 * 2000);
    EXPECT_FLOAT_EQ(probe_->translateX, r.at5);
    player_->update(4 * 2000);
    EXPECT_FLOAT_EQ(probe_->translateX, r.at9);
    player_->update(2000);
    EXPECT_EQ(probe_->translateX, r.after);
    player_->stopTimelineAll();
  }
}

TEST_F(TimelineWalk, AnIntegerPropertyStepsByTruncation) {
  using zu::tml::zuPropertyClip;
  SourceBuilder b(20, false);
  zuPropertyClip* clip = b.clip<zuPropertyClip>(4, b.track({"actor/bone:joint"}), 0, 10);
  clip->target = zuInternedString("hide");
  clip->keyType = zuPropertyClip::INT32;
  clip->keyStart.value.i = 0;
  clip->keyEnd.value.i = 10;
  player_->bindTimeline(name("p"), b.source.get());
  player_->playTimeline(name("p"), 0);
  std::vector<int32_t> seen;
  for (int f = 0; f <= 10; ++f) {
    player_->update(f == 0 ? 0 : 2000);
    seen.push_back(probe_->hide);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// ---- show-hide and move ---------------------------------------------------------------------------

TEST_F(TimelineWalk, ShowHideSwitchesOrShowsForItsSpan) {
  SourceBuilder b(20, false);
  const int32_t actor = b.track({"actor:actor"});
  b.clip<zu::tml::zuShowHideClip>(6, actor, 0, 1)->show = true;
  b.clip<zu::tml::zuShowHideClip>(6, actor, 3, 5)->show = true;
  b.clip<zu::tml::zuShowHideClip>(6, b.track({"actor/bone:joint"}), 0, 1);   // not an actor: refused
  actorPiece_->setHide(true);
  player_->bindTimeline(name("s"), b.source.get());
  player_->playTimeline(name("s"), 0);
  std::string seen;
  for (int f = 0; f < 10; ++f) {
    player_->update(f == 0 ? 0 : 2000);
    seen += actorPiece_->isHide() ? 'h' : 's';
    if (f == 1) actorPiece_->setHide(true);
  }
  EXPECT_EQ(seen, "sshssssshh");
}

TEST_F(TimelineWalk, AMoveClipPlacesTheActorByScaleRotationPosition) {
  SourceBuilder b(20, false);
  zu::tml::zuMoveClip* clip = b.clip<zu::tml::zuMoveClip>(7, b.track({"actor:actor"}), 0, 4);
  clip->startPos = {1, 2, 3, 1};
  clip->endPos = {5, 2, 3, 1};
  clip->startRot = {0, 0, 0, 1};
  clip->endRot = {40, 80, 120, 1};
  clip->startScl = {1, 1, 1, 1};
  clip->endScl = {3, 1, 2, 1};
  player_->bindTimeline(name("m"), b.source.get());
  player_->playTimeline(name("m"), 0);
  player_->update(0);
  EXPECT_EQ(transform_->localMatrix().at(3, 0), 1.0f);
  player_->update(2 * 2000);   // frame 2 of 4: halfway, linear
  // The reference: scale, then rotations about X, Y and Z, then the translation, as row vectors.
  const float d = 3.14159265f / 180.0f;
  auto rot = [](int axis, float a) {
    zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.at(i, i) = std::cos(a);
    m.at(i, j) = std::sin(a);
    m.at(j, i) = -std::sin(a);
    m.at(j, j) = std::cos(a);
    return m;
  };
  zu::sg::zuMatrix scale = zu::sg::zuMatrix::identity(), move = zu::sg::zuMatrix::identity();
  scale.at(0, 0) = 2;
  scale.at(1, 1) = 1;
  scale.at(2, 2) = 1.5f;
  move.at(3, 0) = 3;
  move.at(3, 1) = 2;
  move.at(3, 2) = 3;
  const zu::sg::zuMatrix expected = zu::sg::zuMatrixMultiply(
      zu::sg::zuMatrixMultiply(zu::sg::zuMatrixMultiply(zu::sg::zuMatrixMultiply(scale, rot(0, 20 * d)), rot(1, 40 * d)),
                               rot(2, 60 * d)),
      move);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(transform_->localMatrix().m[k], expected.m[k], 1e-5f) << k;
}

// ---- sounds and effects through the instance ------------------------------------------------------

TEST_F(TimelineSounds, SoundClipsPlayAndStopThroughTheHostProvider) {
  SourceBuilder b(10, false);
  const int32_t actor = b.track({"actor:actor"});
  b.clip<zu::tml::zuSoundClip>(2, actor, 0, 0)->source = zuInternedString("click");
  b.clip<zu::tml::zuSoundClip>(2, actor, 1, 2)->source = zuInternedString("hum");
  b.clip<zu::tml::zuSoundClip>(2, actor, 5, 2)->source = zuInternedString("hiss");
  player_->bindTimeline(name("s"), b.source.get());
  player_->playTimeline(name("s"), 0);
  player_->update(0);
  player_->update(2000);
  EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"play click at 1,2,3", "play hum at 1,2,3"}));
  player_->update(4000);
  EXPECT_EQ(sounds_.calls.back(), "stop hum");
  player_->update(4000);
  EXPECT_EQ(sounds_.calls.back(), "play hiss at 1,2,3");
  // Sounds off: the running one still stops; a replay starts none.
  player_->setClipKindMask(~(uint64_t(1) << 2));
  sounds_.calls.clear();
  player_->stopTimelineAll();
  player_->playTimeline(name("s"), 0);
  player_->update(0);
  player_->update(20000);
  EXPECT_EQ(sounds_.calls, std::vector<std::string>{"stop hiss"});
}

TEST_F(TimelineSounds, EffectClipsKeepNothingWhileNoKitMakesEffects) {
  SourceBuilder b(10, false);
  const int32_t actor = b.track({"actor:actor"});
  b.clip<zu::tml::zuEffectClip>(3, actor, 0, 0)->source = zuInternedString("spark");
  b.clip<zu::tml::zuEffectClip>(3, actor, 0, 5)->source = zuInternedString("glow");
  player_->bindTimeline(name("e"), b.source.get());
  player_->playTimeline(name("e"), 0);
  player_->update(2000);
  const zuPackVar play = zu::sg::zuMatter::dumpToPack(player_.get(), 1).findValue(zuKey("play"));
  EXPECT_EQ(play.findValue(zuKey("clips")).size(), 0);   // -1 from the instance: nothing kept
}

// What the host's effect provider was asked to play, with the speed of each request; every effect is
// made, so clips with a duration keep it.
struct RecordingEffects final : tov::IEffectProvider {
  struct Effect final : zuGrabbable<Effect, tov::IEffectInstance> {
    explicit Effect(std::vector<std::string>* calls) : calls_(calls) {}
    void setName(const char*) override {}
    void stop() override { calls_->push_back("stop"); }
    std::vector<std::string>* calls_;
  };
  tov::IEffectInstance* createEffect(const tov::EffectRequest& r) override {
    calls.push_back(std::string("play ") + r.effect + " at speed " + std::to_string(r.speed).substr(0, 3));
    auto* e = new Effect(&calls);
    e->grab();
    return e;
  }
  std::vector<std::string> calls;
};

TEST_F(TimelineSounds, EffectClipsPlayAtTheSourcesSpeed) {
  RecordingEffects effects;
  tov::Instance::castTo(instance_)->setEffectProvider(&effects);
  for (float speed : {0.5f, 2.0f}) {
    SCOPED_TRACE(speed);
    effects.calls.clear();
    SourceBuilder b(10, false, speed);
    b.clip<zu::tml::zuEffectClip>(3, b.track({"actor:actor"}), 0, 5)->source = zuInternedString("glow");
    player_->bindTimeline(name("e"), b.source.get());
    player_->playTimeline(name("e"), 0);
    player_->update(0);
    EXPECT_EQ(effects.calls, std::vector<std::string>{"play glow at speed " + std::to_string(speed).substr(0, 3)});
    player_->stopTimelineAll();
    EXPECT_EQ(effects.calls.back(), "stop");
    player_->bindTimeline(name("e"), nullptr);
  }
  tov::Instance::castTo(instance_)->setEffectProvider(nullptr);
}

// ---- the mended rows ------------------------------------------------------------------------------

TEST_F(TimelineWalk, ARecordKeepsItsSourceWhenTheNameIsUnbound) {
  SourceBuilder b(10, false);
  b.notify('A', b.track({"actor:actor"}), 1, 0);
  zu::tml::zuTimelineSource* source = b.source.get();
  player_->bindTimeline(name("t"), source);
  record();
  player_->playTimeline(name("t"), 0);
  player_->bindTimeline(name("t"), nullptr);
  b.source = nullptr;   // the record holds the last count now
  EXPECT_EQ(source->referenceCount(), 1);
  player_->update(0);
  player_->update(2000);
  EXPECT_EQ(take(), "A0@0");
  player_->stopTimelineAll();
}

// A timeline without length, repeating or not, runs its frame 0 once and is finished (a repeating
// one would wrap its frames by a zero length).
TEST_F(TimelineWalk, ATimelineWithoutLengthRunsItsFirstFrameOnce) {
  for (const bool repeat : {true, false}) {
    SCOPED_TRACE(repeat);
    SourceBuilder b(0, repeat);
    b.notify('A', b.track({"actor:actor"}), 0, 0);
    player_->bindTimeline(name("t"), b.source.get());
    record();
    player_->playTimeline(name("t"), 0);
    player_->update(0);
    player_->update(2000);
    player_->update(60000);
    EXPECT_EQ(take(), "A0@0");
    EXPECT_EQ(player_->getTimelineStatus(name("t")), zuTimelinePlayer::STATUS_FINISHED);
  }
}

TEST_F(TimelineWalk, TickConversionsSaturate) {
  const struct {
    float timeScale;
    int32_t delta, tick;
    const char* events;
  } rows[] = {
      {1e30f, 2000, INT32_MAX, "B1@0 B2@0 B3@1"},
      {-1e30f, 2000, INT32_MIN, ""},
      {NAN, 2000, 0, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.timeScale);
    SourceBuilder b(4, false, r.timeScale);
    const int32_t actor = b.track({"actor:actor"});
    b.notify('A', actor, 0, 0);
    b.notify('B', actor, 1, 1);
    player_->bindTimeline(name("t"), b.source.get());
    record();
    player_->playTimeline(name("t"), 0);
    player_->update(0);
    EXPECT_EQ(take(), "A0@0");
    // A huge step runs the frames up to the end of the timeline once each; a huge step back stops
    // and replays nothing.
    player_->update(r.delta);
    EXPECT_EQ(player_->getCurrentTick(name("t")), r.tick);
    EXPECT_EQ(take(), r.events);
    player_->stopTimelineAll();
    take();
  }
}

TEST_F(TimelineWalk, ANotifyClipAddedToASourceWithoutTracksBindsNothing) {
  SourceBuilder instant(0, false), spanned(5, false);
  instant.source->addNotifyClip(zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(3); }));
  instant.source->data()->duration = 5;   // the clip stays instant, the timeline gets frames
  spanned.source->addNotifyClip(zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(4); }));
  ASSERT_EQ(spanned.source->data()->clips.back()->trackIndex, 0);
  record();
  player_->bindTimeline(name("i"), instant.source.get());
  player_->bindTimeline(name("s"), spanned.source.get());
  // Track index 0 names no track: the spanned clip has no binding to start on.
  player_->playTimeline(name("s"), 0);
  player_->update(0);
  player_->update(20000);
  EXPECT_EQ(take(), "");
  // An instant event needs no binding.
  player_->playTimeline(name("i"), 0);
  player_->update(0);
  EXPECT_EQ(take(), "D0@0");
}

#endif

}  // namespace
