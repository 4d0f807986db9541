// Boxes and the sky box on a windowless device (llvmpipe) at 1280 x 720: the lit set's frame with the
// sky box showing the environment and six boxes 1.4 wide standing on the floor (a cube, a box half way
// to a sphere and a sphere, once in the G-buffer and once drawn forward), each box tessellated by the
// default factor of 7. Beside it the unit it is read against, the plain deferred frame (as
// gfx_pbrframe_bench draws it), the frame's steps one at a time (the sky alone, the three G-buffer boxes
// alone and the three forward boxes alone, each the plain frame with that step added), the sky box's own
// pass timed by itself (one full-screen cube read a pixel into the forward target) and one full-screen
// RGBA16F copy by the copy task, the post-effect unit.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

// The lit set with the plain frame's switches, the sky switch and the boxes the row asks for.
class Scene {
public:
  Scene(bool sky, bool gbufferBoxes, bool forwardBoxes) : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) {
    zuPBRRenderingPass& pass = frame_.pass();
    setPlainFrameSwitches(pass);
    static_cast<zu::gfw::zuIPBRPassSetup&>(pass).setSkyEnabled(sky);
    const float colour[4] = {0.8f, 0.5f, 0.3f, 1.0f};
    const float roundness[3] = {0.0f, 0.5f, 1.0f};
    for (int row = 0; row < 2; ++row) {
      const bool forward = row == 1;
      if (forward ? !forwardBoxes : !gbufferBoxes) continue;
      for (int i = 0; i < 3; ++i) {
        auto box = std::make_unique<zuPrimitiveBox>();
        box->forward = forward;
        box->roundness = roundness[i];
        box->transform = gfx::testing::LitSetFrame::placement(0.4f, 1.4f, -2.2f + 2.2f * i, 0.7f, forward ? -1.5f : 1.0f);
        std::copy(colour, colour + 4, box->color);
        box->initialize(&d_, &pass.sharedResources(), zuPrimitiveBox::kBox);
        box->gather(&pass);
        boxes_.push_back(std::move(box));
      }
    }
  }
  ~Scene() {
    for (auto& box : boxes_) box->remove(&frame_.pass());
  }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  // Records `draw` on the back buffer's context, submits and waits.
  template <class Draw>
  void once(Draw&& draw) {
    zuContext* context = d_.getBackBufferContext();
    context->beginCommand(nullptr, 0);
    draw(context);
    context->endCommand();
    submitAndPresent(d_);
  }
  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
  std::vector<std::unique_ptr<zuPrimitiveBox>> boxes_;
};

void timeFrames(benchmark::State& state, Scene& scene) {
  for (int warm = 0; warm < 3; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PlainDeferredFrame(benchmark::State& state) {
  Scene scene(false, false, false);
  timeFrames(state, scene);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BoxesWithSkyBox(benchmark::State& state) {
  Scene scene(true, true, true);
  timeFrames(state, scene);
}
BENCHMARK(BoxesWithSkyBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void SkyBoxAlone(benchmark::State& state) {
  Scene scene(true, false, false);
  timeFrames(state, scene);
}
BENCHMARK(SkyBoxAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void GBufferBoxesAlone(benchmark::State& state) {
  Scene scene(false, true, false);
  timeFrames(state, scene);
}
BENCHMARK(GBufferBoxesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void ForwardBoxesAlone(benchmark::State& state) {
  Scene scene(false, false, true);
  timeFrames(state, scene);
}
BENCHMARK(ForwardBoxesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sky box's pass alone after a frame placed it: the forward target's render pass, the sky box's
// draw of 36 corners, every pixel one read of the environment cube's top level.
void SkyPassOnly(benchmark::State& state) {
  Scene scene(true, false, false);
  scene.frame();
  zuRenderBuffer* target = scene.pass().toolkitResources()->renderTarget(34);
  const auto draw = [&](zuContext* context) {
    zuSetViewportAndScissor(&scene.pass().renderStates(), context, 0, 0, kWidth, kHeight, 0.0f, 1.0f);
    context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
    zuDrawContext sky;
    sky.context = context;
    sky.drawMode = zuPHASE_RENDER_TO_SKY;
    scene.pass().skyBox()->stage(&sky);
    context->endRenderPass();
  };
  for (int warm = 0; warm < 2; ++warm) scene.once(draw);
  for (auto _ : state) scene.once(draw);
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(SkyPassOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyTaskFullScreenRgba16f(benchmark::State& state) {
  Scene scene(false, false, false);
  scene.frame();
  zuDoubleBuffer* post = scene.pass().toolkitResources()->getDoubleBuffer(0);
  zuCopyTask task;
  task.initialize(&scene.device(), &scene.pass().renderStates(), scene.pass().toolkitResources());
  task.setSrc(post->buffers_[0]->attachment(0));
  const auto draw = [&](zuContext* context) { task.render(&scene.device(), context, post->buffers_[1]->framebuffer()); };
  for (int warm = 0; warm < 2; ++warm) scene.once(draw);
  for (auto _ : state) scene.once(draw);
  task.terminate();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(CopyTaskFullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
