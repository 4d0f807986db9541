// The ambient occlusion and its depth-aware blur on a windowless device (llvmpipe) at 1280 x 720 over
// the lit set with two cubes and a sphere, the camera's default values (radius 2, power 0.5, blur
// width 0.1, limit 0.125): the whole frame with the occlusion on (the occlusion and its blur in the
// frame's "SSAO" step) against the plain deferred frame (as gfx_pbrframe_bench draws it), and each
// fixed step alone after one frame has filled the G-buffer: the occlusion's pass (64 kernel vectors,
// a depth read each, into the one-channel target), the blur's two passes (17 taps of the image and of
// the depth each).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/ssao.h"
#include "zu/gfx/ssaoblur.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

class Scene {
public:
  explicit Scene(bool ssao) : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) {
    frame_.addCubesAndSphere();
    setPlainFrameSwitches(frame_.pass());
    zu::gfw::zuIPBRPassSetup& setup = frame_.pass();
    const float settings[zu::gfw::zuSSAOSettingsCount] = {2.0f, 0.5f, 1.0f, 15.0f, 0.3f, 0.1f, 0.1f, 0.125f};
    setup.setSSAOSettings(settings);
    setup.setSwitch(zu::gfw::zuPassSwitch::SSAO, ssao);
  }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  // Times `draw` (recorded on the back buffer's context, submitted and waited for) after frames that
  // filled the G-buffer, the frame block and the post-effect block.
  void time(benchmark::State& state, const std::function<void(zuContext*)>& draw) {
    for (int warm = 0; warm < 2; ++warm) frame();
    timeRecordedDraw(state, d_, draw);
  }
  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }
  zuSSAO* ssao() { return static_cast<zuSSAO*>(pass().getTask(zuPBRRenderingPass::kSSAOTask)); }
  zuSSAOBlur* blur() { return static_cast<zuSSAOBlur*>(pass().getTask(zuPBRRenderingPass::kSSAOBlurTask)); }
  zuRenderBuffer* target(int32_t index) { return pass().toolkitResources()->renderTarget(index); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void Frame(benchmark::State& state, bool ssao) {
  Scene scene(ssao);
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
void PlainDeferredFrame(benchmark::State& state) { Frame(state, false); }
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
void FrameWithSSAOAndBlur(benchmark::State& state) { Frame(state, true); }
BENCHMARK(FrameWithSSAOAndBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// The occlusion's pass alone into "SSAO Target".
void SSAOPass(benchmark::State& state) {
  Scene scene(true);
  scene.time(state, [&](zuContext* context) { scene.ssao()->render(&scene.device(), context, nullptr); });
}
BENCHMARK(SSAOPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blur's two passes over "SSAO Target" (x into the one-channel blur target, y back).
void BlurBothPasses(benchmark::State& state) {
  Scene scene(true);
  scene.time(state, [&](zuContext* context) {
    zuSSAOBlur* blur = scene.blur();
    blur->setSource(scene.target(6)->attachment(0));
    blur->render(&scene.device(), context, scene.target(6)->framebuffer());
  });
}
BENCHMARK(BlurBothPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
