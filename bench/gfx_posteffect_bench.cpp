// The post-effect tasks on a windowless device (llvmpipe), each frame recorded, submitted and waited
// for. The floor the other tasks are measured against: one full-screen RGBA16F copy by the copy task
// at 1280 x 720, from one half of the post-effect double buffer into the other.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "bench/gfx_bench_device.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/envmap.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/gamma.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/sraa.h"
#include "zu/gfx/tonemap.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/vignette.h"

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
// The single-pass filters, each from entry 0 of the double buffer into entry 1 as in the chain. The
// G-buffer's one draw record asks for every effect (SRAA's mask bit 0x400 among them), so every pixel
// of SRAA pays the 16 geometry and 9 colour reads. The post-effect block holds SRAA's records, the
// tone map's constant 0.5, the display gamma 2.2 and the vignette's record (0 to 1.414, power 1.5,
// alpha 0.8).
class FilterBench {
public:
  FilterBench() : d_(device()) {
    states_.create(&d_);
    holder_.create(&d_, kWidth, kHeight, 1.0f, 0.5f, 256, 256, 16);
    post_ = holder_.getDoubleBuffer(0);
    zuTexture* source = post_->buffers_[0]->attachment(0);
    const uint32_t rw = source->getWidth(), rh = source->getHeight();
    uploadFrameBlock(d_, holder_);
    float block[3072 / 4] = {};
    block[zuSRAA::kRecord * 12] = block[zuSRAA::kEdgeRecord * 12] = 8.0f;
    block[zuSRAA::kRecord * 12 + 1] = block[zuSRAA::kEdgeRecord * 12 + 1] = 20.0f;
    block[zuPostEffectPS::kToneMap * 12] = 0.5f;
    block[zuPostEffectPS::kGamma * 12 + 1] = 2.2f;
    zuVignette vignette;
    vignette.setParameters(0.0f, 1.414f, 1.5f, 0.8f);
    vignette.writeGlobalValues(reinterpret_cast<uint8_t*>(block));
    const uint32_t records[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFF, 0, 0, 0, 0, 0};
    drawParameters_ = d_.createBuffer({zvkBUFFER_DESC_CODE, 32, 2, zvkBufferUsage::STRUCTURED_BIT, 0}, nullptr, nullptr);
    const size_t texels = size_t(rw) * rh;
    std::vector<uint32_t> ids(texels, 1), normals(texels);
    std::vector<float> depths(texels);
    std::vector<uint16_t> colours(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
      normals[i] = (i / 7) % 2 ? 0x007F00u : 0x5A005Au;
      depths[i] = float(i % 977) / 977.0f;
      for (size_t c = 0; c < 4; ++c) colours[i * 4 + c] = uint16_t(0x3000 + (i * 37 + c * 11) % 0x0C00);
    }
    zuRenderBuffer* gbuffer = holder_.renderTarget(0);
    frame_([&](zuContext* context) {
      context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block, block);
      context->updateBuffer(drawParameters_.get(), 0, sizeof records, records);
      context->updateTexture(gbuffer->attachment(1), nullptr, normals.data());
      context->updateTexture(gbuffer->attachment(3), nullptr, ids.data());
      context->updateTexture(gbuffer->attachment(4), nullptr, depths.data());
      context->updateTexture(source, nullptr, colours.data());
    });
  }
  ~FilterBench() {
    drawParameters_ = nullptr;
    holder_.release();
    states_.release();
    d_.present(true);
  }
  template <class Task>
  void run(benchmark::State& state, Task& task) {
    task.initialize(&d_, &states_, &holder_);
    task.setSrc(post_->buffers_[0]->attachment(0));
    for (auto _ : state) frame_([&](zuContext* context) { task.render(&d_, context, post_->buffers_[1]->framebuffer()); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    task.terminate();
  }
  zuBuffer* drawParameters() const { return drawParameters_.get(); }

private:
  template <class Body>
  void frame_(Body body) {
    zuContext* context = d_.getBackBufferContext();
    context->beginCommand(nullptr, 0);
    body(context);
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(d_.getZvkInstance());
  }

  zuDevice& d_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuDoubleBuffer* post_ = nullptr;
  zuGrab<zuBuffer> drawParameters_;
};

void FXAAFullScreen(benchmark::State& state) {
  FilterBench bench;
  zuFXAA fxaa;
  bench.run(state, fxaa);
}
BENCHMARK(FXAAFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void SRAAFullScreen(benchmark::State& state) {
  FilterBench bench;
  zuSRAA sraa;
  sraa.setDrawParameter(bench.drawParameters());
  bench.run(state, sraa);
}
BENCHMARK(SRAAFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tone mapping, gamma and the vignette on the same G-buffer: its one draw record asks for every
// effect, so every pixel takes the mapped and darkened paths; the vignette's range runs from the
// centre to the corners.
void ToneMapFullScreen(benchmark::State& state) {
  FilterBench bench;
  zuToneMap task;
  task.setDrawParameter(bench.drawParameters());
  bench.run(state, task);
}
BENCHMARK(ToneMapFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void GammaFullScreen(benchmark::State& state) {
  FilterBench bench;
  zuGamma task;
  bench.run(state, task);
}
BENCHMARK(GammaFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void VignetteFullScreen(benchmark::State& state) {
  FilterBench bench;
  zuVignette vignette;
  vignette.setDrawParameter(bench.drawParameters());
  bench.run(state, vignette);
}
BENCHMARK(VignetteFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The environment fill over the tests' synthetic G-buffer at 1280 x 720, with the argument's number
// of local maps spread over the scene (each box covering part of the screen).
void EnvMapFill(benchmark::State& state) {
  zuDevice& d = device();
  zuRenderStateSet states;
  states.create(&d);
  zuToolkitResourceHolder holder;
  holder.create(&d, kWidth, kHeight, 1.0f, 0.5f, 256, 256, 16);
  gfx::testing::SyntheticGBuffer scene(kWidth, kHeight);
  scene.uploadAndWait(&d, &holder);
  auto sky = std::make_unique<gfx::testing::SkyCubes>(&d);
  auto lights = std::make_unique<zuLightManager>();
  lights->setIBLTextures(sky->radiance(), sky->irradiance());
  for (int64_t i = 0; i < state.range(0); ++i) {
    const float x = -2.0f + 4.0f * float(i) / float(std::max<int64_t>(state.range(0) - 1, 1));
    const float centre[4] = {x, 0.5f, 0.0f, 1.0f};
    lights->addLocalEnvMap(sky->radiance(), sky->irradiance(), centre, 1.0f, 0.4f, 0xFFFFFFFFu);
  }
  zuCullingView view;   // disabled: every map is visible
  {
    zuEnvMap task(lights.get());
    task.initialize(&d, &states, &holder);
    task.setDrawParameter(scene.drawParameterBuffer(&d));
    task.setCullingView(&view);
    zuContext* context = d.getBackBufferContext();
    for (auto _ : state) {
      context->beginCommand(nullptr, 0);
      task.render(&d, context, nullptr);
      context->endCommand();
      context->submit();
      zvkQueueWaitIdle(d.getZvkInstance());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    task.terminate();
  }
  lights.reset();
  sky.reset();
  scene.release();
  holder.release();
  states.release();
  d.present(true);
}
BENCHMARK(EnvMapFill)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The deferred resolver over the synthetic G-buffer at 1280 x 720: mode 0 into the diffuse and
// specular target with the first argument's number of point lights (each reaching the whole scene, no
// contact shadows), or, with the second argument 1, mode 2 into the post-effect buffer inside a render
// pass as the frame has it.
void PBRDeferredResolver(benchmark::State& state) {
  const int64_t points = state.range(0);
  const bool imageLights = state.range(1) != 0;
  zuDevice& d = device();
  zuRenderStateSet states;
  states.create(&d);
  zuToolkitResourceHolder holder;
  holder.create(&d, kWidth, kHeight, 1.0f, 0.5f, 256, 256, 16);
  gfx::testing::SyntheticGBuffer scene(kWidth, kHeight);
  scene.uploadAndWait(&d, &holder);
  auto lights = std::make_unique<zuLightManager>();
  lights->initialize(&d, &states, &holder);
  for (int64_t i = 0; i < points; ++i) {
    const float a = float(i) * 0.7f;
    const float position[4] = {2.0f * std::cos(a), 1.5f, 1.0f + std::sin(a), 1.0f}, colour[4] = {1.0f, 0.8f, 0.6f, 2.0f};
    lights->addPointLight(position, colour, 0.0f, false, 50.0f, ~0u);
  }
  zuContext* context = d.getBackBufferContext();
  context->beginCommand(nullptr, 0);
  lights->uploadLights(context);
  context->endCommand();
  context->submit();
  zvkQueueWaitIdle(d.getZvkInstance());
  {
    zuCopyTask copy;
    copy.initialize(&d, &states, &holder);
    zuPBRDeferredResolver task(lights.get());
    task.initialize(&d, &states, &holder);
    task.setCopyTask(&copy);
    task.setDrawParameter(scene.drawParameterBuffer(&d));
    task.setMode(imageLights ? zuPBRDeferredResolver::MODE_IBL : zuPBRDeferredResolver::MODE_BASIC_LIGHTS);
    zuRenderBuffer* target = imageLights ? holder.getDoubleBuffer(0)->buffers_[0].get() : holder.renderTarget(3);
    for (auto _ : state) {
      context->beginCommand(nullptr, 0);
      if (imageLights) {
        zuSetViewportAndScissor(&states, context, 0, 0, kWidth, kHeight, 0.0f, 1.0f);
        context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
      }
      task.render(&d, context, target->framebuffer());
      if (imageLights) context->endRenderPass();
      context->endCommand();
      context->submit();
      zvkQueueWaitIdle(d.getZvkInstance());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    task.terminate();
    copy.terminate();
  }
  lights->terminate();
  lights.reset();
  scene.release();
  holder.release();
  states.release();
  d.present(true);
}
BENCHMARK(PBRDeferredResolver)
    ->ArgNames({"points", "ibl"})
    ->Args({0, 0})
    ->Args({16, 0})
    ->Args({200, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
