// The timeline's animation track on an actor: which clips drive the animator entries "_timeline_1st"
// and "_timeline_2nd", the motion tick and weight each clip gives, what an applied clip sets on the
// actor, binding and unbinding, and the clip lists it is built from. Motions are takes of a set
// length written into the test's workspace; the clip lists are YAML texts read as packs.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/animator_fixture.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/timelinetrack.h"
#include "zu/fs/path.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/transformpiece.h"

namespace {

using animator_testing::name16;
using animator_testing::tickRamp;
using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;
using zu::amf::zuTimelineTrackAnimation;

zuPackVar yaml(const std::string& text) {
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(text.c_str(), int64_t(text.size()), true);
  return zuPackVar::fromBuffer(pack.get());
}

class AnimationTrackTest : public animator_testing::AnimatorFixture {
protected:
  void SetUp() override {
    AnimatorFixture::SetUp();
    zuGrab<zu::sg::zuTransformPiece> transform = zu::sg::zuTransformPiece::create();
    transform->setOwner(actor_);
    transform_ = transform.get();
    zuGrab<zuActorPiece> actor = zuActorPiece::create();
    actor->setOwner(actor_);
    actorPiece_ = actor.get();
  }

  // Writes "ws://motions/<name>.take", `frames` frames long, whose curve makes the probe's
  // "translate.x" read the tick sampled.
  std::string motion(const std::string& name, uint32_t frames, uint64_t layer = 0) {
    EXPECT_TRUE(source(name, frames, {tickRamp("bone:joint.translate.x", frames)}, true, layer));
    return "ws://motions/" + name + ".take";
  }

  // The first playing node of the entry on any layer, or null.
  const zuAnimator::AnimNode* playing(const zuShortName16& entry) const {
    for (int32_t layer = 0; layer < zuAnimator::kLayerCount; ++layer)
      for (const zuAnimator::AnimNode* n = animator_->layers().head(layer); n; n = n->next)
        if (n->name == entry) return n;
    return nullptr;
  }
  // The motion file the entry plays, or "" when it plays nothing.
  std::string playedFile(const zuShortName16& entry) const {
    const zuAnimator::AnimNode* n = playing(entry);
    if (!n || !n->entry || !n->entry->source) return "";
    return zuPath::fileName(n->entry->source->path().str());
  }

  zu::sg::zuTransformPiece* transform_ = nullptr;
  zuActorPiece* actorPiece_ = nullptr;
};

const zuShortName16& first() { return zuTimelineTrackAnimation::firstEntry(); }
const zuShortName16& second() { return zuTimelineTrackAnimation::secondEntry(); }

// One clip on a motion of `frames` frames, the track sought to `tick`: the first entry's motion tick
// and weight.
struct ClipCase {
  const char* name;
  const char* clip;   // the YAML keys of the one clip, without "source"
  uint32_t frames;
  int32_t tick;
  int32_t motionTick;
  float weight;
};

const ClipCase kClipCases[] = {
    {"the whole motion at speed 1", "frame: 0, duration: 30, speed_multiplier: 1", 60, 30000, 30000, 1.0f},
    {"a later start counts from the clip's start", "frame: 10, duration: 30, speed_multiplier: 1", 60, 30000, 10000, 1.0f},
    {"the clip's begin is scaled by the speed", "frame: 0, duration: 30, speed_multiplier: 2, clip_begin: 10", 60, 0,
     40000, 1.0f},
    {"a half speed", "frame: 0, duration: 30, speed_multiplier: 0.5", 60, 30000, 15000, 1.0f},
    {"without a speed the motion stays at 0", "frame: 0, duration: 30", 60, 30000, 0, 1.0f},
    {"past the motion's end: its last frame", "frame: 0, duration: 100, speed_multiplier: 1", 50, 130000, 98000, 1.0f},
    {"past the clip's end: the frame before it", "frame: 0, duration: 100, speed_multiplier: 1, clip_end: 40", 50, 90000,
     78000, 1.0f},
    {"a loop wraps into its begin", "frame: 0, duration: 100, speed_multiplier: 1, loop: true, loop_begin: 10", 50,
     130000, 50000, 1.0f},
    {"a loop that begins at the end holds its last frame",
     "frame: 0, duration: 100, speed_multiplier: 1, loop: true, loop_begin: 50", 50, 130000, 98000, 1.0f},
    {"a loop that begins past the end holds its last frame",
     "frame: 0, duration: 100, speed_multiplier: 1, loop: true, loop_begin: 70", 50, 130000, 98000, 1.0f},
    {"half way into the ease in", "frame: 0, duration: 30, speed_multiplier: 1, ease_in_duration: 5, ease_out_duration: 5",
     60, 5000, 5000, 0.5f},
    {"between the eases", "frame: 0, duration: 30, speed_multiplier: 1, ease_in_duration: 5, ease_out_duration: 5", 60,
     30000, 30000, 1.0f},
    {"half way into the ease out", "frame: 0, duration: 30, speed_multiplier: 1, ease_in_duration: 5, ease_out_duration: 5",
     60, 55000, 55000, 0.5f},
    {"eases longer than half the clip: the smaller weight",
     "frame: 0, duration: 10, speed_multiplier: 1, ease_in_duration: 10, ease_out_duration: 10", 60, 15000, 15000, 0.25f},
};

TEST_F(AnimationTrackTest, AClipGivesItsMotionTickAndWeight) {
  for (const ClipCase& c : kClipCases) {
    SCOPED_TRACE(c.name);
    const std::string file = motion("m" + std::to_string(c.frames), c.frames);
    zuTimelineTrackAnimation track(yaml("- {source: \"" + file + "\", " + c.clip + "}\n"));
    ASSERT_EQ(track.clips().size(), 1u);
    track.setPiece(actorPiece_);
    track.setTick(c.tick);
    const zuAnimator::AnimNode* node = playing(first());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->seek, c.motionTick);
    EXPECT_FLOAT_EQ(node->blendRate(), c.weight);
    EXPECT_EQ(playing(second()), nullptr);
    // At full weight the animator samples the entry's motion at that tick (its keys hold from frame
    // to frame).
    animator_->update(0);
    if (c.weight == 1.0f) {
      EXPECT_FLOAT_EQ(probe_->translateX, float(c.motionTick - c.motionTick % 2000));
    }
    track.setPiece(nullptr);
  }
}

TEST_F(AnimationTrackTest, TheFirstTwoCoveringClipsDriveTheTwoEntries) {
  const std::string a = motion("a", 60, 0), b = motion("b", 60, 1), c = motion("c", 60, 2);
  zuTimelineTrackAnimation track(yaml("- {source: \"" + a + "\", frame: 0, duration: 30, speed_multiplier: 1}\n" +
                                      "- {source: \"" + b + "\", frame: 5, duration: 30, speed_multiplier: 1}\n" +
                                      "- {source: \"" + c + "\", frame: 5, duration: 30, speed_multiplier: 1}\n"));
  track.setPiece(actorPiece_);
  track.setTick(20000);
  EXPECT_EQ(playedFile(first()), "a.take");
  EXPECT_EQ(playedFile(second()), "b.take");
  EXPECT_EQ(playing(second())->seek, 10000);
  // The third clip plays nowhere.
  EXPECT_EQ(nodesOn(2), 0);
  EXPECT_EQ(nodesOn(0) + nodesOn(1), 2);
}

// Clips are chosen by the track's tick before the step and applied at the tick after it.
TEST_F(AnimationTrackTest, AnUpdateChoosesByTheTickBeforeIt) {
  const std::string a = motion("a", 60), b = motion("b", 60);
  zuTimelineTrackAnimation track(yaml("- {source: \"" + a + "\", frame: 0, duration: 30, speed_multiplier: 1}\n" +
                                      "- {source: \"" + b + "\", frame: 30, duration: 30, speed_multiplier: 1}\n"));
  track.setPiece(actorPiece_);
  track.setTick(58000);
  track.update(4000);
  EXPECT_EQ(track.tick(), 62000);
  EXPECT_EQ(playedFile(first()), "a.take");
  EXPECT_EQ(playing(first())->seek, 62000);
  track.update(2000);
  EXPECT_EQ(playedFile(first()), "b.take");
  EXPECT_EQ(playing(first())->seek, 4000);
  EXPECT_EQ(nodesOn(0), 1);
}

TEST_F(AnimationTrackTest, WithoutACoveringClipBothEntriesStop) {
  const std::string a = motion("a", 60, 0), b = motion("b", 60, 1);
  zuTimelineTrackAnimation track(yaml("- {source: \"" + a + "\", frame: 0, duration: 30, speed_multiplier: 1}\n" +
                                      "- {source: \"" + b + "\", frame: 0, duration: 30, speed_multiplier: 1}\n"));
  track.setPiece(actorPiece_);
  track.setTick(10000);
  ASSERT_TRUE(playing(first()) && playing(second()));
  track.setTick(60000);
  EXPECT_EQ(playing(first()), nullptr);
  EXPECT_EQ(playing(second()), nullptr);
  // The motions stay assigned for the next clip.
  EXPECT_TRUE(animator_->findMotion(first()));
}

// An applied clip sets the actor's visibility and local matrix; one without a motion stops its entry.
// A "transform" of fewer than 16 numbers fills the identity from its first element.
TEST_F(AnimationTrackTest, AClipWithoutMotionSetsVisibilityAndMatrix) {
  const std::string a = motion("a", 60);
  zuTimelineTrackAnimation track(
      yaml("- {source: \"" + a + "\", frame: 0, duration: 10, speed_multiplier: 1}\n" +
           "- {frame: 10, duration: 10, speed_multiplier: 1, hide: true, transform: [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0]}\n" +
           "- {frame: 20, duration: 10, speed_multiplier: 1, transform: [2]}\n"));
  track.setPiece(actorPiece_);
  track.setTick(0);
  ASSERT_NE(playing(first()), nullptr);
  EXPECT_FALSE(actorPiece_->isHide());
  EXPECT_EQ(transform_->localMatrix(), zu::sg::zuMatrix::identity());

  track.setTick(20000);
  EXPECT_EQ(playing(first()), nullptr);
  EXPECT_TRUE(actorPiece_->isHide());
  const zu::sg::zuMatrix turned = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  EXPECT_EQ(transform_->localMatrix(), turned);

  track.setTick(40000);
  EXPECT_FALSE(actorPiece_->isHide());
  const zu::sg::zuMatrix scaled = {{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  EXPECT_EQ(transform_->localMatrix(), scaled);

  // Nothing puts the last clip's values back once no clip covers the tick.
  track.setTick(80000);
  EXPECT_EQ(transform_->localMatrix(), scaled);
}

TEST_F(AnimationTrackTest, AnUnboundTrackAdvancesWithoutApplying) {
  const std::string a = motion("a", 60);
  zuTimelineTrackAnimation track(yaml("- {source: \"" + a + "\", frame: 0, duration: 30, speed_multiplier: 1}\n"));
  track.update(5000);
  track.update(5000);
  EXPECT_EQ(track.tick(), 10000);
  EXPECT_EQ(playing(first()), nullptr);
  EXPECT_FALSE(animator_->findMotion(first()));
}

// Binding another piece keeps what the actor plays; unbinding takes both entries' motions off its
// animator; a piece that is not an actor is refused and leaves the track unbound.
TEST_F(AnimationTrackTest, BindingAndUnbinding) {
  const std::string a = motion("a", 60, 0), b = motion("b", 60, 1);
  zuTimelineTrackAnimation track(yaml("- {source: \"" + a + "\", frame: 0, duration: 30, speed_multiplier: 1}\n" +
                                      "- {source: \"" + b + "\", frame: 0, duration: 30, speed_multiplier: 1}\n"));
  EXPECT_STREQ(track.pieceType(), "ActorPiece");
  track.setPiece(actorPiece_);
  track.setTick(0);
  ASSERT_TRUE(animator_->findMotion(first()) && animator_->findMotion(second()));

  CapturedLog log;
  track.setPiece(probe_);
  EXPECT_EQ(track.actor(), nullptr);
  EXPECT_EQ(log.startingWith("zuTimelineTrackAnimation::setPiece >> Failed to set piece as an actor piece [" +
                             std::string(probe_->path().str()) + "]")
                .size(),
            1u);
  EXPECT_TRUE(animator_->findMotion(first()));

  track.setPiece(actorPiece_);
  track.setPiece(nullptr);
  EXPECT_FALSE(animator_->findMotion(first()));
  EXPECT_FALSE(animator_->findMotion(second()));
  EXPECT_EQ(playing(first()), nullptr);
}

// The track counts its actor: an actor that left its node and that nobody else holds stays readable
// for the track (its update reads the actor's node) and is no longer driven.
TEST_F(AnimationTrackTest, AnActorThatLeftItsNodeIsNotDriven) {
  const std::string a = motion("a", 60);
  zuTimelineTrackAnimation track(yaml("- {source: \"" + a + "\", frame: 0, duration: 30, speed_multiplier: 1}\n"));
  zu::sg::zuNode* other = sgChild(scene_.get(), "other");
  zuGrab<zuActorPiece> leaving = zuActorPiece::create();
  leaving->setOwner(other);
  track.setPiece(leaving.get());
  leaving = nullptr;
  track.setTick(0);
  ASSERT_NE(other->getPiece<zuAnimator>(), nullptr);
  zuActorPiece* held = track.actor();
  held->setOwner(nullptr);
  ASSERT_EQ(held->referenceCount(), 1);
  track.update(2000);
  EXPECT_EQ(track.tick(), 2000);
  track.setPiece(nullptr);
}

TEST_F(AnimationTrackTest, ClipListsLeaveOutWhatTheyCannotRead) {
  const std::string a = motion("a", 60);
  CapturedLog log;
  zuTimelineTrackAnimation track(yaml("- {source: \"ws://motions/missing.editMA\", frame: 0, duration: 10}\n"
                                      "- 7\n"
                                      "- {source: \"" +
                                      a + "\", frame: 3, duration: 10}\n- {frame: 20, duration: 5}\n"));
  ASSERT_EQ(track.clips().size(), 2u);
  EXPECT_EQ(track.clips()[0].start, 6000);
  EXPECT_EQ(track.clips()[0].speed, 0.0f);
  EXPECT_EQ(track.clips()[1].motion.get(), nullptr);
  EXPECT_EQ(log.startingWith("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> Failed to load motion clip "
                             "[ws://motions/missing.editMA]")
                .size(),
            1u);
  EXPECT_EQ(log.startingWith("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> clip entry is not a dictionary").size(),
            1u);
  // Two clips without "speed_multiplier": one warning for the track.
  EXPECT_EQ(log.startingWith("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> clip without \"speed_multiplier\"").size(),
            1u);
  // Anything but a list gives no clips.
  EXPECT_TRUE(zuTimelineTrackAnimation(yaml("clips: 3\n")).clips().empty());
}

// Frame values become ticks by truncation; values past the 32-bit range give its ends.
TEST(TimelineFrames, FramesToTicks) {
  const struct {
    float frames;
    int32_t ticks;
  } cases[] = {{12.5f, 25000},           {-3.0f, -6000}, {0.00049f, 0},       {1.0006f, 2001},
               {3.4028235e38f, INT32_MAX}, {-1e30f, INT32_MIN}, {std::nanf(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(zu::amf::zuTimelineFramesToTicks(c.frames), c.ticks) << c.frames;
  EXPECT_FLOAT_EQ(zu::amf::zuTimelineTicksToFrames(25000), 12.5f);
}

}  // namespace
