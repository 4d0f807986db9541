// The lens effects of the deferred pass on a windowless device (llvmpipe) at 1280 x 720: the tests'
// lit set drawn through the frame as the plain deferred frame draws it (shadows, SSAO, reflections,
// depth of field and sky off; the output copied to the back buffer), then the same frame with the
// bloom chain (glare type 0, no lens flare, no dirt), with glare types 1 and 5 beside it, with the
// lens flare, and with the light shaft alone, without and with the sun's shadow maps (beside the
// shadowed frame without it). Each effect's cost is its frame less the plain frame,
// read as a ratio to the plain frame and in full-screen RGBA16F copies (the unit row here: one copy
// by the copy task between the halves of the pass's post-effect double buffer). Then the steps of the
// effects that miss their goals, each alone: the glare's passes and compose, the lens flare's bright
// pass, downsample, blur and flare, the light shaft's pass, beside an empty command and a copy into
// the smallest level (what a pass costs apart from its pixels).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;
using zu::gfw::zuPassSwitch;

// Which lens effects a row turns on.
struct Effects {
  bool bloom = false, lensFlare = false, lightShaft = false;
  int32_t glareType = 0;
  bool shadows = false;   // the sun's shadow maps (PCF, four cascades) over the cubes and sphere
};

// The plain frame's settings, then the row's effects with the values of the lens-effect goldens.
class LensScene {
public:
  explicit LensScene(const Effects& effects) : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) {
    setPlainFrameSwitches(frame_.pass());
    zu::gfw::zuIPBRPassSetup& setup = frame_.pass();
    const float values[7] = {0.25f, 3.0f, 0.35f, 0.6f, 0.3f, 4.0f, 3.0f};
    setup.setBloomValues(values);
    setup.setBrightMax(4.0f);
    setup.setGlareType(effects.glareType);
    setup.setGlareBrightScale(effects.glareType == 1 ? 3.0f : 1.0f);
    setup.setSwitch(zuPassSwitch::BLOOM, effects.bloom);
    setup.setSwitch(zuPassSwitch::LENS_FLARE, effects.lensFlare);
    const float shaft[4] = {30.0f, 2.0f, 6.0f, 10.0f};
    setup.setLightShaft(effects.lightShaft, 0.5f, shaft, 0.6f, 0.0f);
    if (effects.shadows) {
      // The shadow goldens' casters and scene bounds, so the maps hold what the march compares with.
      frame_.addCubesAndSphere();
      zuPBRRenderPath* path = frame_.pass().renderPath(0);
      const float lo[3] = {-6.0f, -0.05f, -6.0f}, hi[3] = {6.0f, 2.0f, 6.0f};
      for (int c = 0; c < 3; ++c) path->sceneMin_[c] = lo[c], path->sceneMax_[c] = hi[c];
      setup.setShadows(true, false);
      setup.setShadowFilterMode(2);
    }
  }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void timeFrames(benchmark::State& state, const Effects& effects) {
  LensScene scene(effects);
  for (uint32_t warm = 0; warm < zuContext::kRingSize + 1; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PlainDeferredFrame(benchmark::State& state) { timeFrames(state, {}); }
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BloomChainFrame(benchmark::State& state) { timeFrames(state, {true, false, false, 0}); }
BENCHMARK(BloomChainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BloomGlareFrame(benchmark::State& state) { timeFrames(state, {true, false, false, int32_t(state.range(0))}); }
BENCHMARK(BloomGlareFrame)->ArgName("type")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BloomLensFlareFrame(benchmark::State& state) { timeFrames(state, {true, true, false, 0}); }
BENCHMARK(BloomLensFlareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void LightShaftFrame(benchmark::State& state) { timeFrames(state, {false, false, true, 0}); }
BENCHMARK(LightShaftFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The light shaft through the sun's shadow maps: its cost is this frame less the shadowed frame
// without it; without the maps (above) every marched point falls outside them and takes no sample.
void ShadowedFrame(benchmark::State& state) { timeFrames(state, {false, false, false, 0, true}); }
BENCHMARK(ShadowedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void LightShaftShadowedFrame(benchmark::State& state) { timeFrames(state, {false, false, true, 0, true}); }
BENCHMARK(LightShaftShadowedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The effects' steps, each alone ---------------------------------------------------------------
// After frames with the row's effects, one step of the chain is recorded, submitted and waited for
// with the inputs the frame left it; its target is what the frame draws it into (for a full-size
// step, the post-effect buffer that is not its source).

zuRenderBuffer* levelBuffer(LensScene& scene, int32_t level, int32_t buffer) {
  return scene.pass().toolkitResources()->getDoubleBuffer(level)->buffers_[buffer].get();
}
zuFramebuffer* otherPost(LensScene& scene, zuToolkitTask* task) {
  zuRenderBuffer* first = levelBuffer(scene, 0, 0);
  return (first->attachment(0) == task->src() ? levelBuffer(scene, 0, 1) : first)->framebuffer();
}

void timeStep(benchmark::State& state, const Effects& effects, const std::function<void(LensScene&, zuContext*)>& step) {
  LensScene scene(effects);
  for (uint32_t warm = 0; warm < zuContext::kRingSize + 1; ++warm) scene.frame();
  timeRecordedDraw(state, scene.device(), [&](zuContext* context) { step(scene, context); });
}

// What every step row holds beside its draws: a command recorded with nothing in it, submitted,
// waited for and presented.
void EmptyCommand(benchmark::State& state) { timeStep(state, {}, [](LensScene&, zuContext*) {}); }
BENCHMARK(EmptyCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pass's own cost apart from its pixels: the copy task into the smallest bloom level (40 x 22).
void CopyTaskIntoTheSmallestLevel(benchmark::State& state) {
  zuCopyTask task;
  bool made = false;
  timeStep(state, {}, [&](LensScene& scene, zuContext* context) {
    if (!made) {
      made = true;
      task.initialize(&scene.device(), &scene.pass().renderStates(), scene.pass().toolkitResources());
      task.setSrc(levelBuffer(scene, 0, 0)->attachment(0));
    }
    task.render(&scene.device(), context, levelBuffer(scene, 6, 1)->framebuffer());
  });
  task.terminate();
}
BENCHMARK(CopyTaskIntoTheSmallestLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The glare alone (its streak passes at 256 x 256, then the compose into its final target).
void GlareStep(benchmark::State& state) {
  const int32_t type = int32_t(state.range(0));
  timeStep(state, {true, false, false, type}, [](LensScene& scene, zuContext* context) {
    zuToolkitTask* glare = scene.pass().getTask(zuPBRRenderingPass::kGlareTask);
    glare->render(&scene.device(), context, scene.pass().toolkitResources()->renderTarget(zuGlare::kFinalTarget)->framebuffer());
  });
}
BENCHMARK(GlareStep)->ArgName("type")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lens flare's four steps beyond the bloom chain: 0 its full-size bright pass, 1 the downsample to
// half size (two passes), 2 the sixteen-point blur (two passes), 3 the flare itself at half size.
void LensFlareStep(benchmark::State& state) {
  const int64_t which = state.range(0);
  timeStep(state, {true, true, false, 0}, [which](LensScene& scene, zuContext* context) {
    zuPBRRenderingPass& pass = scene.pass();
    zuDevice* d = &scene.device();
    if (which == 0) {
      zuToolkitTask* bright = pass.getTask(zuPBRRenderingPass::kDetectBrightPixelsTask);
      bright->render(d, context, otherPost(scene, bright));
    } else if (which == 1) {
      pass.getTask(zuPBRRenderingPass::kDownsampleBloomTask)->render(d, context, levelBuffer(scene, 1, 0)->framebuffer());
    } else if (which == 2) {
      pass.getTask(zuPBRRenderingPass::kBlur16Task)->render(d, context, levelBuffer(scene, 1, 0)->framebuffer());
    } else {
      pass.getTask(zuPBRRenderingPass::kLensFlareTask)->render(d, context, levelBuffer(scene, 1, 1)->framebuffer());
    }
  });
}
BENCHMARK(LensFlareStep)->ArgName("step")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The light shaft's one full-size pass alone, without and with the sun's shadow maps.
void LightShaftStep(benchmark::State& state) {
  timeStep(state, {false, false, true, 0, state.range(0) != 0}, [](LensScene& scene, zuContext* context) {
    zuToolkitTask* shaft = scene.pass().getTask(zuPBRRenderingPass::kLightShaftTask);
    shaft->render(&scene.device(), context, otherPost(scene, shaft));
  });
}
BENCHMARK(LightShaftStep)->ArgName("shadows")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The unit: one full-screen RGBA16F copy over the pass's own holder, after a frame.
void CopyTaskFullScreenRgba16f(benchmark::State& state) {
  LensScene scene({});
  scene.frame();
  zuDevice& d = scene.device();
  zuToolkitResourceHolder* holder = scene.pass().toolkitResources();
  zuDoubleBuffer* post = holder->getDoubleBuffer(0);
  zuCopyTask task;
  task.initialize(&d, &scene.pass().renderStates(), holder);
  task.setSrc(post->buffers_[0]->attachment(0));
  zuContext* context = d.getBackBufferContext();
  for (auto _ : state) {
    context->beginCommand(nullptr, 0);
    task.render(&d, context, post->buffers_[1]->framebuffer());
    context->endCommand();
    submitAndPresent(d);
  }
  task.terminate();
}
BENCHMARK(CopyTaskFullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
