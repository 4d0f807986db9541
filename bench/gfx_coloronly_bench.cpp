// Colour-only drawing on the software GPU over the pass's real shared objects: a frame of the gathering
// phase, the buffer phase and the colour-only queue's draws into the forward target for 1000 cubes of
// the baked cube with a colour-only material, with every constant block as it was uploaded the frame
// before (each upload skipped after its comparison), against the same frame with every block changed
// (each one uploaded).

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/gfx/tests/pass_resources.h"
#include "engine/gfx/tests/registration_pass.h"
#include "bench/gfx_bench_device.h"
#include "bench/gfx_bench_no_services.h"
#include "qel_build_paths.h"
#include "zu/gfx/coloronlymaterial.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"

namespace {

using gfx::testing::PassResources;
using zu::gfx::scene::zuModel;

constexpr int kModels = 1000;

struct Scene {
  NoServices services;
  std::unique_ptr<PassResources> context;
  zuModelResource resource;
  std::vector<std::unique_ptr<zuModel>> models;
  gfx::testing::RegistrationPass registered;
  zuRenderQueue indirect{100000}, colorOnly{100000};
  zuRenderQueueSet main{10000};
  zuDrawContext arg;
  uint32_t frame = 0;

  Scene() {
    zuDevice* d = &device();
    context = std::make_unique<PassResources>(d);
    std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/cube.scn", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    resource.load(d, "cube.scn", file.data(), file.size(), services);
    // The cube's material made colour-only, opaque and untextured.
    uint8_t* b = const_cast<zuMaterialElement*>(resource.getMaterialElement(0))->bytes;
    b[zuMaterialElement::kShaderType] = 5;
    const uint32_t none = 0;
    std::memcpy(b + zu::gfx::scene::zuColorOnlyElement::kTextureEnableMask, &none, 4);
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
    arg.colorOnlyQueue = &colorOnly;
  }

  // One frame through the mesh's phases, the colour-only draws into the forward target with its id.
  void frameOnce() {
    arg.frameNumber = ++frame;
    main.clearCounts();
    indirect.clearCount();
    colorOnly.clearCount();
    arg.indirectArgsOffset = 0;
    arg.drawIndirectIndex = 0;
    arg.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
    zuContext* c = arg.context;
    c->beginCommand(nullptr, 0);
    arg.drawMode = zuPHASE_COLLECTING;
    registered.drawRegistrations(&arg);
    arg.drawMode = zuPHASE_UPDATE_BUFFER;
    indirect.draw(&arg, false);
    context->toolkit().flushConstantBuffers(c);
    zuRenderBuffer* target = context->toolkit().renderTarget(35);
    c->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
    c->setViewport({0, 0, 64, 64, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, 64, 64};
    c->setScissors(1, &scissor);
    arg.drawMode = zuPHASE_RENDER_TO_GBUFFER;
    colorOnly.draw(&arg, false);
    c->endRenderPass();
    c->endCommand();
    c->submit();
    device().present(true);
  }
};

Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

void ColorOnlyFrameUnchangedBlocks(benchmark::State& state) {
  Scene& s = scene();
  s.frameOnce();
  for (auto _ : state) s.frameOnce();
  state.counters["draws"] = double(s.colorOnly.count());
}
BENCHMARK(ColorOnlyFrameUnchangedBlocks)->Unit(benchmark::kMillisecond);

// Every node's alpha changes every frame, so no block equals what was uploaded: each is uploaded.
void ColorOnlyFrameEveryBlockChanged(benchmark::State& state) {
  Scene& s = scene();
  float alpha = 0.5f;
  for (auto _ : state) {
    alpha = alpha > 0.9f ? 0.5f : alpha + 0.01f;
    for (auto& m : s.models) m->getMesh(0)->node()->setAlpha(alpha);
    s.frameOnce();
  }
  for (auto& m : s.models) m->getMesh(0)->node()->setAlpha(1.0f);
  state.counters["draws"] = double(s.colorOnly.count());
}
BENCHMARK(ColorOnlyFrameEveryBlockChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
