// The animator's per-thread scratch in both builds: past 2048 targets or 32 samples of one target
// the full build drops the extra with one warning per update (and never asserts, being run on job
// workers), where the game's build (TOV_RODUVA) grows its lists and applies everything; each thread's
// buffer goes when the thread ends (a job manager's workers when it stops) or when every buffer is
// released at once, as the renderer's shutdown does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/framework/tests/animator_fixture.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build

namespace {

using namespace animator_testing;

#ifdef TOV_RODUVA
constexpr bool kFixedScratch = false;
#else
constexpr bool kFixedScratch = true;
#endif
const std::string kOverflow = "固定長バッファをオーバーしました</actor:animator>: 2048 targets, 32 samples per target";

class AnimatorScratchTest : public AnimatorFixture {};

TEST_F(AnimatorScratchTest, MoreThan2048TargetsInOneUpdate) {
  // translate.y first, 2047 targets that bind nowhere, then translate.x as target 2049.
  std::vector<TakeCurveFields> curves = {constant("bone:joint.translate.y", 5)};
  for (int i = 0; i < 2047; ++i) curves.push_back(constant("nowhere" + std::to_string(i) + ":joint.translate.x", 1));
  curves.push_back(constant("bone:joint.translate.x", 7));
  zuGrab<zuMotionSource> s = source("wide", 10, curves);
  ASSERT_EQ(s->take()->curves().size(), 2049u);
  add("m", s.get());
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  ReturningAssertions assertions;
  CapturedLog log;
  EXPECT_TRUE(animator_->update(0));
  EXPECT_TRUE(animator_->update(2000));
  EXPECT_TRUE(assertions.failures.empty());
  EXPECT_EQ(log.count(zuLOG_WARN, kOverflow), kFixedScratch ? 2 : 0);   // once per update
  EXPECT_FLOAT_EQ(probe_->translateY, 5);
  EXPECT_FLOAT_EQ(probe_->translateX, kFixedScratch ? 0 : 7);
}

TEST_F(AnimatorScratchTest, MoreThan32SamplesOfOneTarget) {
  zuGrab<zuMotionSource> a = source("a", 10, {constant("bone:joint.translate.x", 1)});
  zuGrab<zuMotionSource> b = source("b", 10, {constant("bone:joint.translate.x", 50)});
  add("a", a.get());
  add("b", b.get());
  for (int i = 0; i < 32; ++i) animator_->playMotion(name16("a"), 0, 1.0f, 1.0f);
  animator_->playMotion(name16("b"), 0, 1.0f, 1.0f);   // the 33rd sample, at full weight
  ReturningAssertions assertions;
  CapturedLog log;
  EXPECT_TRUE(animator_->update(0));
  EXPECT_TRUE(assertions.failures.empty());
  EXPECT_EQ(log.count(zuLOG_WARN, kOverflow), kFixedScratch ? 1 : 0);
  EXPECT_EQ(log.count(zuLOG_WARN, "アニメ再生しすぎかも</actor:animator>"), 1);
  EXPECT_FLOAT_EQ(probe_->translateX, kFixedScratch ? 1 : 50);
}

TEST_F(AnimatorScratchTest, AThreadsBufferGoesWithTheThreadOrWithTheRelease) {
  zuGrab<zuMotionSource> s = source("s", 10, {tickRamp("bone:joint.translate.x", 10)});
  add("m", s.get());
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  zuAnimator::releaseThreadScratch();
  EXPECT_EQ(zuAnimator::threadScratchCount(), 0u);
  animator_->update(0);
  EXPECT_EQ(zuAnimator::threadScratchCount(), 1u);   // this thread's

  zuJobManager workers;
  workers.initialize("animator test", 8, 1);
  workers.invokeAndWait([this](void*) { animator_->update(2000); }, nullptr);
  EXPECT_EQ(zuAnimator::threadScratchCount(), 2u);
  EXPECT_FLOAT_EQ(probe_->translateX, 2000);
  workers.stop();   // the worker ends and frees its buffer
  EXPECT_EQ(zuAnimator::threadScratchCount(), 1u);

  zuAnimator::releaseThreadScratch();
  EXPECT_EQ(zuAnimator::threadScratchCount(), 0u);
  animator_->update(2000);   // a new buffer for this thread
  EXPECT_EQ(zuAnimator::threadScratchCount(), 1u);
  EXPECT_FLOAT_EQ(probe_->translateX, 4000);
}

// The frame loop's thread keeps its buffer when it outlives the instance (a host that runs the loop
// on its own thread); the renderer's shutdown, which comes after the last update, frees it and every
// worker's, and a later update on either thread makes a new one.
TEST_F(AnimatorScratchTest, TheRenderersShutdownFreesEveryThreadsBuffer) {
  zuGrab<zuMotionSource> s = source("s", 10, {tickRamp("bone:joint.translate.x", 10)});
  add("m", s.get());
  animator_->playMotion(name16("m"), 0, -1.0f, 1.0f);
  zuAnimator::releaseThreadScratch();
  zu::gfw::zuRenderer renderer;
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = 16;
  args.renderHeight = 8;
  ASSERT_EQ(renderer.initialize(args), 0);
  zuJobManager workers;
  workers.initialize("animator test", 8, 1);
  animator_->update(0);   // the render thread's
  workers.invokeAndWait([this](void*) { animator_->update(2000); }, nullptr);
  EXPECT_EQ(zuAnimator::threadScratchCount(), 2u);

  renderer.terminate();
  EXPECT_EQ(zuAnimator::threadScratchCount(), 0u);
  workers.invokeAndWait([this](void*) { animator_->update(2000); }, nullptr);
  animator_->update(2000);
  EXPECT_EQ(zuAnimator::threadScratchCount(), 2u);
  EXPECT_FLOAT_EQ(probe_->translateX, 6000);
  workers.stop();
  zuAnimator::releaseThreadScratch();
}

}  // namespace
