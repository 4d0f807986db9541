// The sprite particle kit's drawing on its own, on the headless GPU (llvmpipe): 64 batches of 500
// sprites of 8 x 8 pixels (half additive, half alpha) drawn into a 1280 x 720 target through a kit
// device, against the same frame without sprites (clear and wait only). Time per iteration = one
// frame: clear, draw (quads built on the processor, one vertex fill per pass), and a wait for the GPU
// (a one-texel read-back). Arg 0: no sprites; 1: the sprites, drawn through the rows' own device over
// the GPU layer; 2: the sprites, drawn through the kit device the wrapper hands the kit. KitDrawQuads times the processor's share alone: the camera-facing quads of the same
// 32,000 sprites written into memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "spark/sprite_particles/tests/draw_gpu_device.h"
#include "spark/spfxengine/src/engine/device/device.h"
#include "spark/sprite_particles/src/draw.h"
#include "bench/engine_allocator_main.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/texture.h"
#include "sprite_particles/allocator.h"

namespace sprite_particles {
namespace {

namespace gpu = platform::gpu;

constexpr int kKitDrawBenchBatches = 64;
constexpr int kKitDrawBenchSprites = 500;
constexpr uint32_t kKitDrawBenchWidth = 1280, kKitDrawBenchHeight = 720;

// World units are pixels: x -640 to 640, y -360 to 360.
const float kKitDrawBenchView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kKitDrawBenchProjection[16] = {2.0f / kKitDrawBenchWidth, 0, 0, 0, 0, 2.0f / kKitDrawBenchHeight, 0, 0,
                                           0, 0, 0.1f, 0, 0, 0, 0.5f, 1};

void KitDraw(benchmark::State& state) {
  gpu::DeviceDesc desc;
  gpu::Ref<gpu::Device> device;
  if (gpu::Device::create(desc, device.out()) != gpu::kOk) {
    state.SkipWithError("no GPU device");
    return;
  }
  gpu::DeviceContext* ctx = device->immediateContext();
  gpu::Texture2DDesc td;
  td.width = kKitDrawBenchWidth;
  td.height = kKitDrawBenchHeight;
  td.format = gpu::Format::R8G8B8A8_UNORM;
  td.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  gpu::Ref<gpu::Texture> target, staging;
  gpu::Ref<gpu::RenderTargetView> rtv;
  device->createTexture2D(td, nullptr, target.out());
  device->createRenderTargetView(target.get(), nullptr, rtv.out());
  gpu::Texture2DDesc sd = td;
  sd.width = sd.height = 1;
  sd.usage = gpu::Usage::STAGING;
  sd.bindFlags = 0;
  sd.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  device->createTexture2D(sd, nullptr, staging.out());

  std::mt19937 random(1);
  std::uniform_real_distribution<float> x(-640.0f, 640.0f), y(-360.0f, 360.0f), unit(0.0f, 1.0f);
  std::vector<std::vector<Sprite>> sprites(kKitDrawBenchBatches);
  std::vector<SpriteBatch> batches(kKitDrawBenchBatches);
  for (int b = 0; b < kKitDrawBenchBatches; ++b) {
    for (int i = 0; i < kKitDrawBenchSprites; ++i) {
      sprites[b].push_back(Sprite{{x(random), y(random), 0.0f}, 8.0f, {unit(random), unit(random), 0.5f, 0.5f},
                                  unit(random) * 6.28f, 0});
    }
    batches[b].layer = uint8_t(b % 8);
    batches[b].blend = b % 2 ? SpriteBlend::Alpha : SpriteBlend::Additive;
    batches[b].sprites = sprites[b];
  }
  const bool drawSprites = state.range(0) != 0;
  std::unique_ptr<draw_testing::GpuDrawDevice> rowDevice;
  SPFXEngine::DirectX11::Device* kitDevice = nullptr;
  std::vector<uint8_t> kitMemory;
  Device* drawDevice = nullptr;
  if (state.range(0) == 2) {
    kitMemory.resize(32u << 20);
    MemoryRecord record;
    record.buffer = kitMemory.data();
    record.bufferSize = uint32_t(kitMemory.size());
    SPFXEngine::DeviceDescription description;
    description.device = device.get();
    if (!setUpAllocator(record) || !SPFXEngine::DirectX11::loadShaderCompiler() ||
        !(kitDevice = SPFXEngine::DirectX11::createDevice(description, 0))) {
      state.SkipWithError("no kit device");
      return;
    }
    kitDevice->initialise();
    drawDevice = kitDevice;
  } else {
    rowDevice = std::make_unique<draw_testing::GpuDrawDevice>(*device.get());
    drawDevice = rowDevice.get();
  }
  InitializeParameter engineSizes;
  engineSizes.vertexMemoryBytes = 0x801000;  // what the engine gives the kit
  engineSizes.indexMemoryBytes = 0x100000;
  auto renderer = std::make_unique<SpriteRenderer>(*drawDevice, spriteRendererLimits(engineSizes));
  RenderRecord view;
  view.viewMatrix = kKitDrawBenchView;
  view.projectionMatrix = kKitDrawBenchProjection;

  const float clear[4] = {0.1f, 0.1f, 0.15f, 1.0f};
  gpu::Viewport viewport{0, 0, float(kKitDrawBenchWidth), float(kKitDrawBenchHeight), 0, 1};
  gpu::Box corner{0, 0, 0, 1, 1, 1};
  uint32_t draws = 0;
  for (auto _ : state) {
    ctx->clearRenderTargetView(rtv.get(), clear);
    gpu::RenderTargetView* views[] = {rtv.get()};
    ctx->omSetRenderTargets(1, views, nullptr);
    ctx->rsSetViewports(1, &viewport);
    if (drawSprites) draws = uint32_t(renderer->draw(view, batches).draws.size());
    ctx->copySubresourceRegion(staging.get(), 0, 0, 0, 0, target.get(), 0, &corner);
    gpu::MappedSubresource mapped;
    if (ctx->map(staging.get(), 0, gpu::Map::READ, 0, &mapped) == gpu::kOk) ctx->unmap(staging.get(), 0);
  }
  state.counters["sprites"] = drawSprites ? double(kKitDrawBenchBatches * kKitDrawBenchSprites) : 0.0;
  state.counters["draws"] = draws;
  renderer.reset();
  rowDevice.reset();
  if (kitDevice) {
    kitDevice->release();
    SPFXEngine::DirectX11::freeShaderCompiler();
    releaseAllocator();
  }
  ctx->clearState();
}
BENCHMARK(KitDraw)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void KitDrawQuads(benchmark::State& state) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> x(-640.0f, 640.0f), y(-360.0f, 360.0f), unit(0.0f, 1.0f);
  const int count = kKitDrawBenchBatches * kKitDrawBenchSprites;
  std::vector<Sprite> sprites;
  for (int i = 0; i < count; ++i) {
    sprites.push_back(Sprite{{x(random), y(random), 0.0f}, 8.0f, {unit(random), unit(random), 0.5f, 0.5f},
                             unit(random) * 6.28f, 0});
  }
  std::vector<SpriteVertex> vertices(size_t(count) * 4);
  const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0}, rect[4] = {0, 0, 1, 1};
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) writeSpriteQuad(sprites[i], right, up, rect, &vertices[size_t(i) * 4]);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["sprites"] = count;
}
BENCHMARK(KitDrawQuads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sprite_particles

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
