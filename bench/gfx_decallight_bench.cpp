// Decal lights and the light-weight path on a windowless device (llvmpipe) at 1280 x 720, each beside
// the plain deferred frame they are measured against (the lit set through the pass, every optional
// effect off: see gfx_pbrframe_bench.cpp), in the same program and run:
// - DecalLightFrame: the plain frame with one decal light over the floor and the back cube (its albedo,
//   normal and roughness-metallic textures), drawn every frame as its screen rectangle;
// - DecalLightStep: that decal's step alone (the normal copy and its rectangle) after one such frame;
// - LightweightFrame: the same scene in render mode 1 (the queues straight into the output, no
//   G-buffer, lighting passes or post effects).
// Each frame is recorded, submitted and waited for; the output copied to the back buffer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/pbrrenderpath.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

// The plain frame's scene and switches; the decal's textures made here.
class DecalScene {
public:
  DecalScene() : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) {
    setPlainFrameSwitches(frame_.pass());
    textures_[0] = solid(0xC0206080u);
    textures_[1] = solid(0xFFFF8080u);
    textures_[2] = solid(0xFF00FF40u);
  }

  // A decal 3 wide over the floor and the back cube, projected down 2 units from 1.5 above the floor.
  void addDecal() {
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.2f, 1.5f, -1.2f, 1};
    const float start[2] = {3, 3}, end[3] = {3, 3, 2}, uv[4] = {0, 0, 1, 1};
    const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
    zuTexture* textures[4] = {textures_[0].get(), textures_[1].get(), textures_[2].get(), nullptr};
    frame_.pass().addDecalLight(false, transform, start, end, uv, 0.1f, textures, colors, 0, ~0u, nullptr, 0);
  }

  void frame() { drawPassFrame(d_, frame_.pass()); }

  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuGrab<zuTexture> solid(uint32_t texel) {
    std::vector<uint32_t> texels(16, texel);
    const zuTextureInitData init{texels.data(), 16, 64};
    return d_.createTexture2D({4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                               zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, "decal"},
                              &init);
  }

  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
  zuGrab<zuTexture> textures_[3];
};

void timeFrames(benchmark::State& state, DecalScene& scene) {
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PlainDeferredFrame(benchmark::State& state) {
  DecalScene scene;
  timeFrames(state, scene);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecalLightFrame(benchmark::State& state) {
  DecalScene scene;
  scene.addDecal();   // kept: the frame does not clear the lights
  timeFrames(state, scene);
  state.counters["decals"] = double(scene.pass().getLightManager()->decalCount());
}
BENCHMARK(DecalLightFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decal step alone (the normal copy and the one rectangle) on the back buffer's context, after one
// frame left the G-buffer, the frame block and the draw records in place.
void DecalLightStep(benchmark::State& state) {
  DecalScene scene;
  scene.addDecal();
  scene.frame();
  zuPBRRenderingPass& pass = scene.pass();
  zuDevice* device = pass.device();
  const zuPBRPathView& view = pass.renderPath(0)->views_[0];
  zuContext* context = device->getBackBufferContext();
  zuDrawContext c;
  c.device = device;
  c.context = context;
  c.renderWidth = kWidth, c.renderHeight = kHeight;
  c.viewMatrix = view.viewMatrix;
  c.projectionMatrix = view.projectionMatrix;
  c.drawParameterBuffer = pass.frameDataBuffer(1);
  for (auto _ : state) {
    context->beginCommand(nullptr, 0);
    pass.getLightManager()->renderDecalLights(&pass, pass.toolkitResources(), c);
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device->getZvkInstance());
    device->present(true);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(DecalLightStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void LightweightFrame(benchmark::State& state) {
  DecalScene scene;
  scene.pass().setRenderMode(1);
  timeFrames(state, scene);
}
BENCHMARK(LightweightFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
