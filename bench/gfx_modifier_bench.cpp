// The colour modifiers, noise, denoise and the line blurs on a windowless device (llvmpipe) at
// 1280 x 720, over the deferred pass's own frame of the baked lit set: after one frame has filled the
// G-buffer, the frame block and the draw records, each modifier draws from one half of the pass's
// post-effect double buffer into the other, recorded, submitted and waited for. Beside them, in the
// same run, the two measures they are read against: the plain deferred frame (the lit set with the
// optional effects off, as gfx_pbrframe_bench draws it) and one full-screen RGBA16F copy by the copy
// task (the floor). The line blurs run at the lengths that take their 32 taps over most of the screen.
// Under them, the steps their cost splits into: an empty command (what every row holds beside its
// draw), the source and mask read every masked modifier makes, and the directional blur at each of
// its four tap counts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/denoise.h"
#include "zu/gfx/device.h"
#include "zu/gfx/directionalblurmodifier.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

// The lit set through the pass with the plain frame's switches.
class LitFrame {
public:
  LitFrame() : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) { setPlainFrameSwitches(frame_.pass()); }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void PlainDeferredFrame(benchmark::State& state) {
  LitFrame scene;
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One task drawn from the double buffer's first half into its second, after a frame of the lit set.
template <class Prepare>
void drawAfterAFrame(benchmark::State& state, zuToolkitTask& task, Prepare prepare) {
  LitFrame scene;
  scene.frame();
  zuDevice& d = scene.device();
  zuToolkitResourceHolder* holder = scene.pass().toolkitResources();
  task.initialize(&d, &scene.pass().renderStates(), holder);
  zuDoubleBuffer* post = holder->getDoubleBuffer(0);
  task.setSrc(post->buffers_[0]->attachment(0));
  prepare(scene.pass().frameDataBuffer(1));
  zuFramebuffer* target = post->buffers_[1]->framebuffer();
  timeRecordedDraw(state, d, [&](zuContext* context) { task.render(&d, context, target); });
  task.terminate();
}

void CopyTaskFullScreenRgba16f(benchmark::State& state) {
  zuCopyTask task;
  drawAfterAFrame(state, task, [](zuBuffer*) {});
}
BENCHMARK(CopyTaskFullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColorCorrect(benchmark::State& state) {
  zuColorCorrector task;
  drawAfterAFrame(state, task, [&](zuBuffer* records) {
    task.setDrawParameter(records);
    for (int range = 0; range < 4; ++range) task.setColorCorrectRange(range, 20.0f * float(range + 1), 0.2f, 0.01f);
  });
}
BENCHMARK(ColorCorrect)->Unit(benchmark::kMillisecond)->UseRealTime();

void ShadowColorCorrect(benchmark::State& state) {
  zuShadowColorCorrector task;
  drawAfterAFrame(state, task, [&](zuBuffer* records) {
    task.setDrawParameter(records);
    task.setHue(30.0f);
  });
}
BENCHMARK(ShadowColorCorrect)->Unit(benchmark::kMillisecond)->UseRealTime();

void Grade(benchmark::State& state) {
  zuColorGrade task;
  drawAfterAFrame(state, task, [&](zuBuffer* records) {
    task.setDrawParameter(records);
    for (int range = 0; range < 4; ++range) task.setRange(range, 1.1f, 0.02f, 0.01f, 1.05f, 0.0f, 1.2f);
  });
}
BENCHMARK(Grade)->Unit(benchmark::kMillisecond)->UseRealTime();

void ToneCurve(benchmark::State& state) {
  zuToneCurve task;
  drawAfterAFrame(state, task, [&](zuBuffer* records) {
    task.setDrawParameter(records);
    for (int channel = 0; channel < 3; ++channel) {
      task.setPointCount(channel, 3);
      task.setPoint(channel, 0, 0.0f, 0.0f);
      task.setPoint(channel, 1, 0.5f, 0.6f);
      task.setPoint(channel, 2, 1.0f, 1.0f);
    }
  });
}
BENCHMARK(ToneCurve)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColorProfile(benchmark::State& state) {
  zuToneCurve task(true);
  std::vector<float> table(4 * zuToneCurve::kLutSize);
  for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i)
    for (int c = 0; c < 4; ++c) table[4 * i + c] = c == 3 ? 1.0f : 0.9f * float(i) * zuToneCurve::kStep;
  drawAfterAFrame(state, task, [&](zuBuffer*) { task.setLut(table.data()); });
}
BENCHMARK(ColorProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

void Noise(benchmark::State& state) {
  zuNoise task;
  drawAfterAFrame(state, task, [&](zuBuffer* records) {
    task.setDrawParameter(records);
    task.setNoise(0.15f, 1.0f, 0.2f);
  });
}
BENCHMARK(Noise)->Unit(benchmark::kMillisecond)->UseRealTime();

void Denoise(benchmark::State& state) {
  zuDenoise task;
  drawAfterAFrame(state, task, [&](zuBuffer*) { task.setLimit(0.01f); });
}
BENCHMARK(Denoise)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lengths past 15 texel diagonals (32 taps) from a quarter of the way out.
void RadialBlur(benchmark::State& state) {
  zuRadialBlur task;
  drawAfterAFrame(state, task, [&](zuBuffer*) {
    const float params[4] = {0.0f, 0.3f, 16.0f, 64.0f};
    task.setRadialBlur(params, kWidth, kHeight);
    task.writeGlobalValues(nullptr);
  });
}
BENCHMARK(RadialBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// The white default mask: the full length, 32 taps, everywhere.
void DirectionalBlur(benchmark::State& state) {
  zuDirectionalBlur task;
  drawAfterAFrame(state, task, [&](zuBuffer*) {
    const float params[3] = {1.0f, 0.3f, 64.0f}, uv[4] = {0, 0, 1, 1};
    task.setDirectionalBlur(params, uv, kWidth, kHeight);
    task.writeGlobalValues(nullptr);
  });
}
BENCHMARK(DirectionalBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Steps under the modifiers ---------------------------------------------------------------------

// What every row holds beside its draw: a command recorded with nothing in it, submitted, waited for
// and presented.
void EmptyCommand(benchmark::State& state) {
  LitFrame scene;
  scene.frame();
  timeRecordedDraw(state, scene.device(), [](zuContext*) {});
}
BENCHMARK(EmptyCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read every masked modifier makes before its own arithmetic: the source texel and the pixel's
// draw record (its RT3 index, then the record's mask word from the structured buffer), as the bloom
// overlay draws them (added onto the target where the mask bit is set).
void SourceAndMaskRead(benchmark::State& state) {
  zuBloomOverlay task;
  drawAfterAFrame(state, task, [&](zuBuffer* records) {
    task.setDrawParameter(records);
    task.setOverlay(task.src());
    task.setDrawOverlay(true);
    task.setDrawLensDirt(false);
  });
}
BENCHMARK(SourceAndMaskRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The directional blur at the lengths of its four tap counts (4, 8, 16 and 32 filtered reads a pixel).
void DirectionalBlurTaps(benchmark::State& state) {
  zuDirectionalBlur task;
  const float length = float(state.range(0));
  drawAfterAFrame(state, task, [&](zuBuffer*) {
    const float params[3] = {1.0f, 0.0f, length}, uv[4] = {0, 0, 1, 1};
    task.setDirectionalBlur(params, uv, kWidth, kHeight);
    task.writeGlobalValues(nullptr);
  });
  const float len = task.block().param0_g[2], d = task.block().param2_g[1];
  state.counters["taps"] = len <= d / 16 ? 0 : len <= 3 * d ? 4 : len <= 7 * d ? 8 : len <= 15 * d ? 16 : 32;
}
BENCHMARK(DirectionalBlurTaps)->ArgName("length")->Arg(2)->Arg(6)->Arg(14)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
