// The scene viewer's sky frame at 1280 x 720 on llvmpipe: a windowless instance over the viewer's
// workspace (build/bin/view/) drawing the baked craft and ground from the scene file's camera with the
// "sky3d" preset, as tov_view draws it, its frames run back to back (no frame pacing). Each iteration
// is one frame, timed from one frame's start to the next; "main_cpu_ms" is the CPU time the frame
// loop's own thread spent on it (the software GPU's threads apart). Rows: every effect of the preset
// (sun with shadow cascades, image-based light, bloom, fog, tone mapping, FXAA), and the same with the
// camera's low-quality switch (`Camera2::setLowQuality`, which turns off effects this preset does not
// use and lowers the bloom's quality), and the light-weight frame (`Instance::set3DDrawMode(1)`: the
// pass's render mode 1, no G-buffer, lighting, shadows or post effects). The plain deferred frame they
// are read against is gfx_pbrframe_bench's.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/view_sky_scene.h"
#include "zu/foundation/log.h"

namespace {

void SkyFrame(benchmark::State& state) {
  SkyScene scene(state.range(0) != 0, int32_t(state.range(1)));
  if (scene.error) return state.SkipWithError(scene.error);
  double cpu = 0;
  for (auto _ : state) {
    double frameCpu = 0;
    state.SetIterationTime(scene.timeFrame(&frameCpu));
    cpu += frameCpu;
  }
  state.counters["main_cpu_ms"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
}

}  // namespace

BENCHMARK(SkyFrame)
    ->ArgNames({"low_quality", "draw_mode"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

BENCHMARK_MAIN();
