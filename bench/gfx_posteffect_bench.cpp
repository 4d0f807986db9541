// The post-effect tasks on a windowless device (llvmpipe), each frame recorded, submitted and waited
// for. The floor the other tasks are measured against: one full-screen RGBA16F copy by the copy task
// at 1280 x 720, from one half of the post-effect double buffer into the other.

#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx_bench_device.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// The frame block's screen and reserved sizes (those of the post-effect double buffer) and a camera
// (60 degrees, depth 0.5 to 50), uploaded into holder constant buffer 0.
void uploadFrameBlock(zuDevice& d, zuToolkitResourceHolder& holder) {
  zuTexture* entry = holder.getDoubleBuffer(0)->buffers_[0]->attachment(0);
  const float reserveW = float(entry->getWidth()), reserveH = float(entry->getHeight());
  float frame[576 / 4] = {};
  const float sizes[8] = {float(kWidth), float(kHeight), 1.0f / kWidth, 1.0f / kHeight,
                          reserveW,      reserveH,       1.0f / reserveW, 1.0f / reserveH};
  std::memcpy(frame + 384 / 4, sizes, sizeof sizes);
  const float camera[8] = {1.047f, float(kWidth) / kHeight, 0.5f, 50.0f, 1.0f / 49.5f, 0.577f, 0.0f, 1.0f};
  std::memcpy(frame + 448 / 4, camera, 16);
  std::memcpy(frame + 480 / 4, camera + 4, 16);
  for (int k = 0; k < 4; ++k) frame[k * 5] = frame[192 / 4 + k * 5] = 1.0f;   // identity view and inverse
  zuContext* context = d.getBackBufferContext();
  context->beginCommand(nullptr, 0);
  context->updateBuffer(holder.getConstantBuffer(0), 0, sizeof frame, frame);
  context->endCommand();
  context->submit();
  zvkQueueWaitIdle(d.getZvkInstance());
}

void CopyTaskFullScreenRgba16f(benchmark::State& state) {
  zuDevice& d = device();
  zuRenderStateSet states;
  states.create(&d);
  zuToolkitResourceHolder holder;
  holder.create(&d, kWidth, kHeight, 1.0f, 0.5f, 256, 256, 16);
  zuDoubleBuffer* post = holder.getDoubleBuffer(0);
  zuCopyTask task;
  task.initialize(&d, &states, &holder);
  task.setSrc(post->buffers_[0]->attachment(0));
  zuFramebuffer* target = post->buffers_[1]->framebuffer();
  uploadFrameBlock(d, holder);
  zuContext* context = d.getBackBufferContext();
  for (auto _ : state) {
    context->beginCommand(nullptr, 0);
    task.render(&d, context, target);
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(d.getZvkInstance());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  task.terminate();
  holder.release();
  states.release();
  d.present(true);
}
BENCHMARK(CopyTaskFullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();

// The final result into a 1280 x 720 RGBA8 output: "beauty" (the output copy of the finished image
// alone) and "worldpos" (the view's draw from the G-buffer's depth into double buffer 0, then the copy).
void FinalResultOutput(benchmark::State& state) {
  zuDevice& d = device();
  zuRenderStateSet states;
  states.create(&d);
  zuToolkitResourceHolder holder;
  holder.create(&d, kWidth, kHeight, 1.0f, 0.5f, 256, 256, 16);
  zuDoubleBuffer* post = holder.getDoubleBuffer(0);
  const zvkFormat format = zvkFormat::R8G8B8A8_UNORM;
  zuRenderBuffer output;
  output.create(&d, 1, kWidth, kHeight, kWidth, kHeight, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f,
                nullptr, 0, false);
  zuFinalResult task;
  task.initialize(&d, &states, &holder);
  task.setSrc(post->buffers_[0]->attachment(0));
  task.setOutputKind(int32_t(state.range(0)));
  uploadFrameBlock(d, holder);
  zuContext* context = d.getBackBufferContext();
  for (auto _ : state) {
    context->beginCommand(nullptr, 0);
    task.render(&d, context, output.framebuffer());
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(d.getZvkInstance());
  }
  state.SetLabel(zuViewKindName(int32_t(state.range(0))));
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  task.terminate();
  output.release();
  holder.release();
  states.release();
  d.present(true);
}
BENCHMARK(FinalResultOutput)->Arg(zuVIEW_BEAUTY)->Arg(zuVIEW_WORLDPOS)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
