// The effects' cost in the deferred pass's frame on a windowless device (llvmpipe) at 1280 x 720:
// the plain frame of the baked lit set (gfx_plain_frame.h) against the same frame with 64 effects of
// 500 sprites each, about 8 x 8 pixels a sprite at the lit set's camera (additive bursts on a grid
// around the origin, draw layer 2: the "vfx[pre dof]" phase), the kit's update and its phases
// included; recorded, submitted and waited for. Goal: at most 4 ms more than the plain frame.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/effect/tests/effect_spfx_test_kit.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/counting_new.h"
#include "bench/gfx_plain_frame.h"
#include "zu/fx/spfx.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;
constexpr int kEffects = 64;
constexpr uint32_t kSprites = 500;
// 8 pixels of the 720 the lit set's camera (field of view 0.8, 8.2 units from the origin) shows.
constexpr float kSpriteEdge = 0.078f;
constexpr uint32_t kWarmFrames = zuContext::kRingSize + 1;

void runFrames(benchmark::State& state, bool effects) {
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight);
  setPlainFrameSwitches(frame.pass());
  frame.setLitSetCamera();
  spfx_testing::RunningEffectsKit kit(&d);
  int playing = 0;
  if (effects) {
    for (int i = 0; i < kEffects; ++i) {
      const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 8) - 3.5f, 0.5f + float(i / 8) * 0.3f, 0, 1};
      playing += kit.play(2, 0, kSprites, kSpriteEdge, place) != nullptr;
    }
  }
  for (uint32_t warm = 0; warm < kWarmFrames; ++warm) drawPassFrame(d, frame.pass());
  for (auto _ : state) drawPassFrame(d, frame.pass());
  state.counters["effects"] = playing;
  state.counters["kit draw calls"] = zu::fx::spfx::drawCallCount(-1);
  state.counters["kit vertices"] = zu::fx::spfx::vertexCount(-1);
}

void FrameWithoutEffects(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(FrameWithoutEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameWith64EffectsOf500Sprites(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(FrameWith64EffectsOf500Sprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runBenchmarksCountingEngineBlocks(argc, argv); }
