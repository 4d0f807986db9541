// Mesh drawing on the software GPU over the pass's real shared objects: a frame of the gathering
// phase, the buffer phase and the G-buffer draws for 2000 batches (1000 models of the baked wedge, two
// batches each), against the same draws written as bare zuContext calls over the same pipelines and
// buffers; the same frame with every constant block changed (nothing skipped); LOD selection with and
// without its per-key cache.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>

#include "engine/gfx/tests/pass_resources.h"
#include "engine/gfx/tests/registration_pass.h"
#include "bench/gfx_bare_draws.h"
#include "bench/gfx_bench_device.h"
#include "bench/gfx_bench_no_services.h"
#include "qel_build_paths.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gbufferpass.h"

namespace {

using gfx::testing::PassResources;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;

constexpr int kModels = 1000;

struct Scene {
  NoServices services;
  std::unique_ptr<PassResources> context;
  zuModelResource resource;
  std::vector<std::unique_ptr<zuModel>> models;
  gfx::testing::RegistrationPass registered;
  zuRenderQueue indirect{100000};
  zuRenderQueueSet main{10000};
  zuDrawContext arg;
  uint32_t frame = 0;

  Scene() {
    zuDevice* d = &device();
    context = std::make_unique<PassResources>(d);
    std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/wedge.scn", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    resource.load(d, "wedge.scn", file.data(), file.size(), services);
    for (int i = 0; i < kModels; ++i) {
      auto m = std::make_unique<zuModel>();
      m->create(d, &resource, context->table());
      m->modelMatrix().at(3, 0) = float(i % 40) * 0.05f - 1.0f;
      m->modelMatrix().at(3, 1) = float(i / 40) * 0.08f - 1.0f;
      m->modelMatrix().at(3, 2) = -5.0f;
      m->registerDraws(&registered);
      models.push_back(std::move(m));
    }
    context->fillDrawContext(arg);
    arg.mainQueueSet = &main;
    arg.indirectQueue = &indirect;
  }

  void beginPass() {
    zuContext* c = arg.context;
    c->beginCommand(nullptr, 0);
    zvkClearValue clears[kGBufferClearValueCount];
    zuGBufferClearValues(clears);
    c->beginRenderPass(context->gBuffer()->currentRenderPass(), kGBufferClearValueCount, clears, false);
    c->setViewport({0, 0, 64, 64, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, 64, 64};
    c->setScissors(1, &scissor);
  }
  void endPass() {
    arg.context->endRenderPass();
    arg.context->endCommand();
    arg.context->submit();
    device().present(true);
  }

  // One frame through the mesh's phases.
  void meshFrame() {
    arg.frameNumber = ++frame;
    main.clearCounts();
    indirect.clearCount();
    arg.indirectArgsOffset = 0;
    arg.drawIndirectIndex = 0;
    arg.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
    beginPass();
    arg.drawMode = zuPHASE_COLLECTING;
    registered.drawRegistrations(&arg);
    arg.drawMode = zuPHASE_UPDATE_BUFFER;
    indirect.draw(&arg, false);
    arg.drawMode = zuPHASE_RENDER_TO_GBUFFER;
    main.drawAll(&arg, false);
    endPass();
  }

  // The same draws as bare context calls (gfx_bare_draws.h).
  void bareFrame() {
    beginPass();
    zuContext* c = arg.context;
    for (auto& m : models) recordBareBatches(c, m->getMesh(0));
    endPass();
  }
};

Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

void MeshPhasesFrame(benchmark::State& state) {
  Scene& s = scene();
  s.meshFrame();
  for (auto _ : state) s.meshFrame();
  state.counters["batches"] = double(s.registered.count());
}
BENCHMARK(MeshPhasesFrame)->Unit(benchmark::kMillisecond);

// Every node's alpha changes every frame, so no constant block equals what was uploaded.
void MeshPhasesFrameEveryBlockChanged(benchmark::State& state) {
  Scene& s = scene();
  float alpha = 0.5f;
  for (auto _ : state) {
    alpha = alpha > 0.9f ? 0.5f : alpha + 0.01f;
    for (auto& m : s.models) m->getMesh(0)->node()->setAlpha(alpha);
    s.meshFrame();
  }
  for (auto& m : s.models) m->getMesh(0)->node()->setAlpha(1.0f);
}
BENCHMARK(MeshPhasesFrameEveryBlockChanged)->Unit(benchmark::kMillisecond);

void BareContextFrame(benchmark::State& state) {
  Scene& s = scene();
  s.meshFrame();
  for (auto _ : state) s.bareFrame();
}
BENCHMARK(BareContextFrame)->Unit(benchmark::kMillisecond);

// 1 asks each model once per key and then four more times with the cache on, 0 five times without.
void LodSelectionRepeated(benchmark::State& state) {
  Scene& s = scene();
  const bool cached = state.range(0) != 0;
  const float eye[4] = {0, 0, 10, 1};
  int32_t key = 0;
  for (auto _ : state) {
    for (auto& m : s.models)
      for (int k = 0; k < 5; ++k)
        benchmark::DoNotOptimize(m->selectLod(key, eye, zuMatrix::identity(), k % 2 == 1, -1, 0, 0, cached));
    ++key;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kModels * 5);
}
BENCHMARK(LodSelectionRepeated)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
