// The picker and the histogram overlay in the deferred pass's frame on a windowless device (llvmpipe)
// at 1280 x 720: the tests' lit set drawn as the plain deferred frame draws it (the output copied to
// the back buffer), then the same frame with the object-id and colour picks on (one texel copied from
// each source a frame, the last frame's texels read back), and with the histogram drawn over it (the
// bins cleared, every pixel counted, the panels and 10240 line vertices drawn). Each one's cost is its
// frame less the plain frame, read as a ratio to the plain frame. The steps alone, after a frame: the
// histogram task's clear, count, panels and lines recorded over the frame's output into the back
// buffer, and the picker's two copies with the last frame's read-backs, each submitted and waited for.
// The histogram's steps one by one: its clear alone, and the clear with the count, through the
// holder's two programs over the task's own bins (the task alone less these is the panels and lines).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/histogram.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

struct Extras {
  bool picking = false, histogram = false;
};

void timeFrames(benchmark::State& state, const Extras& extras) {
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight);
  zuPBRRenderingPass& pass = frame.pass();
  setPlainFrameSwitches(pass);
  zu::gfw::zuIPBRPassSetup& setup = pass;
  setup.setObjectIdPick(extras.picking);
  pass.setColorPicking(extras.picking);
  setup.setPickerUV(0.5f, 0.5f);
  setup.setHistogram(extras.histogram, 0.0f, 0.05f);
  for (uint32_t warm = 0; warm < zuContext::kRingSize + 1; ++warm) drawPassFrame(d, pass);
  for (auto _ : state) drawPassFrame(d, pass);
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PlainDeferredFrame(benchmark::State& state) { timeFrames(state, {}); }
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void PickingFrame(benchmark::State& state) { timeFrames(state, {true, false}); }
BENCHMARK(PickingFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void HistogramFrame(benchmark::State& state) { timeFrames(state, {false, true}); }
BENCHMARK(HistogramFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step alone, `record` recorded on the back-buffer context each run after a plain frame.
template <class Record>
void timeStep(benchmark::State& state, Record&& record) {
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight);
  zuPBRRenderingPass& pass = frame.pass();
  setPlainFrameSwitches(pass);
  drawPassFrame(d, pass);
  int64_t n = 0;
  timeRecordedDraw(state, d, [&](zuContext* context) { record(d, pass, context, ++n); });
}

void HistogramTaskAlone(benchmark::State& state) {
  timeStep(state, [](zuDevice& d, zuPBRRenderingPass& pass, zuContext* context, int64_t) {
    zuToolkitTask* histogram = pass.getTask(zuPBRRenderingPass::kHistogramTask);
    histogram->setSrc(pass.getOutputTexture(&d));
    histogram->render(&d, context, d.getBackBufferFramebuffer());
  });
}
BENCHMARK(HistogramTaskAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// step 0: the clear's one 256-thread group; step 1: the clear and the count over the frame's output
// (ceil(w / 16) x ceil(h / 16) groups of 16 x 16), as the task dispatches them, into its own bins.
void HistogramSteps(benchmark::State& state) {
  const bool count = state.range(0) != 0;
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight);
  zuPBRRenderingPass& pass = frame.pass();
  setPlainFrameSwitches(pass);
  drawPassFrame(d, pass);
  auto* histogram = static_cast<zuHistogram*>(pass.getTask(zuPBRRenderingPass::kHistogramTask));
  histogram->setSrc(pass.getOutputTexture(&d));
  {
    zuContext* context = d.getBackBufferContext();   // the task made ready, its bins made
    context->beginCommand(nullptr, 0);
    histogram->render(&d, context, d.getBackBufferFramebuffer());
    context->endCommand();
    submitAndPresent(d);
  }
  zuToolkitResourceHolder* holder = pass.toolkitResources();
  zuPipelineCreateInfo clearInfo;
  clearInfo.setComputeShader(holder->getComputeShader(zuHistogram::kClearShader));
  clearInfo.setComputeUnorderedAccess(0, histogram->histogramBuffer());
  zuDeviceObjectOwner<zuPipeline> clear(d.createComputePipeline(clearInfo));
  zuPipelineCreateInfo countInfo;
  countInfo.setComputeShader(holder->getComputeShader(zuHistogram::kCountShader));
  countInfo.setComputeConstantBuffer(0, holder->getConstantBuffer(0));
  countInfo.setComputeTexture(0, pass.getOutputTexture(&d), 0);
  countInfo.setComputeUnorderedAccess(0, histogram->histogramBuffer());
  zuDeviceObjectOwner<zuPipeline> counter(d.createComputePipeline(countInfo));
  timeRecordedDraw(state, d, [&](zuContext* context) {
    context->bindPipeline(clear.get());
    context->dispatch(1, 1, 1);
    if (!count) return;
    context->bindPipeline(counter.get());
    context->dispatch(zuHistogram::groupsFor(kWidth), zuHistogram::groupsFor(kHeight), 1);
  });
}
BENCHMARK(HistogramSteps)->ArgName("count")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PickerAlone(benchmark::State& state) {
  static const std::vector<uint32_t> ids(1024, 7);
  timeStep(state, [](zuDevice& d, zuPBRRenderingPass& pass, zuContext* context, int64_t n) {
    auto* picker = static_cast<zuColorPicker*>(pass.getTask(zuPBRRenderingPass::kColorPickerTask));
    picker->finalResult_ = pass.getOutputTexture(&d);
    picker->idChannel_ = pass.toolkitResources()->getDefaultTexture(17);
    picker->idData_ = ids.data();
    picker->idCount = uint32_t(ids.size());
    picker->setPickSize(0, kWidth / 2, kHeight / 2);
    picker->setPickSize(1, kWidth / 2, kHeight / 2);
    picker->frame = n;
    for (int32_t mode : {0, 1}) {
      picker->mode = mode;
      picker->render(&d, context, nullptr);
    }
  });
}
BENCHMARK(PickerAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
