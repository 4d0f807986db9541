// The fog layers and the depth of field on a windowless device (llvmpipe) at 1280 x 720, each as the
// pass's own task draws it over the lit set's G-buffer after one plain frame, recorded, submitted and
// waited for: the normal fog layer, the HSL layer, and the depth of field at qualities 1 and 0 (its
// focus pass, sprites and resolve), then at qualities 2 and 3 and with sprites of no size, which
// split its cost into the sprites' rasterising, their vertices and the two full-screen passes, and the
// volumetric fog alone and in the frame with the sun's shadows. Beside them the two units they are
// measured against: the plain
// deferred frame of the lit set (as gfx_pbrframe_bench draws it) and one full-screen RGBA16F copy by
// the copy task between the halves of the pass's post-effect double buffer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/fog.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/volumetricfog.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

// The lit set with the plain frame's settings (image-based light, exposure 1, gamma 2.2; shadows,
// SSAO, reflections, bloom, depth of field and sky off), the baker's lens images loaded.
class Scene {
public:
  Scene() : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight, true) {
    setPlainFrameSwitches(frame_.pass());
  }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  // Times `draw` (recorded on the back buffer's context, submitted and waited for) after one frame
  // has filled the G-buffer and the frame block.
  void time(benchmark::State& state, const std::function<void(zuContext*)>& draw) {
    frame();
    timeRecordedDraw(state, d_, draw);
  }
  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }
  zuRenderBuffer* post(uint32_t index) { return pass().toolkitResources()->getDoubleBuffer(0)->buffers_[index].get(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void PlainDeferredFrame(benchmark::State& state) {
  Scene scene;
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyTaskFullScreenRgba16f(benchmark::State& state) {
  Scene scene;
  zuCopyTask task;
  task.initialize(&scene.device(), &scene.pass().renderStates(), scene.pass().toolkitResources());
  task.setSrc(scene.post(0)->attachment(0));
  scene.time(state, [&](zuContext* context) { task.render(&scene.device(), context, scene.post(1)->framebuffer()); });
  task.terminate();
}
BENCHMARK(CopyTaskFullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fog layer over the whole frame (every lit-set object takes fog), from one post-effect buffer
// into the other, with the pass's draw records.
void Fog(benchmark::State& state) {
  Scene scene;
  const bool hsl = state.range(0) != 0;
  zu::gfw::zuFogLayerValues values;
  values.enabled = true;
  values.start = 5, values.end = 8, values.power = 1, values.heightStart = 0, values.heightEnd = 4;
  values.heightPower = 1, values.blendRatio = 0.9f, values.color[0] = values.color[1] = values.color[2] = 0.8f;
  values.color[3] = 1, values.intensity = 1, values.hue = 120, values.saturation = 0.5f, values.brightness = 0.1f;
  scene.pass().setFogLayer(hsl ? 1 : 0, values);
  auto* fog = static_cast<zuFog*>(scene.pass().getFogTask());
  fog->setHSLMode(hsl);
  fog->setSrc(scene.post(0)->attachment(0));
  scene.time(state, [&](zuContext* context) {
    fog->setDrawParameter(scene.pass().frameDataBuffer(1));
    fog->render(&scene.device(), context, scene.post(1)->framebuffer());
  });
}
BENCHMARK(Fog)->ArgName("hsl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth of field's three passes at a quality, focused on the lit set's middle, with the bokeh
// shape: from one post-effect buffer through the specular sum (its work target) into the other.
void DepthOfField(benchmark::State& state) {
  Scene scene;
  const uint32_t quality = uint32_t(state.range(0));
  // Circle-of-confusion size in thousandths (40: the goldens' 0.04; 0: sprites of no size, so the
  // sprite draw's vertices run and nothing is rasterised).
  const float coc = float(state.range(1)) / 1000.0f;
  scene.pass().setDepthOfField(quality, 8.0f, 0.6f, 3.0f, coc);
  auto* dof = static_cast<zuDof*>(scene.pass().getTask(zuPBRRenderingPass::kDofTask));
  dof->setSize(kWidth, kHeight);
  dof->setWork(scene.pass().toolkitResources()->renderTarget(4));
  dof->setSrc(scene.post(0)->attachment(0));
  scene.time(state, [&](zuContext* context) {
    dof->setDrawParameter(scene.pass().frameDataBuffer(1));
    dof->render(&scene.device(), context, scene.post(1)->framebuffer());
  });
  state.counters["sprites"] = double(dof->spriteColumns()) * double(dof->spriteRows());
}
BENCHMARK(DepthOfField)
    ->ArgNames({"quality", "coc"})
    ->Args({1, 40})
    ->Args({0, 40})
    ->Args({2, 40})
    ->Args({3, 40})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Volumetric fog over the whole frame, from one post-effect buffer into the other: its one pass
// marches 128 steps a pixel, each with three linear reads of the 3-D noise and one comparison read of
// the cascaded shadow map (four cascades, the sun's maps drawn by the plain frame with shadows on).
// Beside it the whole frame with the fog on, to set against the plain frame.
zu::gfw::zuVolumetricFogValues benchFog() {
  zu::gfw::zuVolumetricFogValues fog;
  fog.enabled = true;
  fog.start = 0, fog.end = 12, fog.power = 1, fog.heightStart = 3, fog.heightEnd = 0, fog.heightPower = 1;
  fog.limit = 20, fog.ratio = 0.85f;
  for (int k = 0; k < 3; ++k) {
    fog.color[k][0] = fog.color[k][1] = fog.color[k][2] = fog.color[k][3] = 1;
    fog.layers[k].direction[0] = 1, fog.layers[k].speed = 1, fog.layers[k].frequency = 0.1f * float(k + 1);
    fog.layers[k].density = 0.5f, fog.layers[k].shadowEffect = 1;
  }
  return fog;
}

// offMap 1: the fog's step split, its shadow block replaced by one cascade that puts every point past
// the map's edge, so no step makes its comparison read (the march and the noise reads alone).
void VolumetricFog(benchmark::State& state) {
  Scene scene;
  zu::gfw::zuIPBRPassSetup& setup = scene.pass();
  setup.setShadows(true, false);
  setup.setVolumetricFog(benchFog());
  auto* fog = static_cast<zuVolumetricFog*>(scene.pass().getVolumetricFogTask());
  fog->setSrc(scene.post(0)->attachment(0));
  float offMap[102] = {};
  offMap[16 + 3] = 2.0f, offMap[16 + 7] = 2.0f, offMap[16 + 15] = 1.0f;   // lightViewProjection_g[0]
  const uint32_t single = 1;
  std::memcpy(&offMap[100], &single, 4);   // isSingleShadow_g
  const bool skipShadow = state.range(0) != 0;
  scene.time(state, [&](zuContext* context) {
    if (skipShadow) context->updateBuffer(scene.pass().toolkitResources()->getConstantBuffer(1), 0, sizeof offMap, offMap);
    fog->render(&scene.device(), context, scene.post(1)->framebuffer());
  });
}
BENCHMARK(VolumetricFog)->ArgName("offMap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame with the sun's shadows, without and with the fog (the shadows are the fog's input).
void ShadowedFrame(benchmark::State& state) {
  Scene scene;
  zu::gfw::zuIPBRPassSetup& setup = scene.pass();
  setup.setShadows(true, false);
  zu::gfw::zuVolumetricFogValues fog = benchFog();
  fog.enabled = state.range(0) != 0;
  setup.setVolumetricFog(fog);
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(ShadowedFrame)->ArgName("volumetricFog")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
