// One frame of particle work through the effects kit's task driver and through the foundation's job
// manager: 64 effects of 100 to 1000 particles each, a simulation task per effect in phase 0 and a
// vertex task per effect in phase 1 (the second phase starts when the first has finished). The task
// driver runs W workers beside the calling thread; the job manager gets W + 1 workers, so both
// spread the frame over the same number of threads. Time per iteration = one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/engine_allocator_main.h"
#include "sprite_particles/allocator.h"
#include "sprite_particles/jobs.h"
#include "spark/spfxengine/src/engine/task/task_driver.h"
#include "zu/foundation/jobmanager.h"

namespace {

constexpr int kEffects = 64;

struct BenchParticle {
  float position[3];
  float velocity[3];
  float age;
  float life;
};

// One effect's particles and sprite corners, with its two pieces of frame work.
class BenchEffect {
public:
  explicit BenchEffect(int index) : particles_(size_t(100 + (index * 389) % 901)), corners_(particles_.size() * 4 * 3) {
    for (size_t i = 0; i < particles_.size(); ++i) {
      BenchParticle& p = particles_[i];
      p = {{0, 0, 0}, {float(i % 7) * 0.1f, 1.0f + float(i % 5) * 0.2f, float(i % 3) * 0.1f}, 0.0f, 2.0f + float(i % 11)};
    }
  }

  uint32_t particleCount() const { return uint32_t(particles_.size()); }

  void simulate() {
    constexpr float dt = 1.0f / 60.0f;
    for (BenchParticle& p : particles_) {
      p.velocity[1] -= 9.8f * dt;
      for (int axis = 0; axis < 3; ++axis) p.position[axis] += p.velocity[axis] * dt;
      if (p.position[1] < 0.0f) {
        p.position[1] = -p.position[1];
        p.velocity[1] = -p.velocity[1] * 0.5f;
      }
      p.age += dt;
      if (p.age > p.life) p.age = 0.0f;
    }
  }

  void writeCorners() {
    static constexpr float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    float* out = corners_.data();
    for (const BenchParticle& p : particles_) {
      float size = 0.1f * (1.0f - p.age / p.life);
      for (const auto& corner : kCorner) {
        *out++ = p.position[0] + corner[0] * size;
        *out++ = p.position[1] + corner[1] * size;
        *out++ = p.position[2];
      }
    }
    benchmark::DoNotOptimize(corners_.data());
  }

private:
  std::vector<BenchParticle> particles_;
  std::vector<float> corners_;
};

class BenchKitTask final : public sprite_particles::Task {
public:
  BenchKitTask(BenchEffect* effect, bool vertices) : effect_(effect), vertices_(vertices) {}
  uint32_t sortKey() const override { return effect_->particleCount(); }
  void run() override { vertices_ ? effect_->writeCorners() : effect_->simulate(); }

private:
  BenchEffect* effect_;
  bool vertices_;
};

struct BenchFrame {
  BenchFrame() {
    for (int i = 0; i < kEffects; ++i) effects.push_back(std::make_unique<BenchEffect>(i));
    for (auto& effect : effects) {
      simulation.emplace_back(effect.get(), false);
      vertices.emplace_back(effect.get(), true);
    }
  }
  std::vector<std::unique_ptr<BenchEffect>> effects;
  std::vector<BenchKitTask> simulation;
  std::vector<BenchKitTask> vertices;
};

int benchWorkers(int64_t arg) { return arg > 0 ? int(arg) : int(SPFXEngine::TaskDriver::defaultWorkerCount()); }

void* benchAllocate(size_t size, size_t alignment) {
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void TaskDriverFrame(benchmark::State& state) {
  sprite_particles::MemoryRecord record;
  record.allocate = benchAllocate;
  record.release = std::free;
  if (!sprite_particles::setUpAllocator(record)) {
    state.SkipWithError("no kit allocator");
    return;
  }
  const int workers = benchWorkers(state.range(0));
  SPFXEngine::TaskDriver& driver = SPFXEngine::TaskDriver::instance();
  driver.start(uint32_t(workers));
  BenchFrame frame;
  for (auto _ : state) {
    for (BenchKitTask& task : frame.simulation) driver.add(0, &task);
    for (BenchKitTask& task : frame.vertices) driver.add(1, &task);
    driver.run();
  }
  driver.stop();
  sprite_particles::releaseAllocator();
  state.counters["threads"] = workers + 1;
}
BENCHMARK(TaskDriverFrame)->Arg(1)->Arg(3)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void JobManagerFrame(benchmark::State& state) {
  const int workers = benchWorkers(state.range(0));
  zuJobManager manager;
  manager.initialize("spfx bench", 1024, workers + 1);
  zuJobGroup group(&manager);
  BenchFrame frame;
  auto runTask = [&group](void* task) {
    static_cast<BenchKitTask*>(task)->run();
    group.finishOne();
  };
  for (auto _ : state) {
    for (BenchKitTask& task : frame.simulation) group.post(runTask, &task);
    group.wait();
    for (BenchKitTask& task : frame.vertices) group.post(runTask, &task);
    group.wait();
  }
  manager.stop();
  state.counters["threads"] = workers + 1;
}
BENCHMARK(JobManagerFrame)->Arg(1)->Arg(3)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
