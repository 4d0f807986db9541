// The deferred pass's frame on a windowless device (llvmpipe) at 1280 x 720.
// GPU: the plain frame of the baked lit set (its floor textured) under the built-in image-based light
// and the camera's directional light: shadows, SSAO, reflections, bloom and depth of field off; the
// G-buffer, the resolves, tone mapping, gamma and the output copy to the back buffer on; recorded,
// submitted and waited for. Beside it the unit every post-effect is measured in: one full-screen
// RGBA16F copy by the copy task from one half of the pass's post-effect double buffer into the other.
// CPU: `render` for 1k, 5k and 10k baked cubes registered with the pass (one draw item each, beside
// the lit set's own) on the back buffer's recording context, each frame submitted and waited for
// outside the timing, against the same G-buffer draws of the cubes written as bare zuContext calls
// over the same pipelines and buffers. Heap allocations (global new and engine blocks) are counted
// over the timed frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_model_util.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_bare_draws.h"
#include "bench/gfx_bench_no_services.h"
#include "bench/gfx_plain_frame.h"
#include "bench/counting_new.h"
#include "qel_build_paths.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gbufferpass.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

using zu::gfx::scene::zuModel;

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

// The tests' lit set drawn through the pass (the pass at the render size, the lit set with its baked
// textures registered on it, its camera and directional light), with the image-based light on, exposure
// 1 and the gamma step at 2.2; every optional effect off (shadows, SSAO, reflections, bloom, depth of
// field, sky). Cubes added for the CPU rows share one resource.
class FrameScene {
public:
  FrameScene() : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight) { setPlainFrameSwitches(frame_.pass()); }
  ~FrameScene() {
    for (auto& m : cubes_) {
      for (uint32_t k = 0; k < m->getMeshCount(); ++k)
        for (auto& set : m->getMesh(k)->pipelineSets()) pass().removeDrawItem(&set.primitive);
      m->destroy();
    }
    cubes_.clear();
    cube_.reset();
  }

  // Cubes of a tenth of a unit in rows of 100 over the floor, 100 rows deep, made of one resource.
  void addCubes(int count) {
    if (count == 0) return;
    NoServices services;
    const std::vector<uint8_t> file = gfx::testing::readBakedScene("cube.scn");
    cube_ = std::make_unique<zuModelResource>();
    if (file.empty() || !cube_->load(&d_, "cube.scn", file.data(), file.size(), services)) return;
    for (int i = 0; i < count; ++i) {
      auto m = std::make_unique<zuModel>();
      m->create(&d_, cube_.get(), &pass().sharedResources());
      zu::sg::zuMatrix& t = m->modelMatrix();
      t.at(0, 0) = t.at(1, 1) = t.at(2, 2) = 0.05f;
      t.at(3, 0) = float(i % 100) * 0.08f - 4.0f;
      t.at(3, 1) = 0.05f;
      t.at(3, 2) = 2.0f - float(i / 100) * 0.08f;
      m->registerDraws(&pass());
      cubes_.push_back(std::move(m));
    }
  }

  // One frame as the renderer makes it: the set-up's frame mark, `execute` on the back buffer's
  // recording context, and the output drawn over the back buffer.
  void record() { recordPassFrame(d_, pass()); }

  // The same G-buffer draws as bare context calls: the G-buffer begun at its clear values, then each
  // cube's batches (gfx_bare_draws.h).
  void recordBare() {
    zuContext* c = d_.getBackBufferContext();
    c->beginCommand(nullptr, 0);
    zuRenderBuffer* gbuffer = pass().toolkitResources()->renderTarget(0);
    zvkClearValue clears[kGBufferClearValueCount];
    zuGBufferClearValues(clears);
    c->beginRenderPass(gbuffer->currentRenderPass(), kGBufferClearValueCount, clears, false);
    c->setViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, kWidth, kHeight};
    c->setScissors(1, &scissor);
    for (auto& m : cubes_)
      for (uint32_t k = 0; k < m->getMeshCount(); ++k) recordBareBatches(c, m->getMesh(k));
    c->endRenderPass();
    c->endCommand();
  }

  // Draw batches of the registered models: the items the frame gathers into its queues.
  size_t batches() const {
    size_t n = 0;
    for (auto& m : cubes_)
      for (uint32_t k = 0; k < m->getMeshCount(); ++k) n += m->getMesh(k)->pipelineSets().size();
    return n;
  }

  // The output's mean of red, green and blue (0-255): a frame that drew nothing reads black.
  double outputMean() {
    zuTexture* output = pass().getOutputTexture(&d_);
    std::vector<uint32_t> texels(size_t(output->getWidth()) * output->getHeight());
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{output->getWidth(), output->getHeight(), 1};
    zvkReadTexture(output->getZvkTexture(), &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data());
    double sum = 0;
    for (uint32_t t : texels) sum += double(t & 0xFF) + double((t >> 8) & 0xFF) + double((t >> 16) & 0xFF);
    return sum / (3.0 * double(texels.size()));
  }

  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
  std::unique_ptr<zuModelResource> cube_;
  std::vector<std::unique_ptr<zuModel>> cubes_;
};

// The frames before the timed ones: one more than the contexts' ring of recordings, so every entry
// has recorded a frame and holds the room it needs (an entry's first frame grows its storage).
constexpr uint32_t kWarmFrames = zuContext::kRingSize + 1;

void PlainDeferredFrame(benchmark::State& state) {
  FrameScene scene;
  for (uint32_t warm = 0; warm < kWarmFrames; ++warm) {
    scene.record();
    submitAndPresent(scene.device());
  }
  for (auto _ : state) {
    scene.record();
    submitAndPresent(scene.device());
  }
  state.counters["output mean"] = scene.outputMean();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The unit: the copy task over the pass's own holder, after one frame has uploaded the frame block.
void CopyTaskFullScreenRgba16f(benchmark::State& state) {
  FrameScene scene;
  scene.record();
  submitAndPresent(scene.device());
  zuDevice& d = scene.device();
  zuToolkitResourceHolder* holder = scene.pass().toolkitResources();
  zuDoubleBuffer* post = holder->getDoubleBuffer(0);
  zuCopyTask task;
  task.initialize(&d, &scene.pass().renderStates(), holder);
  task.setSrc(post->buffers_[0]->attachment(0));
  zuFramebuffer* target = post->buffers_[1]->framebuffer();
  timeRecordedDraw(state, d, [&](zuContext* context) { task.render(&d, context, target); });
  task.terminate();
}
BENCHMARK(CopyTaskFullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of the recording alone; the submission and the wait are outside the timing.
template <class Record>
void timeRecordings(benchmark::State& state, FrameScene& scene, Record record) {
  for (uint32_t warm = 0; warm < kWarmFrames; ++warm) {
    record();
    submitAndPresent(scene.device());
  }
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = gAllocations.load(std::memory_order_relaxed);
    record();
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    submitAndPresent(scene.device());
    state.ResumeTiming();
  }
  state.counters["items"] = double(scene.batches());
  state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
}

void RenderRecording(benchmark::State& state) {
  FrameScene scene;
  scene.addCubes(int(state.range(0)));
  timeRecordings(state, scene, [&] { scene.record(); });
}
// A fixed count of frames: each frame's GPU work (outside the timing) costs far more than its recording.
BENCHMARK(RenderRecording)->ArgName("items")->Arg(0)->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

void BareContextRecording(benchmark::State& state) {
  FrameScene scene;
  scene.addCubes(int(state.range(0)));
  scene.record();   // one frame brings the meshes' transforms and pipelines up to date
  submitAndPresent(scene.device());
  timeRecordings(state, scene, [&] { scene.recordBare(); });
}
BENCHMARK(BareContextRecording)->ArgName("items")->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksCountingEngineBlocks(argc, argv); }
