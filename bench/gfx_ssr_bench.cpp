// The screen-space reflections and the Hi-Z build on a windowless device (llvmpipe) at 1280 x 720,
// against the plain deferred frame of the tests' lit set (shadows, SSAO, reflections, bloom, depth
// of field and sky off; the output copied to the back buffer): the frame with the reflections on,
// the reflection steps alone (the lit image's chain, the ray march, the resolve), and the Hi-Z
// pyramid's build (eight levels from 512 x 256) recorded after a frame. Each cost reads as a ratio
// to the plain frame.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/hizbuilder.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/ssr.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;
using zu::gfw::zuPassSwitch;

class Scene {
public:
  explicit Scene(bool reflections) : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) {
    setPlainFrameSwitches(frame_.pass());
    zu::gfw::zuIPBRPassSetup& setup = frame_.pass();
    setup.setSwitch(zuPassSwitch::SS_REFRACTION, reflections);
  }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  void warm() {
    for (uint32_t i = 0; i < zuContext::kRingSize + 1; ++i) frame();
  }
  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

  // Records `body` on the back buffer's context, submits, waits and presents.
  template <class Body>
  void record(Body&& body) {
    zuContext* context = d_.getBackBufferContext();
    context->beginCommand(nullptr, 0);
    body(context);
    context->endCommand();
    submitAndPresent(d_);
  }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void PlainDeferredFrame(benchmark::State& state) {
  Scene scene(false);
  scene.warm();
  for (auto _ : state) scene.frame();
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReflectionsFrame(benchmark::State& state) {
  Scene scene(true);
  scene.warm();
  for (auto _ : state) scene.frame();
}
BENCHMARK(ReflectionsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reflection task's two passes alone over the frame's images (the march and the resolve).
void ReflectionRayTraceAndResolve(benchmark::State& state) {
  Scene scene(true);
  scene.warm();
  auto* ssr = static_cast<zuSSR*>(scene.pass().getTask(zuPBRRenderingPass::kSSRTask));
  for (auto _ : state) scene.record([&](zuContext* context) { ssr->render(&scene.device(), context, nullptr); });
}
BENCHMARK(ReflectionRayTraceAndResolve)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Hi-Z builder's eight level draws over the pass's pyramid (holder render target 9).
void HiZBuild(benchmark::State& state) {
  Scene scene(false);
  scene.warm();
  zuToolkitTask* builder = scene.pass().getTask(zuPBRRenderingPass::kHiZBuilderTask);
  for (auto _ : state) scene.record([&](zuContext* context) { builder->render(&scene.device(), context, nullptr); });
}
BENCHMARK(HiZBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
