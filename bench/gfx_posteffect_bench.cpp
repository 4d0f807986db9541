// The post-effect tasks on a windowless device (llvmpipe), each frame recorded, submitted and waited
// for. The floor the other tasks are measured against: one full-screen RGBA16F copy by the copy task
// at 1280 x 720, from one half of the post-effect double buffer into the other.

#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx_bench_device.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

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
  const float reserveW = float(post->buffers_[1]->attachment(0)->getWidth());
  const float reserveH = float(post->buffers_[1]->attachment(0)->getHeight());
  float frame[576 / 4] = {};
  const float sizes[8] = {float(kWidth), float(kHeight), 1.0f / kWidth, 1.0f / kHeight,
                          reserveW,      reserveH,       1.0f / reserveW, 1.0f / reserveH};
  std::memcpy(frame + 384 / 4, sizes, sizeof sizes);
  zuContext* context = d.getBackBufferContext();
  context->beginCommand(nullptr, 0);
  context->updateBuffer(holder.getConstantBuffer(0), 0, sizeof frame, frame);
  context->endCommand();
  context->submit();
  zvkQueueWaitIdle(d.getZvkInstance());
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

}  // namespace

BENCHMARK_MAIN();
