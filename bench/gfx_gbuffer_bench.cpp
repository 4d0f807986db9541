// The G-buffer step's recording on the CPU: 1000, 5000 and 10000 mesh batches (baked wedges, two
// batches each, half of them static, gathered and brought up to date once) recorded by the step's eight jobs into their
// secondary contexts and replayed into the frame context, with 1, 2, 4 and 8 workers behind the job
// group (goal: 8 workers at least 3x faster than 1 where 8 threads exist). The submission and the
// software GPU's drawing are outside the timing.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>

#include "engine/gfx/tests/pass_resources.h"
#include "engine/gfx/tests/registration_pass.h"
#include "bench/gfx_bench_device.h"
#include "bench/gfx_bench_no_services.h"
#include "qel_build_paths.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfx/context.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gbufferpass.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"

namespace {

using gfx::testing::PassResources;
using zu::gfx::scene::zuModel;

constexpr int kMostModels = 5000;

struct Scene {
  NoServices services;
  std::unique_ptr<PassResources> resources;
  zuModelResource resource, staticResource;   // the second with the node's static flag (bit 3)
  std::vector<std::unique_ptr<zuModel>> models;
  zuRenderQueue indirect{2 * kMostModels};
  zuRenderQueueSet main{2 * kMostModels};
  zuDrawContext arg;
  zuDeviceObjectOwner<zuContext> jobContexts[kGBufferJobCount];
  int registered = -1;

  Scene() {
    zuDevice* d = &device();
    resources = std::make_unique<PassResources>(d, 320, 180);
    std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/wedge.scn", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    resource.load(d, "wedge.scn", file.data(), file.size(), services);
    staticResource.load(d, "wedge.scn", file.data(), file.size(), services);
    for (const zuNodeHeader& node : staticResource.nodeHeaders()) const_cast<zuNodeHeader&>(node).flags |= 0x8;
    // Every other model static: the four static jobs and the four dynamic ones share the batches.
    for (int i = 0; i < kMostModels; ++i) {
      auto m = std::make_unique<zuModel>();
      m->create(d, i % 2 ? &staticResource : &resource, resources->table());
      m->modelMatrix().at(3, 0) = float(i % 80) * 0.025f - 1.0f;
      m->modelMatrix().at(3, 1) = float(i / 80) * 0.03f - 1.0f;
      m->modelMatrix().at(3, 2) = -5.0f;
      models.push_back(std::move(m));
    }
    for (auto& c : jobContexts) {
      int32_t level = 1;
      c.reset(d->createContext(&level));
    }
    resources->fillDrawContext(arg);
    arg.mainQueueSet = &main;
    arg.indirectQueue = &indirect;
    arg.useAltPipeline = true;
  }

  // The first `count` models gathered and brought up to date: 2 x count batches in the queues.
  void prepare(int count) {
    if (registered == count) return;
    registered = count;
    gfx::testing::RegistrationPass pass;
    for (int i = 0; i < count; ++i) models[size_t(i)]->registerDraws(&pass);
    zuContext* c = arg.context;
    c->beginCommand(nullptr, 0);
    main.clearCounts();
    indirect.clearCount();
    arg.frameNumber += 1;
    arg.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
    arg.drawMode = zuPHASE_COLLECTING;
    pass.drawRegistrations(&arg);
    arg.drawMode = zuPHASE_UPDATE_BUFFER;
    indirect.draw(&arg, false);
    resources->toolkit().flushConstantBuffers(c);
    c->endCommand();
    c->submit();
    pass.clear();
  }

  // The step recorded on the frame context; false when it refused.
  bool record(zuJobGroup* jobs) {
    zuGBufferStep step;
    step.drawContext = &arg;
    step.queues = &main;
    step.target = resources->gBuffer();
    step.frameContext = arg.context;
    for (uint32_t i = 0; i < kGBufferJobCount; ++i) step.jobContexts[i] = jobContexts[i].get();
    step.jobs = jobs;
    arg.context->beginCommand(nullptr, 0);
    const bool ok = zuRenderToGBuffer(step, nullptr);
    arg.context->endCommand();
    return ok;
  }
};

Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

// Arguments: batches (two a model), workers.
void RenderToGBuffer(benchmark::State& state) {
  Scene& s = scene();
  s.prepare(int(state.range(0) / 2));
  zuJobManager manager;
  manager.initialize("gbuffer bench", 64, int(state.range(1)));
  zuJobGroup group(&manager);
  for (auto _ : state) {
    if (!s.record(&group)) state.SkipWithError("the step refused");
    state.PauseTiming();
    s.arg.context->submit();
    zvkQueueWaitIdle(device().getZvkInstance());
    state.ResumeTiming();
  }
  state.counters["batches"] = double(s.main.countStatic() + s.main.countDynamic());
}
BENCHMARK(RenderToGBuffer)
    ->ArgsProduct({{1000, 5000, 10000}, {1, 2, 4, 8}})
    ->ArgNames({"batches", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
