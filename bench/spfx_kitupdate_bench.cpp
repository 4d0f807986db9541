// The sprite particle kit's frame update on its own: 64 effects of about 500 live particles each (a
// stream of 500 a second living 1.1 s, held near 500 by the emitter's bound, in a cone, under
// gravity), simulated and turned into sprite batches through the wrapper's task driver with W
// workers beside the calling thread, or on the calling thread alone (W = -1). Time per iteration =
// one update of two sixtieths, as the engine gives it each frame. The drawing is not part of it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "spark/sprite_particles/tests/kit_test_doubles.h"
#include "bench/engine_allocator_main.h"
#include "spark/spfxengine/src/engine/task/task_driver.h"

namespace sprite_particles {
namespace {

constexpr int kKitBenchEffects = 64;

void* kitBenchAllocate(size_t size, size_t alignment) {
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

EffectDescription kitBenchStream() {
  EmitterDescription emitter;
  emitter.maxCount = 500;
  emitter.ratePerSecond = 500.0f;
  emitter.lifeMin = emitter.lifeMax = 1.1f;  // the bound of 500 keeps the count
  emitter.speedMin = 1.0f;
  emitter.speedMax = 3.0f;
  emitter.coneAngle = 0.5f;
  emitter.gravity[1] = -9.8f;
  emitter.sizeKeys = {SizeKey{0.0f, 0.1f}, SizeKey{1.0f, 0.05f}};
  emitter.colorKeys = {ColorKey{0.0f, {1.0f, 0.8f, 0.4f, 1.0f}}, ColorKey{1.0f, {1.0f, 0.2f, 0.0f, 0.0f}}};
  EffectDescription effect;
  effect.name = "stream";
  effect.emitters = {emitter};
  return effect;
}

void KitUpdate(benchmark::State& state) {
  MemoryRecord memory;
  memory.allocate = kitBenchAllocate;
  memory.release = std::free;
  if (!setUpAllocator(memory)) {
    state.SkipWithError("no kit allocator");
    return;
  }
  SPFXEngine::TaskDriver& driver = SPFXEngine::TaskDriver::instance();
  const int64_t workers = state.range(0);
  if (workers >= 0) {
    driver.start(static_cast<uint32_t>(workers));
  }
  kit_test::RecordingDevice device;
  kit_test::FixedLight light;
  InitializeParameter parameter;
  parameter.device = &device;
  parameter.lightListener = &light;
  parameter.jobProcessor = workers >= 0 ? &driver : nullptr;
  parameter.seed = 1;
  parameter.objectMaxCount = 1024;
  parameter.instanceMaxCount = 1024;
  parameter.unitMemoryBytes = 0x100200;  // what the engine gives the kit
  parameter.vertexMemoryBytes = 0x801000;
  parameter.cacheMemoryBytes = 0x20000;
  parameter.indexMemoryBytes = 0x100000;
  parameter.maxStepFrames = 2.0f;
  if (!initialize(parameter)) {
    state.SkipWithError("kit refused its set-up");
  } else {
    const std::vector<uint8_t> bytes = writeEffectFile(kitBenchStream());
    const KitDataHandle data = createData(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, nullptr);
    for (int i = 0; i < kKitBenchEffects; ++i) {
      const KitInstanceHandle instance = createInstance(data, nullptr);
      float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 8), 0, float(i / 8), 1};
      setInstanceTransform(instance, transform, nullptr);
      playInstance(instance, 1.0f, 0);
    }
    releaseData(data);
    UpdateRecord record;
    record.deltaFrames = 2.0f;
    for (int frame = 0; frame < 90; ++frame) {
      update(record);
    }
    for (auto _ : state) {
      update(record);
    }
    Statistics statistics;
    getStatistics(&statistics, nullptr);
    state.counters["particles"] = statistics.unitUseCount;
    state.counters["threads"] = static_cast<double>(workers >= 0 ? workers + 1 : 1);
    finalize();
  }
  if (workers >= 0) {
    driver.stop();
  }
  releaseAllocator();
}
BENCHMARK(KitUpdate)->Arg(-1)->Arg(1)->Arg(3)->Arg(7)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sprite_particles

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
