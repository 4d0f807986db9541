// A GUI-like frame through the draw queue (2,000 textured quads over runs of four textures, 1,000
// characters of text, 20 state changes) against the same quads drawn as one zvk draw each, on a
// windowless instance. Each timed frame ends with a read of one texel, so the figures are drawn
// frames. Allocations (global new and engine blocks) are counted after the warm-up; the counters
// report them per frame. The queueing-only function gives the CPU cost per queued quad.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/zvk/src/zvk_drawqueue_internal.h"
#include "bench/counting_new.h"
#include "zu/foundation/memory.h"
#include "zu/pack/packformat.h"

namespace {

using zvk::DrawQueue;
using Vertex = DrawQueue::Vertex;

constexpr uint32_t kTarget = 256;
constexpr int kQuads = 2000;
constexpr int kQuadsPerRun = 50;   // quads drawn over one run of four textures
constexpr int kLabels = 25;
constexpr char kLabel[] = "0123456789 Status: OK \x83\x58\x83\x65\x81\x5B\x83\x5E\x83\x58 abcdefghij!!";   // 40 characters

struct Scene {
  zvkInstanceData* instance = nullptr;
  zvk::UniqueDrawQueue queue;
  std::vector<zvk::UniqueTexture> textures;
  std::vector<Vertex> quads;   // 4 vertices per quad

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
      if (delta > 0) gAllocations.fetch_add(1, std::memory_order_relaxed);
    });
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = kTarget;
    args.height = kTarget;
    zvkCreateInstance(&args, &instance);
    queue = DrawQueue::create(instance);
    for (uint32_t t = 0; t < 8; ++t) {
      std::vector<uint32_t> texels(16 * 16, 0xFF000000u | (t * 0x1F3A5Bu));
      zvkCreateTextureArgs ta{zvkCREATE_TEXTURE_ARGS_CODE,
                              {zvkTEXTURE_DESC_CODE, zvkFormat::R8G8B8A8_UNORM, {16, 16, 1}, 1, 1, 0, 1},
                              uint32_t(texels.size() * 4), texels.data(), "bench"};
      textures.push_back(zvk::createUniqueTexture(instance, &ta));
    }
    for (int k = 0; k < kQuads; ++k) {
      const float x = float((k * 7) % 240), y = float((k * 13) % 240);
      const zvkColor c{1, 1, 1, 0.9f};
      quads.insert(quads.end(), {{x, y, 0, 0, 0, c}, {x + 16, y, 0, 1, 0, c}, {x, y + 16, 0, 0, 1, c},
                                 {x + 16, y + 16, 0, 1, 1, c}});
    }
  }
  ~Scene() {
    queue.reset();
    textures.clear();
    zvkDestroyInstance(instance);
  }
  zvkTextureData* textureOf(int k) const { return textures[size_t((k / kQuadsPerRun) % 2 * 4 + k % 4)].get(); }

  // Queues the frame: 2,000 quads, 20 blend changes, 25 labels of 40 characters.
  void queueFrame() {
    DrawQueue& q = *queue;
    const zvkClearValue clear{{0, 0, 0, 1}};
    q.clear(&clear, nullptr);
    q.setOrthoView();
    for (int k = 0; k < kQuads; ++k) {
      if (k % (kQuads / 20) == 0) q.setBlendFunc(k / (kQuads / 20) % 2 ? DrawQueue::BLEND_ALPHA : DrawQueue::BLEND_ADD_ALPHA);
      q.drawTriStrip(&quads[size_t(k) * 4], 4, textureOf(k));
    }
    for (int l = 0; l < kLabels; ++l)
      zvk::DrawQueueImpl::of(queue.get())->drawTextLabelImpl({4, float(l * 10), 0, 1}, kLabel, 0.5f, {1, 1, 1, 1});
  }

  // Waits for the GPU by reading one texel of the back buffer.
  void finish() {
    uint32_t texel = 0;
    zvkTextureSubresource sub{0, 0, 1};
    zvkOffset3D offset{0, 0, 0};
    zvkExtent3D extent{1, 1, 1};
    zvkReadTexture(zvkGetSwapchainTexture(instance), &sub, &offset, &extent, 4, &texel);
    benchmark::DoNotOptimize(texel);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void countAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs/frame"] =
      benchmark::Counter(double(gAllocations.load() - before) / double(state.iterations()));
}

// The whole frame through the queue, drawn.
void BM_DrawQueueFrame(benchmark::State& state) {
  Scene& s = scene();
  for (int i = 0; i < 3; ++i) s.queueFrame(), s.queue->flush(), s.finish();   // warm-up: caches filled
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    s.queueFrame();
    s.queue->flush();
    s.finish();
  }
  countAllocations(state, before);
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_DrawQueueFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Queueing alone: CPU time per quad for as many of the frame's quads as one work set holds (600
// quads, 2,400 vertices), so no submission falls inside the timing; flush and wait are outside it.
void BM_DrawQueueQueueQuads(benchmark::State& state) {
  constexpr int kQueued = 600;
  Scene& s = scene();
  DrawQueue& q = *s.queue;
  for (int i = 0; i < 3; ++i) s.queueFrame(), q.flush(), s.finish();
  uint64_t queueing = 0;   // allocations while quads are queued
  for (auto _ : state) {
    const uint64_t before = gAllocations.load();
    for (int k = 0; k < kQueued; ++k) q.drawTriStrip(&s.quads[size_t(k) * 4], 4, s.textureOf(k));
    queueing += gAllocations.load() - before;
    state.PauseTiming();
    q.flush();
    s.finish();
    state.ResumeTiming();
  }
  state.counters["allocs/frame"] = benchmark::Counter(double(queueing) / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kQueued);
}
BENCHMARK(BM_DrawQueueQueueQuads)->Unit(benchmark::kMicrosecond);

// The same quads as one zvk draw each: one vertex buffer, a descriptor set per texture, one indexed
// draw of four indices per quad.
void BM_OneZvkDrawPerQuad(benchmark::State& state) {
  Scene& s = scene();
  zvk::DrawQueueImpl* q = zvk::DrawQueueImpl::of(s.queue.get());
  std::vector<zvk::GpuVertex> gpu(s.quads.size());
  for (size_t i = 0; i < gpu.size(); ++i) {
    const Vertex& v = s.quads[i];
    gpu[i] = {v.x, v.y, v.z, zuFloatToHalf(v.u), zuFloatToHalf(v.v), 0, 0, {255, 255, 255, 230}};
  }
  zvkCreateBufferArgs vb{zvkCREATE_BUFFER_ARGS_CODE,
                         {zvkBUFFER_DESC_CODE, sizeof(zvk::GpuVertex), uint32_t(gpu.size()), zvkBufferUsage::VERTEX_BIT, 1},
                         gpu.data(), "bench"};
  const uint16_t strip[4] = {0, 1, 2, 3};
  zvkCreateBufferArgs ib{zvkCREATE_BUFFER_ARGS_CODE, {zvkBUFFER_DESC_CODE, 2, 4, zvkBufferUsage::INDEX_BIT, 1}, strip,
                         "bench"};
  zvkBufferData *vertices = nullptr, *indices = nullptr;
  zvkCreateBuffer(s.instance, &vb, &vertices);
  zvkCreateBuffer(s.instance, &ib, &indices);
  // A triangle-strip pipeline of the queue's shaders in alpha blending, and one set per texture.
  q->topology = 4;
  q->blendFunc = DrawQueue::BLEND_ALPHA;
  zvkPipelineData* pipeline = q->getPipeline();
  std::vector<zvkDescriptorSetData*> sets;
  for (auto& t : s.textures) {
    zvkTextureData* textures[4] = {t.get(), q->dummyTexture, q->dummyTexture, q->dummyTexture};
    zvkSamplerData* sampler = q->getSampler(1, 0);
    zvkSamplerData* samplers[4] = {sampler, sampler, sampler, sampler};
    zvkDescriptorItem items[2];
    items[0].binding = 0;
    items[0].count = 4;
    items[0].stages = 0x10;
    items[0].textures = textures;
    items[1].binding = 4;
    items[1].count = 4;
    items[1].stages = 0x10;
    items[1].samplers = samplers;
    zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 2, items};
    zvkDescriptorSetData* set = nullptr;
    zvkCreateDescriptorSet(s.instance, &args, &set);
    sets.push_back(set);
  }
  zvkCreateRenderPassArgs rp;
  rp.colorAttachmentCount = 1;
  rp.colorAttachments[0].texture = zvkGetSwapchainTexture(s.instance);
  zvkRenderPassData* pass = nullptr;
  zvkCreateRenderPass(s.instance, &rp, &pass);
  zvkCommandBufferData* cb = nullptr;
  zvkCreateCommandBufferArgs cba{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
  zvkCreateCommandBuffer(s.instance, &cba, &cb);
  zvk::ConstantBlock constants{};
  const float ortho[16] = {2.0f / kTarget, 0, 0, 0, 0, -2.0f / kTarget, 0, 0, 0, 0, -1.0f / 1024, 0, -1, 1, 0, 1};
  std::copy(ortho, ortho + 16, constants.viewProjection);
  constants.colorCorrect[0][0] = constants.colorCorrect[1][1] = constants.colorCorrect[2][2] = 1;
  constants.params[0] = 0.01f;
  constants.params[2] = 1.0f;
  const zvkViewport viewport{0, 0, kTarget, kTarget, 0, 1};
  const zvkRect2D scissor{0, 0, kTarget, kTarget};
  auto frame = [&] {
    zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    zvkBeginCommandBuffer(cb, &begin);
    zvkCmdBeginRenderPassArgs rpb{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, 65535, 65535}, 0, nullptr, 0};
    zvkCmdBeginRenderPass(cb, pass, &rpb);
    zvkCmdBindVertexBuffer(cb, 0, vertices, 0);
    zvkCmdBindIndexBuffer(cb, indices, 0, 0);
    zvkCmdSetViewport(cb, &viewport);
    zvkCmdSetScissor(cb, &scissor);
    zvkCmdBindPipeline(cb, pipeline);
    zvkCmdPushConstantsArgs push{zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline, 0x11, 0, sizeof(constants), &constants};
    zvkCmdPushConstants(cb, &push);
    for (int k = 0; k < kQuads; ++k) {
      zvkDescriptorSetData* set = sets[size_t((k / kQuadsPerRun) % 2 * 4 + k % 4)];
      zvkCmdBindDescriptorSets(cb, 0, 1, &set, 0, nullptr);
      zvkCmdDrawIndexedArgs draw{zvkCMD_DRAW_INDEXED_ARGS_CODE, 4, 1, 0, k * 4, 0};
      zvkCmdDrawIndexed(cb, &draw);
    }
    zvkCmdEndRenderPass(cb);
    zvkEndCommandBuffer(cb);
    zvkSubmitCommandBufferArgs submit{zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE, 0, 0, nullptr, 0};
    zvkSubmitCommandBuffer(cb, &submit);
    s.finish();
  };
  for (int i = 0; i < 3; ++i) frame();
  const uint64_t before = gAllocations.load();
  for (auto _ : state) frame();
  countAllocations(state, before);
  state.SetItemsProcessed(state.iterations() * kQuads);
  zvkDestroyCommandBuffer(cb);
  zvkDestroyRenderPass(pass);
  for (auto* set : sets) zvkDestroyDescriptorSet(set);
  zvkDestroyBuffer(indices);
  zvkDestroyBuffer(vertices);
}
BENCHMARK(BM_OneZvkDrawPerQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
