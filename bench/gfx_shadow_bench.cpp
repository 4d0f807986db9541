// The sun's shadows on a windowless device (llvmpipe) at 1280 x 720.
// GPU: the lit set's frame (the tests' lit set with two cubes and a sphere, as the shadow pictures
// have it) with shadows off, the plain deferred frame the lighting issues measure against, and with
// the sun's shadows on for 1 and 4 cascades and each filter type 0-5: recorded, submitted and waited
// for, the output drawn over the back buffer.
// The steps of the frame with 4 cascades and PCF (filter type 2), each timed on its own: the frame
// with the maps frozen (the four shadow-map renders left out, the resolve reading the maps the last
// frame drew), so the maps cost the whole frame less that one; the resolve alone and, for the moment
// filters (3-5; PCF has none), the moment builder alone, each recorded, submitted and waited for on the
// frame's own resources after the frames before it; and the PCF frame at the shadow-map sizes of the
// runtime (1024) and the graphics manager's default (2048) beside the tests' 256 of the rows above.
// CPU: the cascade set-up for 4 cascades (fitting the light view, the splits, each cascade's slice and
// crop, the four culling views and the shadow block) on a pass without a device.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/shadowcascades.h"
#include "zu/gfx/toolkittask.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

using gfx::testing::placed;

// The lit set with what stands on it, the scene bounds and the sun of the shadow pictures, every
// other optional effect off as in the plain frame.
class ShadowScene {
public:
  explicit ShadowScene(int32_t mapSize = 256)
      : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight, false, "lit_set.scn", mapSize) {
    frame_.addModel("cube.scn", placed(0.5f, 1.0f, -1.8f, 0.5f, 0.6f));
    frame_.addModel("cube.scn", placed(-0.3f, 1.2f, 0.4f, 0.6f, -1.6f));
    frame_.addModel("lod_sphere.scn", placed(0.0f, 0.8f, 1.9f, 0.8f, 0.4f), 0);
    setPlainFrameSwitches(frame_.pass());
    zuPBRRenderPath* path = frame_.pass().renderPath(0);
    const float lo[3] = {-6.0f, -0.05f, -6.0f}, hi[3] = {6.0f, 2.0f, 6.0f};
    for (int c = 0; c < 3; ++c) path->sceneMin_[c] = lo[c], path->sceneMax_[c] = hi[c];
    const float sun[4] = {0.8f, -0.45f, 0.3f, 0.0f};
    frame_.pass().setLightDirection(sun);
  }
  void shadows(bool on, bool single, int32_t filter) {
    zu::gfw::zuIPBRPassSetup& setup = frame_.pass();
    setup.setShadows(on, single);
    setup.setShadowFilterMode(filter);
  }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  // The pass's task in `slot` timed alone (it writes its own targets).
  void timeTaskAlone(benchmark::State& state, int32_t slot) {
    zuToolkitTask* task = frame_.pass().getTask(slot);
    timeRecordedDraw(state, d_, [&](zuContext* context) { task->render(&d_, context, nullptr); });
  }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void timeFrames(benchmark::State& state, ShadowScene& scene) {
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PlainDeferredFrame(benchmark::State& state) {
  ShadowScene scene;
  scene.shadows(false, false, 2);
  timeFrames(state, scene);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void ShadowedFrame(benchmark::State& state) {
  ShadowScene scene;
  scene.shadows(true, state.range(0) == 1, int32_t(state.range(1)));
  timeFrames(state, scene);
}
BENCHMARK(ShadowedFrame)
    ->ArgNames({"cascades", "filter"})
    ->ArgsProduct({{1, 4}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PcfFrameAtMapSize(benchmark::State& state) {
  ShadowScene scene(int32_t(state.range(0)));
  scene.shadows(true, false, 2);
  timeFrames(state, scene);
}
BENCHMARK(PcfFrameAtMapSize)->ArgName("map")->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both shadow switches on after the warm frames: the cascades are set up and gathered, nothing is
// drawn into the maps, the resolve reads what the last unfrozen frame drew.
void PcfFrameWithMapsFrozen(benchmark::State& state) {
  ShadowScene scene(int32_t(state.range(0)));
  scene.shadows(true, false, 2);
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  scene.pass().setShadowSwitchA(1);
  scene.pass().setShadowSwitchB(1);
  timeFrames(state, scene);
}
BENCHMARK(PcfFrameWithMapsFrozen)->ArgName("map")->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int32_t kShadowResolverSlot = 31, kMomentBuilderSlot = 42;

// The resolve of the frame's G-buffer against the four cascades, for the filter of the frames before.
void ShadowResolveAlone(benchmark::State& state) {
  ShadowScene scene;
  scene.shadows(true, false, int32_t(state.range(0)));
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  scene.timeTaskAlone(state, kShadowResolverSlot);
}
BENCHMARK(ShadowResolveAlone)->ArgName("filter")->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The moment maps' levels for the four layers (the moment filters only).
void MomentBuilderAlone(benchmark::State& state) {
  ShadowScene scene;
  scene.shadows(true, false, 4);
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  scene.timeTaskAlone(state, kMomentBuilderSlot);
}
BENCHMARK(MomentBuilderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cascade set-up alone: a pass with one path and the camera values it reads, no device.
class FittingPass : public zuPBRRenderingPass {
public:
  FittingPass() {
    renderPaths_.push_back(std::make_unique<zuPBRRenderPath>(true, true, 0));
    currentRenderPath_ = 0;
    width_ = kWidth, height_ = kHeight;
    shadowFilterType_ = 2;
    zuPBRRenderPath& path = *renderPaths_[0];
    const float eye[3] = {0, 2, 8}, lo[3] = {-6.0f, -0.05f, -6.0f}, hi[3] = {6.0f, 2.0f, 6.0f};
    const float sun[3] = {0.8f, -0.45f, 0.3f};
    for (int c = 0; c < 3; ++c) {
      path.views_[0].eye[c] = eye[c];
      path.views_[0].aim[c] = 0.0f;
      path.views_[0].up[c] = c == 1 ? 1.0f : 0.0f;
      path.sceneMin_[c] = lo[c], path.sceneMax_[c] = hi[c];
      path.lightDirection_[c] = sun[c];
    }
  }
  void setUp(zuDrawContext& drawContext, zuConstantBufferShadow* block) { setupShadowCascades_(drawContext, block, false); }
};

void CascadeFitting(benchmark::State& state) {
  FittingPass pass;
  zuDrawContext drawContext;
  zuConstantBufferShadow block;
  for (auto _ : state) {
    pass.setUp(drawContext, &block);
    benchmark::DoNotOptimize(block);
  }
  state.counters["cascades"] = double(drawContext.cascadeCount);
}
BENCHMARK(CascadeFitting)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
