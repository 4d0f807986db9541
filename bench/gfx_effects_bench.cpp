// The effects' cost in the deferred pass's frame on a windowless device (llvmpipe) at 1280 x 720:
// the plain frame of the baked lit set (gfx_plain_frame.h) against the same frame with 64 effects of
// 500 sprites each, about 8 x 8 pixels a sprite at the lit set's camera (additive bursts on a grid
// around the origin, draw layer 2: the "vfx[pre dof]" phase), the kit's update and its phases
// included; recorded, submitted and waited for.
//
// Against the floor (bench/floor/sprite_floor.h): the same 32,000 sprites, where the bursts have
// flown them, drawn in one draw with trivial shaders straight in GL 4.5 on a context of their own,
// into an RGBA16F target with depth. Both are measured twice: as separate runs of frames (the plain
// frame against the frame with effects; the cleared floor frame against the drawn one), and in pairs
// of frames, the effects hidden in the first and shown in the second (cleared, then drawn, for the
// floor), whose differences' median a busy machine moves far less. The note at the end gives what
// each adds, in wall time and in the whole process's processor time, and the ratio.
// Goal: the effects add at most 2x what the same sprites add to the floor's frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/tests/effect_spfx_test_kit.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/counting_new.h"
#include "bench/gfx_plain_frame.h"
#include "bench/floor/sprite_floor.h"
#include "zu/fx/spfx.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;
constexpr int kEffects = 64;
constexpr uint32_t kSprites = 500;
// 8 pixels of the 720 the lit set's camera (field of view 0.8, 8.2 units from the origin) shows.
constexpr float kSpriteEdge = 0.078f;
constexpr uint32_t kWarmFrames = zuContext::kRingSize + 1;
constexpr int kPairs = 12;
constexpr int kFloorPairsEach = 3;  // floor pairs for each pair of the kit's, at its sprites' age
constexpr float kFrameSeconds = 2000.0f / 60000.0f;  // the pass's frame time

// The effects of the bench played on the kit, one a frame (RunningEffectsKit::play).
std::vector<zu::fx::spfx::zuFXInstanceSPFX*> playEffects(spfx_testing::RunningEffectsKit& kit) {
  std::vector<zu::fx::spfx::zuFXInstanceSPFX*> effects;
  for (int i = 0; i < kEffects; ++i) {
    const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 8) - 3.5f, 0.5f + float(i / 8) * 0.3f, 0, 1};
    if (auto* e = kit.play(2, 0, kSprites, kSpriteEdge, place)) effects.push_back(e);
  }
  return effects;
}

void runFrames(benchmark::State& state, bool effects) {
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight);
  setPlainFrameSwitches(frame.pass());
  frame.setLitSetCamera();
  spfx_testing::RunningEffectsKit kit(&d);
  const size_t playing = effects ? playEffects(kit).size() : 0;
  for (uint32_t warm = 0; warm < kWarmFrames; ++warm) drawPassFrame(d, frame.pass());
  for (auto _ : state) drawPassFrame(d, frame.pass());
  state.counters["effects"] = double(playing);
  state.counters["kit draw calls"] = zu::fx::spfx::drawCallCount(-1);
  state.counters["kit vertices"] = zu::fx::spfx::vertexCount(-1);
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall time and the whole process's processor time (every thread's, the software renderer's among
// them) that `f` takes, in ms.
struct Spent {
  double wall, cpu;
};
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
Spent spentOn(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = processCpuMs();
  f();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
          processCpuMs() - cpu};
}

// What the second frame of each pair adds to the first, medians.
struct PairMedians {
  std::vector<double> wall, cpu;
  void add(const Spent& first, const Spent& second) {
    wall.push_back(second.wall - first.wall);
    cpu.push_back(second.cpu - first.cpu);
  }
  void report(benchmark::State& state) const {
    state.counters["added ms"] = medianOf(wall);
    state.counters["added cpu ms"] = medianOf(cpu);
  }
};

// The effects hidden in the first frame of a pair and shown in the second; they fly on in both.
void runFramePairs(benchmark::State& state) {
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight);
  setPlainFrameSwitches(frame.pass());
  frame.setLitSetCamera();
  spfx_testing::RunningEffectsKit kit(&d);
  const std::vector<zu::fx::spfx::zuFXInstanceSPFX*> effects = playEffects(kit);
  const auto show = [&](bool visible) {
    for (auto* e : effects) e->setVisibility(visible);
  };
  for (uint32_t warm = 0; warm < kWarmFrames; ++warm) drawPassFrame(d, frame.pass());
  PairMedians pairs;
  for (auto _ : state) {
    show(false);
    const Spent hidden = spentOn([&] { drawPassFrame(d, frame.pass()); });
    show(true);
    const Spent shown = spentOn([&] { drawPassFrame(d, frame.pass()); });
    pairs.add(hidden, shown);
  }
  pairs.report(state);
  state.counters["effects"] = double(effects.size());
  state.counters["kit draw calls"] = zu::fx::spfx::drawCallCount(-1);
}

// The floor's sprites: where the kit's bursts have flown them when the timed frames begin. The
// effects are played one a frame of 1/60 s (each earlier one is older by that), then the warm frames
// add a pass frame each.
bench_floor::GlSpriteFloor* floorFrames(std::string* error) {
  static std::string failure;
  static std::unique_ptr<bench_floor::GlSpriteFloor> floor = [] {
    bench_floor::SpriteField field;
    for (int i = 0; i < kEffects; ++i) {
      const float age = float(kWarmFrames + 1) * kFrameSeconds + float(kEffects - i) / 60.0f;
      field.effects.push_back({{float(i % 8) - 3.5f, 0.5f + float(i / 8) * 0.3f, 0.0f}, age});
    }
    // RunningEffectsKit's effect: a burst at 0.2 units a second in a cone of half-angle 3 radians
    // about +Y, orange, additive.
    field.spritesPerEffect = kSprites;
    field.speedMin = field.speedMax = 0.2f;
    field.coneAngle = 3.0f;
    field.edge = kSpriteEdge;
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::copy(colour, colour + 4, field.colour);
    bench_floor::FloorCamera camera;
    using gfx::testing::LitSetFrame;
    std::copy(LitSetFrame::kEye, LitSetFrame::kEye + 3, camera.eye);
    camera.fieldOfViewY = LitSetFrame::kFieldOfView;
    camera.nearClip = LitSetFrame::kNear;
    camera.farClip = LitSetFrame::kFar;
    return bench_floor::GlSpriteFloor::create(kWidth, kHeight, field, camera, &failure);
  }();
  *error = failure;
  return floor.get();
}

void runFloorFrames(benchmark::State& state, bool sprites) {
  std::string error;
  bench_floor::GlSpriteFloor* floor = floorFrames(&error);
  if (!floor) return state.SkipWithError(error.c_str());
  floor->flyOn(0.0f);
  for (int warm = 0; warm < 2; ++warm) floor->frame(sprites);
  for (auto _ : state) floor->frame(sprites);
  state.counters["sprites"] = sprites ? floor->spriteCount() : 0;
  state.counters["pixels a sprite"] = floor->meanSpritePixels();
}

// Cleared, then drawn; the sprites fly on as the kit's do over its pairs.
void runFloorPairs(benchmark::State& state) {
  std::string error;
  bench_floor::GlSpriteFloor* floor = floorFrames(&error);
  if (!floor) return state.SkipWithError(error.c_str());
  floor->flyOn(0.0f);
  for (int warm = 0; warm < 2; ++warm) floor->frame(true);
  PairMedians pairs;
  int pair = 0;
  for (auto _ : state) {
    state.PauseTiming();
    floor->flyOn(float(2 * (pair++ / kFloorPairsEach)) * kFrameSeconds);
    state.ResumeTiming();
    const Spent cleared = spentOn([&] { floor->frame(false); });
    const Spent drawn = spentOn([&] { floor->frame(true); });
    pairs.add(cleared, drawn);
  }
  pairs.report(state);
  state.counters["sprites"] = floor->spriteCount();
  state.counters["pixels a sprite"] = floor->meanSpritePixels();
}

void FrameWithoutEffects(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(FrameWithoutEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameWith64EffectsOf500Sprites(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(FrameWith64EffectsOf500Sprites)->Unit(benchmark::kMillisecond)->UseRealTime();

void FloorFrameCleared(benchmark::State& state) { runFloorFrames(state, false); }
BENCHMARK(FloorFrameCleared)->Unit(benchmark::kMillisecond)->UseRealTime();

void FloorFrameWith32000SpritesInOneDraw(benchmark::State& state) { runFloorFrames(state, true); }
BENCHMARK(FloorFrameWith32000SpritesInOneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void FramePairsEffectsHiddenThenShown(benchmark::State& state) { runFramePairs(state); }
BENCHMARK(FramePairsEffectsHiddenThenShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPairs);

void FloorFramePairsClearedThenDrawn(benchmark::State& state) { runFloorPairs(state); }
BENCHMARK(FloorFramePairsClearedThenDrawn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kPairs * kFloorPairsEach);

void printNote(const bench_floor::MedianReporter& r) {
  std::printf("\nWhat 64 effects of 500 sprites add (medians):\n");
  const double without = r.median("FrameWithoutEffects"), with = r.median("FrameWith64EffectsOf500Sprites");
  const double cleared = r.median("FloorFrameCleared"), drawn = r.median("FloorFrameWith32000SpritesInOneDraw");
  using R = bench_floor::MedianReporter;
  if (R::ran(without) && R::ran(with))
    std::printf("  separate runs: the kit, to the deferred pass's frame %8.2f ms (%.2f against %.2f)\n", with - without,
                with, without);
  if (R::ran(cleared) && R::ran(drawn))
    std::printf("  separate runs: the floor, one draw in GL             %8.2f ms (%.2f against %.2f)\n", drawn - cleared,
                drawn, cleared);
  if (R::ran(without) && R::ran(with) && R::ran(cleared) && drawn > cleared)
    std::printf("  separate runs: kit / floor %.2fx\n", (with - without) / (drawn - cleared));
  const double kit = r.counter("FramePairsEffectsHiddenThenShown", "added ms");
  const double kitCpu = r.counter("FramePairsEffectsHiddenThenShown", "added cpu ms");
  const double floor = r.counter("FloorFramePairsClearedThenDrawn", "added ms");
  const double floorCpu = r.counter("FloorFramePairsClearedThenDrawn", "added cpu ms");
  if (R::ran(kit) && R::ran(floor)) {
    std::printf("  in pairs of frames: the kit %.2f ms (%.1f ms processor), the floor %.2f ms (%.1f ms processor)\n",
                kit, kitCpu, floor, floorCpu);
    if (floor > 0) {
      const double ratio = kit / floor;
      std::printf("  kit / floor in pairs: %.2fx wall, %.2fx processor (goal: at most 2x: %s)\n", ratio,
                  floorCpu > 0 ? kitCpu / floorCpu : 0.0, ratio <= 2.0 ? "met" : "not met");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
    if (delta > 0) gAllocations.fetch_add(1, std::memory_order_relaxed);
  });
  // Headless whatever the shell says, unless it says otherwise explicitly.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  return bench_floor::runWithNote(argc, argv, printNote);
}
