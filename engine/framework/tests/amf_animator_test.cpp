// The animator: ticks of one playing motion (first update, wrap, hold, start, time scale, seeks),
// fades and blend rates, stops, the order in which layers and nodes fold into one property, the
// rotation fold against a slerp computed here, status codes, binding, the dump and the steady
// update's allocations.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/global_new_count.h"
#include "engine/framework/tests/animator_fixture.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memory.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

using namespace animator_testing;
using Status = zuAnimator::MotionStatus;

class AnimatorTest : public AnimatorFixture {};

// One step of a script: an action (an update with its delta unless `act` is given), then what the
// motion's node and the property read.
struct Step {
  // Ignored when `act` is set; the expected values then describe the state before the next update
  // takes up the action.
  int32_t delta;
  std::function<void(zuAnimator&)> act;   // run instead of the update when set
  // Compared only after a step that updates. In a seek row they repeat the previous step's numbers
  // for the reader and are not checked.
  int32_t tick, executeTick, elapsed;
  Status status;
  // For the ramps used here this equals executeTick at full weight and on whole frames, and is
  // scaled by the fade weight during a fade-in, against a base of 0.
  float value;   // translate.x after the step
};

// One motion's registration and play arguments with a script whose steps run in order on the same
// node, so a step's expected ticks build on those of the steps before it.
struct TickCase {
  const char* name;
  // A frame is 2000 ticks, so 10 frames last 20000 ticks and the last frame starts at 18000.
  uint32_t frames;
  bool repeat;
  int32_t start;
  // Given to the registration together with `start`. With start 4000 and duration 8000, tick 6000
  // samples 10000, and tick 8000 wraps to 0 and samples 4000.
  int32_t duration;
  // Applied to each delta by itself, with the fraction dropped: 3 * 0.5 = 1.5 adds 1, so the tick
  // goes from 2000 to 2001. The curve then still reads 2000, the value of the frame that began
  // there.
  float timeScale;
  // Length of the fade-in. The weight is elapsed / blendTicks, so at 2000 of 8000 ticks a ramp
  // value of 2000 is applied as 500.
  int32_t blendTicks;
  std::vector<Step> steps;
};

// A play id of 0 leaves the choice of nodes to the name. The seek is only recorded here; the next
// update carries it out in place of its own delta, which is why a seek to 8000 followed by
// update(2000) ends at 8000 and not 10000.
std::function<void(zuAnimator&)> seekTo(int32_t tick) {
  return [tick](zuAnimator& a) { a.seekMotion(name16("m"), tick, 0); };
}

TEST_F(AnimatorTest, TicksOfOnePlayingMotion) {
  // The tick may run past the duration while executeTick stays inside it: at tick 24000 a
  // repeating 20000-tick motion samples 4000, and a holding one stays at 20000 - 2000 = 18000.
  // Elapsed follows forward movement only: a seek back from 8000 to 4000 leaves it at 8000, and
  // the next 2000 ticks make it 10000.
  const TickCase cases[] = {
      {"the first update samples tick 0 whatever the delta; repeating motions wrap",
       10, true, 0, zuAnimator::kWholeSource, 1.0f, 0,
       {{2000, {}, 0, 0, 0, Status::PLAY, 0},
        {2000, {}, 2000, 2000, 2000, Status::PLAY, 2000},
        {16000, {}, 18000, 18000, 18000, Status::PLAY, 18000},
        {2000, {}, 20000, 0, 20000, Status::PLAY, 0},
        {4000, {}, 24000, 4000, 24000, Status::PLAY, 4000}}},
      {"a motion that does not repeat holds its last frame and reports PLAYEND",
       10, false, 0, zuAnimator::kWholeSource, 1.0f, 0,
       {{0, {}, 0, 0, 0, Status::PLAY, 0},
        {18000, {}, 18000, 18000, 18000, Status::PLAY, 18000},
        {2000, {}, 20000, 18000, 20000, Status::PLAYEND, 18000},
        {50000, {}, 70000, 18000, 70000, Status::PLAYEND, 18000}}},
      {"the registered start is added to every sampled tick; a shorter duration wraps sooner",
       10, true, 4000, 8000, 1.0f, 0,
       {{0, {}, 0, 4000, 0, Status::PLAY, 4000},
        {6000, {}, 6000, 10000, 6000, Status::PLAY, 10000},
        {2000, {}, 8000, 4000, 8000, Status::PLAY, 4000}}},
      {"a time scale multiplies the delta as a float and truncates",
       10, true, 0, zuAnimator::kWholeSource, 0.5f, 0,
       {{0, {}, 0, 0, 0, Status::PLAY, 0},
        {4000, {}, 2000, 2000, 2000, Status::PLAY, 2000},
        {3, {}, 2001, 2001, 2001, Status::PLAY, 2000}}},
      {"a forward seek advances tick and elapsed by the difference; a backward one sets the tick only",
       10, true, 0, zuAnimator::kWholeSource, 1.0f, 0,
       {{0, {}, 0, 0, 0, Status::PLAY, 0},
        {2000, {}, 2000, 2000, 2000, Status::PLAY, 2000},
        {0, seekTo(8000), 2000, 2000, 2000, Status::PLAY, 2000},
        {2000, {}, 8000, 8000, 8000, Status::PLAY, 8000},
        {0, seekTo(4000), 8000, 8000, 8000, Status::PLAY, 8000},
        {2000, {}, 4000, 4000, 8000, Status::PLAY, 4000},
        {2000, {}, 6000, 6000, 10000, Status::PLAY, 6000}}},
      {"a fade-in: elapsed starts on the second update; a seek forward moves the fade on",
       10, true, 0, zuAnimator::kWholeSource, 1.0f, 8000,
       {{2000, {}, 0, 0, 0, Status::FADEIN, 0},
        {2000, {}, 2000, 2000, 2000, Status::FADEIN, 2000 * 0.25f},
        {0, seekTo(6000), 2000, 2000, 2000, Status::FADEIN, 2000 * 0.25f},
        {0, {}, 6000, 6000, 6000, Status::FADEIN, 6000 * 0.75f},
        {2000, {}, 8000, 8000, 8000, Status::PLAY, 8000}}},
      {"an update with delta 0 samples the same tick again",
       10, true, 0, zuAnimator::kWholeSource, 1.0f, 0,
       {{0, {}, 0, 0, 0, Status::PLAY, 0},
        {6000, {}, 6000, 6000, 6000, Status::PLAY, 6000},
        {0, {}, 6000, 6000, 6000, Status::PLAY, 6000}}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before playMotion, which captures the property's current value as the base. The
    // fade-in row would otherwise blend against whatever the previous row wrote last.
    probe_->translateX = 0;
    zuGrab<zuMotionSource> s = source("ramp", c.frames, {tickRamp("bone:joint.translate.x", c.frames)}, c.repeat);
    ASSERT_TRUE(s);
    // Registers under the same name in each row and so replaces the previous row's entry. That
    // relies on the previous row having stopped its node, since a live node would go on with the
    // new source.
    add("m", s.get(), c.start, c.duration);
    ASSERT_NE(animator_->playMotion(name16("m"), c.blendTicks, -1.0f, c.timeScale), 0u);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& st = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (st.act)
        st.act(*animator_);
      else
        EXPECT_TRUE(animator_->update(st.delta));
      const zuAnimator::AnimNode* n = nodeAt(0);
      ASSERT_NE(n, nullptr);
      // After a seek only the status and the property are checked, and both must still read as
      // they did before it, because nothing moves until the following update.
      if (!st.act) {
        EXPECT_EQ(n->tick, st.tick);
        EXPECT_EQ(n->executeTick, st.executeTick);
        EXPECT_EQ(n->elapsed, st.elapsed);
      }
      EXPECT_EQ(animator_->getMotionStatus(name16("m")), st.status);
      EXPECT_FLOAT_EQ(probe_->translateX, st.value);
      // Holds in the PLAYEND steps too: a motion that reached its end stays on its layer and keeps
      // applying its last frame until something stops it.
      EXPECT_TRUE(animator_->isAnimationPlaying());
    }
    // With blend time 0 the node goes at once, with no update in between, and gives back its hold
    // on the source, so the busy count can be checked straight away.
    animator_->stopLayer(0, 0, true);
    EXPECT_FALSE(animator_->isAnimationPlaying());
    EXPECT_EQ(s->busyCount(), 0);
  }
}

// Two motions on one layer: "a" holds 100, "b" holds 200 on translate.x, whose value is 0 before.
class AnimatorBlendTest : public AnimatorTest {
protected:
  void SetUp() override {
    AnimatorTest::SetUp();
    a_ = source("a", 10, {constant("bone:joint.translate.x", 100)});
    b_ = source("b", 10, {constant("bone:joint.translate.x", 200)});
    add("a", a_.get());
    add("b", b_.get());
  }
  zuGrab<zuMotionSource> a_, b_;
};

// Each op is followed by exactly one update, and the table lists the state after it. Weights are
// folded over the older result: b at 0.25 over a gives 100 * 0.75 + 200 * 0.25 = 125.
TEST_F(AnimatorBlendTest, FadesBlendRatesAndStops) {
  // The statuses are looked up by motion name, so STOP also stands for a motion that has no node
  // on the layer, such as b before it is first played.
  struct Op {
    std::function<void(zuAnimator&)> act;   // null: update(2000)
    float value;                             // translate.x after the update that follows the act
    Status a, b;
    int nodes;                               // nodes on layer 0 afterwards
  };
  struct Case {
    const char* name;
    // Switches blending for the row. When false, a play asked to fade over 4000 ticks behaves like
    // one with blend 0 and removes the older node at once.
    bool motionBlend;
    std::vector<Op> ops;
  };
  // A rate of -1 means no custom rate: the node ends at full weight and the older nodes of its
  // layer are removed. With a rate given, even 1, the older nodes stay. The lambda keeps only the
  // pointer `n`, so the name must outlive the table, as a string literal does.
  const auto play = [](const char* n, int32_t blend, float rate = -1.0f) {
    return [=](zuAnimator& x) { x.playMotion(name16(n), blend, rate, 1.0f); };
  };
  // With `fade` the weight falls from its present value to 0 over `blend` ticks; without it the
  // weight is kept for that long and the node is then dropped in one step.
  const auto stop = [](const char* n, int32_t blend, bool fade) {
    return [=](zuAnimator& x) {
      zuAnimator::StopRequest r;
      r.name = name16(n);
      r.blendTicks = blend;
      r.fade = fade;
      x.stopMotion(r);
    };
  };
  // In the fading stop a weighs 0.5 over a base of 0, so it gives 50, then half of that weight,
  // 25, and finally 0, the base itself. After a stop with blend 0 nothing is left to write the
  // property, so it keeps the last value written, 100 or 150, and does not return to its base.
  const Case cases[] = {
      {"b fades in over 4000 ticks over a, then a is removed", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {play("b", 4000), 100, Status::PLAY, Status::FADEIN, 2},
        {{}, 150, Status::PLAY, Status::FADEIN, 2},
        {{}, 200, Status::STOP, Status::PLAY, 1}}},
      {"a play with blend 0 replaces the layer at once", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {play("b", 0), 200, Status::STOP, Status::PLAY, 1}}},
      {"with motion blending off a fade-in replaces the layer at once", false,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {play("b", 4000), 200, Status::STOP, Status::PLAY, 1}}},
      {"a custom rate keeps the older node and weighs b for good", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {play("b", 0, 0.25f), 125, Status::PLAY, Status::PLAY, 2},
        {{}, 125, Status::PLAY, Status::PLAY, 2}}},
      {"setBlendRate re-weighs a node against the base value", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {[](zuAnimator& x) { x.setBlendRate(name16("a"), 0.5f); }, 50, Status::PLAY, Status::STOP, 1}}},
      {"a stop with fade fades from the weight the node had", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {[](zuAnimator& x) { x.setBlendRate(name16("a"), 0.5f); }, 50, Status::PLAY, Status::STOP, 1},
        {stop("a", 4000, true), 50, Status::FADEOUT, Status::STOP, 1},
        {{}, 25, Status::FADEOUT, Status::STOP, 1},
        {{}, 0, Status::STOP, Status::STOP, 0}}},
      {"a stop without fade keeps full weight for the blend time, then removes", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {stop("a", 4000, false), 100, Status::DELAYSTOP, Status::STOP, 1},
        {{}, 100, Status::DELAYSTOP, Status::STOP, 1},
        {{}, 100, Status::STOP, Status::STOP, 0}}},
      {"a stop with blend 0 removes at once", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {stop("a", 0, true), 100, Status::STOP, Status::STOP, 0}}},
      {"an all-zero name stops every motion", true,
       {{play("a", 0), 100, Status::PLAY, Status::STOP, 1},
        {play("b", 0, 0.5f), 150, Status::PLAY, Status::PLAY, 2},
        {[](zuAnimator& x) { x.stopMotion(zuAnimator::StopRequest{}); }, 150, Status::STOP, Status::STOP, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting is static and not held by one animator, so each row has to set it before its
    // first play instead of inheriting the previous row's.
    zuAnimator::setMotionBlendEnable(c.motionBlend);
    // The base for the rows that weigh a alone: with 0 under it, a rate of 0.5 gives 50.
    probe_->translateX = 0;
    for (size_t i = 0; i < c.ops.size(); ++i) {
      SCOPED_TRACE("op " + std::to_string(i));
      const Op& op = c.ops[i];
      if (op.act) op.act(*animator_);
      // A delta of 0 folds the layers again without moving time, so an op's effect shows by
      // itself. A fade of 4000 therefore reads weight 0 right after the play, 0.5 after the next
      // op and 1 after the one that follows.
      animator_->update(op.act ? 0 : 2000);
      EXPECT_FLOAT_EQ(probe_->translateX, op.value);
      EXPECT_EQ(animator_->getMotionStatus(name16("a")), op.a);
      EXPECT_EQ(animator_->getMotionStatus(name16("b")), op.b);
      EXPECT_EQ(nodesOn(0), op.nodes);
    }
    animator_->stopLayer(0, 0, true);
    // Nodes removed by a finished fade, by a replacing play and by a stop must all have released
    // their source; a node that did not would leave the sum above 0.
    EXPECT_EQ(a_->busyCount() + b_->busyCount(), 0);
  }
}

// Blend times are stored in the motion's own scaled ticks: 4000 * 0.5 = 2000 and 3000 * 0.5 =
// 1500. Elapsed advances by scaled deltas as well, so the blend still lasts the unscaled time that
// was asked for.
TEST_F(AnimatorBlendTest, DelayAndStopBlendFollowTheTimeScale) {
  animator_->playMotion(name16("a"), 0, -1.0f, 1.0f);
  animator_->playMotion(name16("b"), 4000, -1.0f, 0.5f);
  EXPECT_EQ(nodeAt(0, 1)->delay, 2000);
  zuAnimator::StopRequest r;
  r.name = name16("b");
  r.blendTicks = 3000;
  animator_->stopMotion(r);
  EXPECT_EQ(nodeAt(0, 1)->delay, 1500);
  EXPECT_EQ(nodeAt(0, 1)->prevBlendRate, 0.0f);   // its fade-in had not begun
}

TEST_F(AnimatorTest, LayersFoldZeroToThreeAndOldestFirst) {
  // Sources on layers 3, 2, 1 and 0, each holding its own values; made in that order, so creation
  // order and layer order differ.
  zuGrab<zuMotionSource> l3 = source("l3", 10, {constant("bone:joint.translate.y", 40)}, true, 3);
  zuGrab<zuMotionSource> l2 = source("l2", 10, {constant("bone:joint.translate.x", 30), constant("bone:joint.hide", 7)},
                                     true, 2);
  zuGrab<zuMotionSource> l1a = source("l1a", 10, {constant("bone:joint.translate.y", 10)}, true, 1);
  zuGrab<zuMotionSource> l1b = source("l1b", 10, {constant("bone:joint.translate.y", 20)}, true, 1);
  zuGrab<zuMotionSource> l0 = source("l0", 10, {constant("bone:joint.translate.x", 10), constant("bone:joint.hide", 3)},
                                     true, 0);
  for (auto [n, s] : {std::pair{"l3", l3.get()}, {"l2", l2.get()}, {"l1a", l1a.get()}, {"l1b", l1b.get()},
                      {"l0", l0.get()}})
    add(n, s);
  // Set before the plays, since the base value is captured when a motion is played.
  probe_->translateY = 100;
  animator_->playMotion(name16("l3"), 0, 0.5f, 1.0f);
  animator_->playMotion(name16("l2"), 0, 0.5f, 1.0f);
  animator_->playMotion(name16("l1a"), 0, 0.5f, 1.0f);
  animator_->playMotion(name16("l1b"), 0, 0.5f, 1.0f);
  // Without a custom rate this play clears older nodes from its own layer only; the four nodes on
  // layers 1 to 3 stay. Being played last and still folded first, it shows that the layer number
  // decides and not the play order.
  animator_->playMotion(name16("l0"), 0, -1.0f, 1.0f);
  ASSERT_TRUE(animator_->update(0));
  // translate.x: layer 0 at weight 1 (10), then layer 2 at 0.5: halfway.
  EXPECT_FLOAT_EQ(probe_->translateX, 20.0f);
  // An integer takes the last contribution whatever its weight: layer 2's.
  EXPECT_EQ(probe_->hide, 7);
  // translate.y from 100: layer 1's older node, its newer one, then layer 3.
  const float y = ((100 * 0.5f + 10 * 0.5f) * 0.5f + 20 * 0.5f) * 0.5f + 40 * 0.5f;
  // The steps are 100, 55, 37.5 and 38.75. Taking layer 1's newer node first would end at 37.5,
  // and taking layer 3 first would end at 30, so the value tells the orders apart.
  EXPECT_FLOAT_EQ(probe_->translateY, y);
}

// Reference result in double precision for unit quaternions, where `w` is the weight of `b`: 0
// gives `a` and 1 gives `b`, up to sign.
std::array<double, 4> slerp(std::array<double, 4> a, std::array<double, 4> b, double w) {
  double dot = 0;
  for (int i = 0; i < 4; ++i) dot += a[i] * b[i];
  // A quaternion and its negative are the same rotation. Negating `b` when the dot product is
  // negative makes the interpolation take the shorter arc.
  if (dot < 0) {
    for (double& v : b) v = -v;
    dot = -dot;
  }
  // The angle between them from the chord lengths, exact for nearly equal rotations too.
  double chord = 0, sum = 0;
  for (int i = 0; i < 4; ++i) {
    chord += (a[i] - b[i]) * (a[i] - b[i]);
    sum += (a[i] + b[i]) * (a[i] + b[i]);
  }
  // For unit quaternions the two lengths are 2 sin(theta / 2) and 2 cos(theta / 2), so the
  // arctangent of their ratio is half the angle. Perpendicular ones give sqrt(2) for both, hence 2
  // * pi / 4 = pi / 2.
  const double theta = 2 * std::atan2(std::sqrt(chord), std::sqrt(sum));
  // Avoids dividing by sin(theta) when it is almost 0; the two ends are then the same to within
  // the tolerance used by the test.
  if (theta < 1e-12) return b;
  const double sa = std::sin((1 - w) * theta) / std::sin(theta), sb = std::sin(w * theta) / std::sin(theta);
  std::array<double, 4> r{};
  for (int i = 0; i < 4; ++i) r[i] = sa * a[i] + sb * b[i];
  return r;
}

TEST_F(AnimatorTest, RotationsFoldAsSlerpsUpToSign) {
  struct Case {
    float a[3], b[3];   // rotate.x, .y, .z of the two motions (radians)
    float weight;       // the layer-1 motion's
  };
  // In the third row the angles are 6 radians apart one way and 2 * pi - 6, about 0.283, the
  // other. A weight of 0.25 along the short way ends near 3.071 about Z, where averaging the
  // angles would turn back through 0.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1.2f}, 0.5f},
      {{0.3f, -0.2f, 0.1f}, {-1.0f, 0.7f, 2.5f}, 0.3f},
      {{0, 0, 3.0f}, {0, 0, -3.0f}, 0.25f},               // the short way passes through pi
      {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3001f}, 0.6f},  // almost equal: the weighted sum
  };
  const auto euler = [](const float r[3]) {
    return std::vector<TakeCurveFields>{constant("bone:joint.rotate.x", r[0]), constant("bone:joint.rotate.y", r[1]),
                                        constant("bone:joint.rotate.z", r[2])};
  };
  // Each motion's rotation, applied alone at full weight.
  const auto alone = [this](const char* name) {
    animator_->playMotion(name16(name), 0, -1.0f, 1.0f);
    animator_->update(0);
    animator_->stopMotion(zuAnimator::StopRequest{});
    return std::array<double, 4>{probe_->rotate[0], probe_->rotate[1], probe_->rotate[2], probe_->rotate[3]};
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    // Gives each row's sources names of their own, while the motions are registered again as "ra"
    // and "rb".
    const std::string tag = std::to_string(index++);
    zuGrab<zuMotionSource> a = source("ra" + tag, 10, euler(c.a));
    zuGrab<zuMotionSource> b = source("rb" + tag, 10, euler(c.b), true, 1);
    add("ra", a.get());
    add("rb", b.get());
    const std::array<double, 4> qa = alone("ra"), qb = alone("rb");
    // Layer 0 at full weight covers the captured base, so the result depends on the two motions
    // alone: qa first, then layer 1 folded over it with its custom rate.
    animator_->playMotion(name16("ra"), 0, -1.0f, 1.0f);
    animator_->playMotion(name16("rb"), 0, c.weight, 1.0f);
    ASSERT_TRUE(animator_->update(0));
    const auto want = slerp(qa, qb, c.weight);
    // Largest component error against the expected quaternion and against its negative. The maxima
    // are kept apart so that one sign has to fit all four components; picking the sign per
    // component would accept wrong rotations.
    double same = 0, flipped = 0;
    for (int i = 0; i < 4; ++i) {
      same = std::max(same, std::fabs(probe_->rotate[i] - want[i]));
      flipped = std::max(flipped, std::fabs(probe_->rotate[i] + want[i]));
    }
    EXPECT_LT(std::min(same, flipped), 1e-5) << probe_->rotate[0] << " " << probe_->rotate[1] << " "
                                             << probe_->rotate[2] << " " << probe_->rotate[3];
    animator_->stopMotion(zuAnimator::StopRequest{});
  }
}

// The numbers are pinned as well as the names, so reordering the enumerators fails here.
TEST_F(AnimatorTest, StatusCodesAndTheirNames) {
  EXPECT_EQ(int(Status::DELAYSTOP), -3);
  EXPECT_EQ(int(Status::PLAYEND), -2);
  EXPECT_EQ(int(Status::FADEOUT), -1);
  EXPECT_EQ(int(Status::STOP), 0);
  EXPECT_EQ(int(Status::PLAY), 1);
  EXPECT_EQ(int(Status::FADEIN), 2);
  const std::pair<Status, const char*> names[] = {{Status::DELAYSTOP, "DELAYSTOP"}, {Status::PLAYEND, "PLAYEND"},
                                                  {Status::FADEOUT, "FADEOUT"},     {Status::STOP, "STOP"},
                                                  {Status::PLAY, "PLAY"},           {Status::FADEIN, "FADEIN"}};
  for (const auto& [status, text] : names) EXPECT_STREQ(zuAnimator::statusName(status), text);
  // The first node of the name decides.
  zuGrab<zuMotionSource> s = source("s", 2, {constant("bone:joint.translate.x", 1)}, false);
  add("m", s.get());
  EXPECT_EQ(animator_->getMotionStatus(name16("m")), Status::STOP);
  animator_->playMotion(name16("m"), 0, 0.5f, 1.0f);
  // The custom rate keeps the first node on the layer beside this one, so that two nodes share the
  // name when the status is asked for.
  animator_->playMotion(name16("m"), 2000, 0.5f, 1.0f);
  animator_->update(0);
  animator_->update(4000);
  EXPECT_EQ(animator_->getMotionStatus(name16("m")), Status::PLAYEND);
  // Rewinds the older node alone. The status goes back to PLAY although the newer node stays at
  // its end, which shows that the older one is consulted.
  animator_->seekMotion(name16("m"), 0, nodeAt(0)->playId);
  animator_->update(0);
  EXPECT_EQ(animator_->getMotionStatus(name16("m")), Status::PLAY);
  EXPECT_EQ(nodeAt(0, 1)->tick, 4000);   // the seek named the first node's play id only
}

TEST_F(AnimatorTest, RegisterFindPlayAndRemove) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("bone:joint.translate.x", 5)}, false, 2);
  // 0 is the play id for failure; a play that succeeds never returns it here, so callers can test
  // the result directly.
  EXPECT_EQ(animator_->playMotion(name16("m"), 0, -1.0f, 1.0f), 0u);   // nothing registered
  EXPECT_FALSE(animator_->isAnimationPlaying());
  EXPECT_FALSE(animator_->update(2000));
  EXPECT_EQ(animator_->findMotion(name16("m")), nullptr);

  add("m", s.get(), 2000, 100000, 1);
  zuGrab<zuAnimator::MotionEntry> e = animator_->findMotion(name16("m"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->source.get(), s.get());
  EXPECT_EQ(e->startTick, 2000);
  EXPECT_EQ(e->duration, 20000);   // the smaller of the source's and the asked length
  EXPECT_EQ(e->repeat, 1);         // asked for, against the source's own
  // Registering a known name changes the existing entry in place: `e`, grabbed before this call,
  // shows the new values. A repeat of -1 takes the source's own setting, here false.
  add("m", s.get(), 0, 6000, -1);
  EXPECT_EQ(e->duration, 6000);
  EXPECT_EQ(e->repeat, 0);         // the source's own

  const uint32_t first = animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  // The rate of 0.5 keeps the first node alive, so the source is busy twice. Both nodes give 5,
  // and blending 5 with 5 leaves 5.
  const uint32_t second = animator_->playMotion(name16("m"), 0, 0.5f, 1.0f);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(nodesOn(2), 2);        // the source's layer
  EXPECT_EQ(s->busyCount(), 2);
  EXPECT_TRUE(animator_->update(2000));
  EXPECT_FLOAT_EQ(probe_->translateX, 5);

  // Removing the registration also stops the nodes that play it, at once and without an update;
  // both holds on the source are released.
  animator_->registerMotion(name16("m"), zuAnimator::MotionDesc{});   // a null source removes it
  EXPECT_EQ(animator_->findMotion(name16("m")), nullptr);
  EXPECT_FALSE(animator_->isAnimationPlaying());
  EXPECT_EQ(s->busyCount(), 0);
}

// Valid layers are 0 to 3. A play on another one is not refused: it goes to layer 0 and warns
// once.
TEST_F(AnimatorTest, ALayerIdOutOfRangePlaysOnLayerZero) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("bone:joint.translate.x", 5)}, true, 0);
  for (int32_t layer : {4, -1}) {
    SCOPED_TRACE(layer);
    s->setLayerId(layer);
    add("far", s.get());
    // Made inside the loop so that a row counts only its own warning.
    CapturedLog log;
    animator_->playMotion(name16("far"), 0, -1.0f, 1.0f);
    EXPECT_EQ(log.count(zuLOG_WARN, "不正なアニメーションレイヤー番号を0に変更しました: layerId=" +
                                        std::to_string(layer) + ", name=far"),
              1);
    EXPECT_EQ(nodesOn(0), 1);
    animator_->stopLayer(0, 0, true);
  }
}

// Binding is done by playMotion, so the warnings must appear before the first update. The messages
// separate a missing node or property from `weight`, which is found but cannot be animated and so
// keeps its 0.
TEST_F(AnimatorTest, CurvesThatCannotBeBoundAreReportedAndTheOthersApply) {
  zuGrab<zuMotionSource> s = source("s", 10,
                                    {constant("nowhere:joint.translate.x", 1), constant("bone:joint.missing", 2),
                                     constant("bone:joint.weight", 3), constant("bone:joint.translate.x", 4),
                                     constant("deep/bone:joint.translate.y", 6)});
  add("m", s.get());
  CapturedLog log;
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  EXPECT_EQ(log.count(zuLOG_WARN, "プロパティ(/actor/nowhere:joint.translate.x)が見つかりません"), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, "プロパティ(/actor/bone:joint.missing)が見つかりません"), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, "プロパティ(/actor/bone:joint.weight)はアニメできません"), 1);
  EXPECT_TRUE(animator_->update(0));
  EXPECT_FLOAT_EQ(probe_->translateX, 4);
  // A path that does not resolve falls back to the first node below the owner named by its last part.
  EXPECT_FLOAT_EQ(probe_->translateY, 6);
  EXPECT_FLOAT_EQ(probe_->weight, 0);
}

// Time passes without an owner, and update still reports true, but there is no node to resolve
// curve paths from, so no modifier is made and the probe is never written.
TEST_F(AnimatorTest, AnAnimatorWithoutOwnerStepsButAppliesNothing) {
  zuGrab<zuMotionSource> s = source("s", 10, {tickRamp("bone:joint.translate.x", 10)});
  zuGrab<zuAnimator> loose = zuAnimator::create();
  zuAnimator::MotionDesc d;
  d.source = s.get();
  loose->registerMotion(name16("m"), d);
  loose->playMotion(name16("m"), 0, -1.0f, 1.0f);
  EXPECT_TRUE(loose->update(0));
  EXPECT_TRUE(loose->update(4000));
  EXPECT_EQ(loose->layers().head(0)->executeTick, 4000);
  EXPECT_EQ(probe_->writes, 0);
  // A target's id is the CRC of the curve's whole name, passed with its length of 22 characters
  // and cast because the lookup takes a signed id.
  EXPECT_EQ(loose->modifierOf(int32_t(zuCrc32("bone:joint.translate.x", 22))), nullptr);
}

TEST_F(AnimatorTest, TheBaseValueIsReadWhenAMotionIsPlayed) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("bone:joint.translate.x", 100)});
  add("m", s.get());
  // Becomes the base: 20 * 0.5 + 100 * 0.5 = 60.
  probe_->translateX = 20;
  animator_->playMotion(name16("m"), 0, 0.5f, 1.0f);
  animator_->update(0);
  EXPECT_FLOAT_EQ(probe_->translateX, 60);
  animator_->update(0);   // from the captured base again, not from the value written last
  EXPECT_FLOAT_EQ(probe_->translateX, 60);
  animator_->playMotion(name16("m"), 0, 0.5f, 1.0f);   // captured again: 60; two nodes at 0.5
  animator_->update(0);
  // From the new base of 60 the first node gives 80 and the second 90. With the old base of 20 the
  // result would be 80.
  EXPECT_FLOAT_EQ(probe_->translateX, (60 * 0.5f + 50) * 0.5f + 50);
}

TEST_F(AnimatorTest, ManyContributionsToOnePropertyAreReportedOncePerUpdate) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("bone:joint.translate.x", 8)});
  add("m", s.get());
  // A custom rate of 1 lets all 17 nodes stay on the layer although each covers the ones before
  // it; without a rate a play would replace the node before it.
  for (int i = 0; i < 17; ++i) animator_->playMotion(name16("m"), 0, 1.0f, 1.0f);
  CapturedLog log;
  animator_->update(0);
  EXPECT_EQ(log.count(zuLOG_WARN, "アニメ再生しすぎかも</actor:animator>"), 1);
  EXPECT_FLOAT_EQ(probe_->translateX, 8);
  zuAnimator::StopRequest r;
  r.playId = nodeAt(0)->playId;
  animator_->stopMotion(r);
  CapturedLog sixteen;
  // Sixteen contributions to one property are still accepted without a warning, so the limit lies
  // between 16 and 17.
  animator_->update(0);
  EXPECT_EQ(sixteen.startingWith("アニメ再生しすぎかも").size(), 0u);
}

TEST_F(AnimatorTest, DumpListsSourcesAndLayers) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("bone:joint.translate.x", 1)}, true, 1);
  add("walk", s.get());
  animator_->playMotion(name16("walk"), 4000, -1.0f, 1.0f);
  // No update follows, so the seek is still pending and the detailed dump can show it; the node
  // also still reports FADEIN from its 4000-tick blend.
  animator_->seekMotion(name16("walk"), 2000, 0);
  for (int detail : {1, 2}) {
    SCOPED_TRACE(detail);
    const zuPackVar d = zu::sg::zuMatter::dumpToPack(animator_.get(), detail);
    ASSERT_TRUE(d.isDict());
    EXPECT_EQ(std::string(d.findValue(zuKey("name")).toString("")), "animator");
    EXPECT_TRUE(d.findValue(zuKey("bindSources")).findValue(zuKey("walk")).isok());
    const zuPackVar layers = d.findValue(zuKey("layers"));
    // The list has an entry for each of the four layers, and the empty ones checked here are null,
    // so a layer's index in the dump is its id.
    ASSERT_EQ(layers.size(), 4);
    EXPECT_TRUE(layers.at(0).isNull());
    EXPECT_TRUE(layers.at(2).isNull());
    const zuPackVar node = layers.at(1).at(0);
    EXPECT_EQ(std::string(node.find(zuKey("name")).toString("")), "walk");
    EXPECT_EQ(std::string(node.find(zuKey("status")).toString("")), "FADEIN");
    EXPECT_EQ(node.find(zuKey("playId")).toUInt(0), nodeAt(1)->playId);
    EXPECT_FLOAT_EQ(node.find(zuKey("timeScale")).toFloat(0), 1.0f);
    for (const char* key : {"tick", "executeTick", "blendRate"}) EXPECT_TRUE(node.find(zuKey(key)).isok()) << key;
    for (const char* key : {"duration", "seek", "elapsed", "delay", "customBlendRate", "prevBlendRate", "layerId"})
      EXPECT_EQ(node.find(zuKey(key)).isok(), detail == 2) << key;
    if (detail == 2) {
      EXPECT_EQ(node.find(zuKey("seek")).toInt(0), 2000);
      EXPECT_EQ(node.find(zuKey("delay")).toInt(0), 4000);
      EXPECT_EQ(node.find(zuKey("layerId")).toInt(0), 1);
      EXPECT_EQ(node.find(zuKey("duration")).toInt(0), 20000);
    }
  }
}

// Covers float, integer and rotation targets, two layers and a fade. Heap use is watched in two
// places, the global operator new and the engine's memory provider, since a block from one need
// not pass through the other.
TEST_F(AnimatorTest, ASteadyUpdateAllocatesNothing) {
  std::vector<TakeCurveFields> curves = {tickRamp("bone:joint.translate.x", 10), constant("bone:joint.hide", 2),
                                         constant("bone:joint.rotate.x", 0.3f), constant("bone:joint.rotate.y", 0.0f),
                                         constant("bone:joint.rotate.z", 1.0f)};
  zuGrab<zuMotionSource> a = source("a", 10, curves);
  zuGrab<zuMotionSource> b = source("b", 10, {tickRamp("bone:joint.translate.x", 10)}, true, 2);
  add("a", a.get());
  add("b", b.get());
  animator_->playMotion(name16("a"), 0, -1.0f, 1.0f);
  animator_->playMotion(name16("b"), 4000, -1.0f, 1.0f);
  animator_->update(2000);   // the thread's scratch is made here
  std::atomic<uint64_t> engineBlocks{0};
  const uint64_t before = gfx::testing::globalNewCount();
  // Counts growth only; a release has a negative delta and is ignored.
  zuMemoryProvider::setAllocationHook([&engineBlocks](zuMemoryHeap*, void*, int32_t delta) {
    if (delta > 0) engineBlocks.fetch_add(1);
  });
  // The loop takes the ticks from 2000 to 40000, so it covers the end of b's 4000-tick fade and
  // two wraps of the 20000-tick motions as well as plain steps.
  for (int i = 0; i < 20; ++i) animator_->update(2000);
  // Removed before the test returns, because the hook holds a reference to the local counter.
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(engineBlocks.load(), 0u);
  EXPECT_EQ(gfx::testing::globalNewCount() - before, 0u);
  // Keeps the test from passing on updates that apply nothing: 21 updates of translate.x, hide and
  // rotate make 63 writes at one write per property.
  EXPECT_GT(probe_->writes, 60);
}

// ---- the mended rows ----

TEST_F(AnimatorTest, EachNodeLowersTheBusyCountOfTheSourceItRaised) {
  zuGrab<zuMotionSource> first = source("first", 10, {constant("bone:joint.translate.x", 1)});
  zuGrab<zuMotionSource> second = source("second", 10, {constant("bone:joint.translate.x", 2)});
  ReturningAssertions assertions;
  add("m", first.get());
  // The custom rate of 1 matters: it keeps this node on the layer when the second one is played.
  animator_->playMotion(name16("m"), 0, 1.0f, 1.0f);
  add("m", second.get());   // registered again while a node plays it
  animator_->playMotion(name16("m"), 0, 1.0f, 1.0f);
  EXPECT_EQ(first->busyCount(), 1);
  EXPECT_EQ(second->busyCount(), 1);
  animator_->update(0);
  EXPECT_FLOAT_EQ(probe_->translateX, 2);   // both nodes sample the entry's new source
  animator_->stopMotion(zuAnimator::StopRequest{});
  EXPECT_EQ(first->busyCount(), 0);
  EXPECT_EQ(second->busyCount(), 0);
  EXPECT_TRUE(assertions.failures.empty());
}

TEST_F(AnimatorTest, DurationsBelowOneFrameWrapAndHoldWithinTheMotion) {
  struct Case {
    const char* name;
    int32_t duration;   // asked at registration
    bool repeat;
    int32_t entryDuration;
    int32_t executeTick;   // after updates of 0 and 3000 ticks, start 500
  };
  // Registration raises durations below 1 to 1, so the wrap never divides by 0. A holding motion
  // stops at the larger of 0 and duration - 2000, then the start is added: 3000 gives 1000 + 500 =
  // 1500, while 1000 gives 0 + 500 = 500.
  const Case cases[] = {
      {"0 repeating: clamped to 1, every tick wraps to 0", 0, true, 1, 500},
      {"-40 holding: clamped to 1, held at tick 0", -40, false, 1, 500},
      {"1000 holding: the last frame is tick 0, not 1000 before it", 1000, false, 1000, 500},
      {"3000 holding: the last frame starts 2000 before the end", 3000, false, 3000, 1500},
      {"1000 repeating", 1000, true, 1000, 500},
  };
  zuGrab<zuMotionSource> s = source("s", 10, {tickRamp("bone:joint.translate.x", 10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add("m", s.get(), 500, c.duration, c.repeat ? 1 : 0);
    EXPECT_EQ(animator_->findMotion(name16("m"))->duration, c.entryDuration);
    animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
    // A node's first update samples tick 0 whatever its delta, so this one is spent before the
    // 3000 ticks that are to count.
    animator_->update(0);
    animator_->update(3000);
    EXPECT_EQ(nodeAt(0)->executeTick, c.executeTick);
    EXPECT_EQ(animator_->getMotionStatus(name16("m")), c.repeat ? Status::PLAY : Status::PLAYEND);
    animator_->stopLayer(0, 0, true);
  }
}

// Unlike a play, a stop with a bad layer number is not redirected to layer 0, where it could end
// motions the caller did not mean; it does nothing but warn.
TEST_F(AnimatorTest, StopLayerOutsideZeroToThreeIsIgnoredWithAWarning) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("bone:joint.translate.x", 1)}, true, 3);
  add("m", s.get());
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  for (int32_t layer : {4, -1, 1000}) {
    SCOPED_TRACE(layer);
    CapturedLog log;
    animator_->stopLayer(layer, 0, true);
    EXPECT_EQ(log.count(zuLOG_WARN, "不正なアニメーションレイヤー番号は無視しました: layerId=" + std::to_string(layer) +
                                        ", /actor:animator"),
              1);
    EXPECT_EQ(nodesOn(3), 1);
  }
  // Layer 3 is the highest valid one, so the same call now takes effect.
  animator_->stopLayer(3, 0, true);
  EXPECT_EQ(nodesOn(3), 0);
}

// A failed bind must not be remembered as final: the node may be added to the actor later, and the
// next play has to look for it again.
TEST_F(AnimatorTest, ATargetThatFailedToBindIsBoundByALaterPlay) {
  zuGrab<zuMotionSource> s = source("s", 10, {constant("late:joint.translate.x", 9)});
  add("m", s.get());
  {
    CapturedLog log;
    animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
    EXPECT_EQ(log.count(zuLOG_WARN, "プロパティ(/actor/late:joint.translate.x)が見つかりません"), 1);
  }
  const int32_t id = int32_t(zuCrc32("late:joint.translate.x", 22));
  EXPECT_EQ(animator_->modifierOf(id), nullptr);
  zuGrab<ProbePiece> late(new ProbePiece);
  late->setOwner(sgChild(actor_, "late"));
  // Binding is tried again here, at the play and not when the node appears. This play also
  // replaces the earlier node, so a single contribution of 9 is applied.
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  EXPECT_NE(animator_->modifierOf(id), nullptr);
  animator_->update(0);
  EXPECT_FLOAT_EQ(late->translateX, 9);
  CapturedLog quiet;
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  // The prefix is shared by the not-found and the cannot-animate messages, so this rules out both
  // for a target that is already bound.
  EXPECT_TRUE(quiet.startingWith("プロパティ").empty());
}

}  // namespace
