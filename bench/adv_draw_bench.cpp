// The scene's drawing base: 200 chained sprites on one target (each with its own block, so each binds
// its own descriptor set) recorded and submitted through the drawers, against the same zvk calls
// written by hand over the same objects; and 1, 10 and 50 render-to-texture passes a frame, each making
// its seven graphics objects and destroying them at the player's next update (items are passes); and
// a particle emitter's 1/30 s step with its vertex build for 8192 live particles (on the CPU).
//
// Windowless instance on llvmpipe: SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/adv_bench_instance.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_particle.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::game;

constexpr int kSprites = 200;
constexpr uint32_t kTargetSize = 256;

// A data root with the player's system shaders and built-in images.
const fs::path& dataRoot() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("adv_draw_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "data/adv/sys");
    fs::create_directories(dir / "data_spec/adv");
    for (const auto& entry : fs::directory_iterator(fs::path(ADV_SYSTEM_DIR) / "sys")) {
      fs::copy_file(entry.path(), dir / "data/adv/sys" / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    return dir;
  }();
  return root;
}

// The instance, the initialised player, a target and a small image, made once for the process.
struct Bench {
  tovInstanceData* instance = nullptr;
  AdvPlayer* player = nullptr;
  zvkTextureData* target = nullptr;
  zvkTextureData* image = nullptr;

  bool make() {
    if (player) return true;
    static const std::string ws = dataRoot().string();
    instance = makeAdvBenchInstance(ws.c_str());
    if (instance == nullptr) return false;
    player = makeAdvBenchPlayer();
    target = makeTexture(kTargetSize, kTargetSize, true);
    image = makeTexture(16, 16, false);
    return target && image;
  }
  zvkTextureData* makeTexture(uint32_t width, uint32_t height, bool attachment) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    args.desc.code = zvkTEXTURE_DESC_CODE;
    args.desc.format = zvkFormat::R8G8B8A8_UNORM;
    args.desc.extent = {width, height, 1};
    args.desc.mipLevels = 1;
    args.desc.arrayLayers = 1;
    args.desc.usage = attachment ? uint32_t{zvkTextureUsage::ATTACHMENT_BIT} : 0u;
    args.dataSize = uint32_t(pixels.size());
    args.data = pixels.data();
    zvkTextureData* texture = nullptr;
    zvkCreateTexture(advDrawInstance(), &args, &texture);
    return texture;
  }
  void destroy() {
    if (!player) return;
    zvkDestroyTexture(target);
    zvkDestroyTexture(image);
    player->finalize();
    delete player;
    player = nullptr;
    setAdvLogWriter(nullptr);
    AdvPlayer::setEngineInstance(nullptr);
    tovDestroyInstance(instance);
  }
};

Bench bench;

// 200 drawers of 16 x 16 pixels over the target, each at its own place (its own block).
std::vector<AdvRef<AdvSprite>> makeSprites() {
  std::vector<AdvRef<AdvSprite>> sprites;
  for (int i = 0; i < kSprites; ++i) {
    AdvRef<AdvSprite> sprite(new AdvSprite(bench.player, "bench"));
    sprite->setTarget(bench.target);
    sprite->setShaders(advSpriteVertexShader(bench.player), advSpritePixelShader(bench.player, kAdvSpriteShaderPlain));
    sprite->setTexture(bench.image);
    sprite->setMaskTexture(bench.player->getWhiteTexture());
    sprite->setSize(16, 16);
    const float x = float(i % 16) * 16.0f, y = float(i / 16) * 16.0f;
    const float matrix[16] = {2.0f / kTargetSize, 0, 0, 0, 0, 2.0f / kTargetSize, 0, 0, 0, 0, 1, 0,
                              x * 2.0f / kTargetSize - 1.0f, 1.0f - y * 2.0f / kTargetSize, 0, 1};
    sprite->setMatrix(matrix);
    sprites.push_back(sprite);
  }
  bench.player->recordCommands("warm", [&](zvkCommandBufferData* commandBuffer) {
    for (auto& sprite : sprites) sprite->prepare(commandBuffer);
  });
  return sprites;
}

void BM_ChainedSprites(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  std::vector<AdvRef<AdvSprite>> sprites = makeSprites();
  for (auto _ : state) {
    bench.player->recordCommands("sprites", [&](zvkCommandBufferData* commandBuffer) {
      for (auto& sprite : sprites) sprite->prepare(commandBuffer);
      const AdvPassState* previous = nullptr;
      for (auto& sprite : sprites) previous = sprite->record(commandBuffer, previous);
      advgpu::endRenderPass(commandBuffer);
    });
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_ChainedSprites)->Unit(benchmark::kMicrosecond);

// The calls the chain makes, written out over the same objects: one pass, viewport, scissor and
// pipeline once, each sprite's set, vertex buffer and draw inside its marker.
void BM_ChainedSpritesByHand(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  std::vector<AdvRef<AdvSprite>> sprites = makeSprites();
  const zvkCmdBeginRenderPassArgs begin{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, 65535, 65535}, 0, nullptr, 0};
  const zvkViewport viewport{0, 0, kTargetSize, kTargetSize, 0.0f, 1.0f};
  const zvkRect2D scissor{0, 0, kTargetSize, kTargetSize};
  const zvkCmdDrawArgs draw{zvkCMD_DRAW_ARGS_CODE, 4, 1, 0, 0};
  const zvkCmdDebugMarkerArgs marker{zvkCMD_DEBUG_MARKER_ARGS_CODE, "bench", {1, 1, 1, 1}};
  for (auto _ : state) {
    bench.player->recordCommands("sprites", [&](zvkCommandBufferData* commandBuffer) {
      for (int i = 0; i < kSprites; ++i) {
        AdvSprite& sprite = *sprites[size_t(i)];
        zvkCmdDebugMarkerBegin(commandBuffer, &marker);
        if (i == 0) {
          zvkCmdBeginRenderPass(commandBuffer, sprite.renderPass(), &begin);
          zvkCmdSetViewport(commandBuffer, &viewport);
          zvkCmdSetScissor(commandBuffer, &scissor);
          zvkCmdBindPipeline(commandBuffer, sprite.pipeline());
        }
        zvkDescriptorSetData* set = sprite.descriptorSet();
        zvkCmdBindDescriptorSets(commandBuffer, 0, 1, &set, 0, nullptr);
        zvkCmdBindVertexBuffer(commandBuffer, 0, sprite.vertexBuffer(), 0);
        zvkCmdDraw(commandBuffer, &draw);
        zvkCmdDebugMarkerEnd(commandBuffer);
      }
      zvkCmdEndRenderPass(commandBuffer);
    });
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_ChainedSpritesByHand)->Unit(benchmark::kMicrosecond);

// N passes of the image into the target in one submission, then what the next update does to their
// objects.
void BM_RenderToTexturePasses(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  const int passes = int(state.range(0));
  for (auto _ : state) {
    bench.player->recordCommands("passes", [&](zvkCommandBufferData* commandBuffer) {
      for (int i = 0; i < passes; ++i) {
        renderToTexture(bench.player, commandBuffer, nullptr, bench.target, bench.image, nullptr, kAdvBlendNormal, true,
                        1, kAdvNoClip);
      }
    });
    bench.player->transientPasses.clear();
  }
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(BM_RenderToTexturePasses)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// One step of an emitter whose 8192 slots all live: spawned at twice the rate they can hold (lifetime 2 s,
// 8192 a second), so each step moves them all, respawns the 1/60 that die and writes 49152 vertices.
void BM_ParticleStep(benchmark::State& state) {
  AdvPlayer player;
  AdvParticleParam param;
  param.gen_shape = kAdvParticleSphere;
  param.gen_scale = 200.0f;
  param.vel_speed = 40.0f;
  param.vel_randomness = 10.0f;
  param.force_accel = {0.0f, -9.8f, 0.0f};
  param.force_swing = 20.0f;
  param.opacity_func_lifetime = kAdvParticleFadeInOut;
  param.quantity = 8192;
  param.lifetime = 2000;
  param.lifetime_randomness = 500;
  AdvRef<AdvParticle> emitter(new AdvParticle(&player, nullptr, param));
  // Filled in one step at once, then on to the steady state.
  emitter->param().quantity = 8192 * 31;
  emitter->update(AdvParticle::kStep, false);
  emitter->param().quantity = 8192;
  for (int i = 0; i < 90; ++i) emitter->update(AdvParticle::kStep, false);
  if (emitter->liveCount() != AdvParticle::kSlotCount) return state.SkipWithError("not every slot lives");
  for (auto _ : state) {
    emitter->update(AdvParticle::kStep, true);
    benchmark::DoNotOptimize(emitter->vertexCount());
  }
  state.counters["vertices"] = double(emitter->vertexCount());
  state.SetItemsProcessed(state.iterations() * int64_t(AdvParticle::kSlotCount));
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench.destroy();
  std::error_code ignored;
  fs::remove_all(dataRoot(), ignored);
  return 0;
}
