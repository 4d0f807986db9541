// The light manager's per-frame work on a windowless device (llvmpipe): 200 point, 20 IES and 8
// projective spot lights cleared, added and uploaded on a recording context (the adds alone beside
// it), and the per-object selection with full lists (20 IES lights in four priority groups, 8
// projective spot lights, 100 local environment maps) for 1,000 objects over the scene, against the
// same choice made by scoring every candidate and keeping the best four with std::partial_sort.
// Allocations while adding (global new and engine blocks) are counted per frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "bench/gfx_bench_device.h"
#include "bench/counting_new.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/context.h"
#include "zu/gfx/lightmanager.h"

namespace {

constexpr int kPoints = 200, kIES = 20, kProjective = 8, kMaps = 100, kObjects = 1000;

void transformAt(float x, float y, float z, float out[16]) {
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  std::memcpy(out, t, sizeof t);
}

// One frame's lights, spread over a 100 x 100 area: the point lights, then the IES lights in four
// priority groups of five, then the projective spot lights in two groups.
void addFrameLights(zuLightManager& m) {
  const float colour[4] = {1.0f, 0.9f, 0.8f, 2.0f};
  for (int i = 0; i < kPoints; ++i) {
    const float p[4] = {float(i % 20) * 5.0f, 2.0f, float(i / 20) * 10.0f, 1.0f};
    m.addPointLight(p, colour, float(i % 3), i % 2 == 0, 12.0f, ~0u);
  }
  float t[16];
  for (int i = 0; i < kIES; ++i) {
    transformAt(float(i % 5) * 20.0f + 5.0f, 3.0f, float(i / 5) * 25.0f + 5.0f, t);
    m.addIESLight(t, colour, nullptr, float(4 - i / 5), i % 2 == 0, 40.0f, ~0u);
  }
  for (int i = 0; i < kProjective; ++i) {
    transformAt(float(i % 4) * 25.0f + 10.0f, 4.0f, float(i / 4) * 50.0f + 20.0f, t);
    m.addProjectiveSpotLight(t, 40.0f, colour, nullptr, float(2 - i / 4), true, 45.0f, ~0u);
  }
}

void clearFrameLights(zuLightManager& m) {
  m.clearLights();
  m.clearIESLights();
  m.clearProjectiveSpotLights();
}

// Cleared, added and uploaded on the back-buffer context while it records; each frame is submitted
// and waited for outside the timing.
void LightListsAddAndUpload(benchmark::State& state) {
  zuDevice& d = device();
  zuLightManager lights;
  lights.initialize(&d, nullptr, nullptr);
  zuContext* context = d.getBackBufferContext();
  uint64_t allocations = 0;
  for (auto _ : state) {
    context->beginCommand(nullptr, 0);
    const uint64_t before = gAllocations.load(std::memory_order_relaxed);
    clearFrameLights(lights);
    addFrameLights(lights);
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
    lights.uploadLights(context);
    context->endCommand();
    state.PauseTiming();
    context->submit();
    zvkQueueWaitIdle(d.getZvkInstance());
    d.present(true);
    state.ResumeTiming();
  }
  state.counters["allocs/frame (adds)"] = double(allocations) / double(state.iterations());
  lights.terminate();
  d.present(true);
}
BENCHMARK(LightListsAddAndUpload)->Unit(benchmark::kMicrosecond);

// The clears and adds alone, with the priority sort of the upload (no buffers: nothing recorded).
void LightListsAdd(benchmark::State& state) {
  zuLightManager lights;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = gAllocations.load(std::memory_order_relaxed);
    clearFrameLights(lights);
    addFrameLights(lights);
    lights.uploadLights(nullptr);
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(lights.pointLights().records);
  }
  state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(LightListsAdd)->Unit(benchmark::kMicrosecond);

// The full lists and 1,000 objects of radius 1.5 over the same area.
struct Selection {
  zuLightManager lights;
  std::vector<std::pair<std::array<float, 4>, float>> objects;
  std::vector<zuGrab<zuTexture>> cubes;

  Selection() {
    addFrameLights(lights);
    for (int i = 0; i < kMaps; ++i) {
      const float c[4] = {float(i % 10) * 10.0f + 5.0f, 1.0f, float(i / 10) * 10.0f + 5.0f, 1.0f};
      lights.addLocalEnvMap(nullptr, nullptr, c, 9.0f, 1.0f, ~0u);
    }
    lights.uploadLights(nullptr);   // sorts the two priority orders
    for (int i = 0; i < kObjects; ++i)
      objects.push_back({{float(i % 40) * 2.5f, 1.0f, float(i / 40) * 4.0f, 1.0f}, 1.5f});
  }
};

Selection& selection() {
  static Selection s;
  return s;
}

void SelectPerObject(benchmark::State& state) {
  Selection& s = selection();
  uint32_t chosen = 0;
  for (auto _ : state) {
    for (const auto& [centre, radius] : s.objects)
      for (uint32_t list = 0; list < 3; ++list) chosen += s.lights.queryLocalLights(list, 0, centre.data(), radius).count;
    benchmark::DoNotOptimize(chosen);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
  state.counters["time/object"] =
      benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["chosen/object"] = double(chosen) / double(state.iterations()) / kObjects;
}
BENCHMARK(SelectPerObject)->Unit(benchmark::kMicrosecond);

// The same choice, each candidate scored (priority, then distance) and the best four kept by
// std::partial_sort; the local maps by distance alone.
struct Scored {
  float priority, d2;
  uint32_t index;
};

bool reaches(const float* p, float r, uint32_t mask, const float* c, float radius, float* d2) {
  if ((mask & 1u) == 0) return false;
  const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
  *d2 = dx * dx + dy * dy + dz * dz;
  return r > 1e18f || radius > 1e18f || !(*d2 > r * r + radius * radius);
}

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

uint32_t scoreEx(const zuLightManager::ExLight* lights, const zuLightManager::PriorityPair* order, uint32_t size,
                 uint32_t reachAt, const float* c, float radius, uint32_t* chosen) {
  Scored all[zuLightManager::kMaxIESLights];
  uint32_t n = 0;
  for (uint32_t i = 0; i < size; ++i) {
    const zuLightManager::ExLight& e = lights[order[i].slot];
    float d2;
    if (reaches(e.data + 12, e.data[reachAt], bits(e.data[22]), c, radius, &d2))
      all[n++] = {order[i].priority, d2, uint32_t(order[i].slot)};
  }
  const uint32_t k = std::min(n, 4u);
  std::partial_sort(all, all + k, all + n, [](const Scored& a, const Scored& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.d2 < b.d2;
  });
  for (uint32_t j = 0; j < k; ++j) chosen[j] = all[j].index;
  return k;
}

uint32_t scoreMaps(const zuLightManager& m, const float* c, float radius, uint32_t* chosen) {
  Scored all[zuLightManager::kMaxLocalEnvMaps];
  uint32_t n = 0;
  const zuLightManager::LocalEnvMap* maps = m.getLocalEnvMaps();
  for (uint32_t i = 0; i < m.getLocalEnvMapCount(); ++i) {
    float d2;
    if (reaches(maps[i].centre, maps[i].radius, maps[i].layerMask, c, radius, &d2)) all[n++] = {0, d2, i};
  }
  const uint32_t k = std::min(n, 4u);
  std::partial_sort(all, all + k, all + n, [](const Scored& a, const Scored& b) { return a.d2 < b.d2; });
  for (uint32_t j = 0; j < k; ++j) chosen[j] = all[j].index;
  return k;
}

uint32_t scoreAll(const zuLightManager& m, const float* c, float radius, uint32_t chosen[3][4]) {
  return scoreEx(m.getIESLights(), m.iesOrder(), m.iesOrderSize(), 21, c, radius, chosen[0]) +
         scoreEx(m.getProjectiveSpotLights(), m.projectiveSpotOrder(), m.projectiveSpotOrderSize(), 23, c, radius,
                 chosen[1]) +
         scoreMaps(m, c, radius, chosen[2]);
}

void SelectPerObjectByPartialSort(benchmark::State& state) {
  Selection& s = selection();
  // Both choose as many for every object; the sets differ only where the walk, stopping at a group
  // boundary, sorts the next group's first light in with the last group (counted).
  int64_t differing = 0;
  for (const auto& [centre, radius] : s.objects) {
    const zuLightManager& m = s.lights;
    uint32_t scored[3][4] = {};
    const uint32_t counts[3] = {
        scoreEx(m.getIESLights(), m.iesOrder(), m.iesOrderSize(), 21, centre.data(), radius, scored[0]),
        scoreEx(m.getProjectiveSpotLights(), m.projectiveSpotOrder(), m.projectiveSpotOrderSize(), 23, centre.data(),
                radius, scored[1]),
        scoreMaps(m, centre.data(), radius, scored[2])};
    for (uint32_t list = 0; list < 3; ++list) {
      const zuLocalLightList walk = s.lights.queryLocalLights(list, 0, centre.data(), radius);
      if (walk.count != counts[list]) {
        state.SkipWithError("the scored choice takes another number of lights");
        return;
      }
      std::vector<uint32_t> a, b(scored[list], scored[list] + walk.count);
      for (uint32_t j = 0; j < walk.count; ++j) a.push_back((walk.packedIndices >> (24 - 8 * j)) & 0xFFu);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      differing += a != b;
    }
  }
  uint32_t chosen = 0;
  for (auto _ : state) {
    for (const auto& [centre, radius] : s.objects) {
      uint32_t out[3][4];
      chosen += scoreAll(s.lights, centre.data(), radius, out);
      benchmark::DoNotOptimize(out);
    }
    benchmark::DoNotOptimize(chosen);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
  state.counters["time/object"] =
      benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["chosen/object"] = double(chosen) / double(state.iterations()) / kObjects;
  state.counters["lists differing"] = double(differing);
}
BENCHMARK(SelectPerObjectByPartialSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksCountingEngineBlocks(argc, argv); }
