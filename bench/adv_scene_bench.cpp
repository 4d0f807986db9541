// One frame of a timeline scene from the demo's data on the CPU: its update and its recording (the
// background, three characters, one of them at 0.8 opacity through its composite, 1000 live drops,
// a fade through the wipe), then a "Resolved Image" cross-fade of two lanes' pictures. Only the update
// and the recording are timed (the submission and the wait for the GPU are not); the counters are the
// render passes, binds (pipelines, descriptor sets, vertex buffers) and graphics objects made in one
// frame, and the drawers and emitters the scene holds.
//
// Windowless instance on llvmpipe: SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "game/scene/timeline/tests/adv_demo_scene_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_compositor.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"

namespace {

using namespace brisk::game;
namespace support = brisk::game::testing;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kLiveDrops = 1000;
constexpr float kFrame = 1.0f / 60.0f;

uint64_t sum(const AdvGpuCallCounts& counts, std::initializer_list<AdvGpuCall> calls) {
  uint64_t total = 0;
  for (AdvGpuCall call : calls) total += counts[call];
  return total;
}

void BM_SceneFrame(benchmark::State& state) {
  support::DemoTreeRoot data;
  support::EngineInstance engine(data);
  if (!engine.instance) return state.SkipWithError("no instance");
  setAdvLogWriter([](int32_t, const char*) {});
  {
    AdvPlayer player;
    player.initialize();
    for (int i = 0; i < 2000 && !player.areBuiltinImagesReady(); ++i) advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
    AdvTexture screen = support::makeSceneTarget(kWidth, kHeight, "screen");
    AdvTexture lanes[2] = {support::makeSceneTarget(kWidth, kHeight, "lane"),
                           support::makeSceneTarget(kWidth, kHeight, "lane")};
    player.setRenderTarget(screen.get());
    player.createSharedTextures(float(kWidth), float(kHeight));
    support::DemoScript script;
    if (!script.load(player, "demo/scr/demo02.xml")) return state.SkipWithError("the demo did not load");
    auto* street = script.find<BgCommand>();
    auto* camera = script.find<CameraCommand>();
    auto* mio = script.findLastChara("mio");
    if (!street || !camera || !mio) return state.SkipWithError("demo02 lacks its scene commands");
    player.random->seed(54);

    // Two more standing pictures beside Mio, drawn part by part.
    support::DemoScript others;
    if (!others.loadText(player, "demo/scr/bench.xml", R"(<node>
        <chara id="left" img_base="mio_base" pos="-450,-1550,0" img_mouth="mio_mouth0" img_eye_base="mio_eye_base"/>
        <chara id="right" img_base="ren_base" pos="300,-1550,0"/>
        <effect_fade type="fadein" pattern="wipe" time="800"/></node>)")) {
      return state.SkipWithError("the other characters did not load");
    }
    auto* fade = others.find<EffectFadeCommand>();
    CharaCommand& left = *others.findChara("left");
    CharaCommand& right = *others.findChara("right");

    AdvHolder<AdvTimelineScene> scene =
        makeAdvTimelineScene(&player, nullptr, &player.sharedRenderTextures[0], &player.sharedRenderTextures[1], nullptr);
    scene->setBackground(street);
    scene->placeCamera(1024.0f, 600.0f, support::scenePosition(camera->pos), camera->rot, camera->zoom, camera->exposure);
    const auto keys = [&]() {
      scene->applyCharaKey(mio, support::restingCharaKey(*mio), false, 0);
      scene->applyCharaKey(&left, support::restingCharaKey(left), false, 0);
      scene->applyCharaKey(&right, support::restingCharaKey(right), false, 0);
      scene->setFadeKey(fade);
    };
    keys();
    AdvChara* drops = scene->chara("mio");
    if (!drops || !drops->hasEmitter("drops")) return state.SkipWithError("Mio has no drops");
    AdvParticle& emitter = *drops->emitters().at("drops");
    // As many drops born a second as die: 1000 alive at any time.
    emitter.param().lifetime = 2000;
    emitter.param().lifetime_randomness = 0;
    emitter.param().duration = 2000;
    emitter.param().quantity = kLiveDrops;

    AdvHolder<AdvCompositor> resolved = makeAdvCompositor(&player, "Resolved Image");
    resolved->setTarget(screen.get());
    resolved->setShaders(player.compositorVertexShader.get(), player.findFragmentShader(3));
    resolved->setSourceTexture(0, lanes[0].get());
    resolved->setSourceTexture(1, lanes[1].get());
    resolved->setEffect(0.5f);

    // The frame: keys, update, record, the lane's copy and the cross-fade.
    double recordSeconds = 0.0;
    double updateSeconds = 0.0;
    const auto frame = [&]() {
      player.recordCommands("scene", [&](zvkCommandBufferData* commandBuffer) {
        const auto start = std::chrono::steady_clock::now();
        keys();
        scene->update(kFrame, 0, false);
        updateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scene->record(commandBuffer);
        copyTexture(&player, commandBuffer, lanes[1].get(), player.sharedRenderTextures[0].get());
        resolved->draw(commandBuffer);
        recordSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      });
      player.transientPasses.clear();
    };
    for (int i = 0; i < 150; ++i) frame();  // 2.5 s: the drops in their steady state
    const size_t live = emitter.liveCount();
    if (live < kLiveDrops * 9 / 10) return state.SkipWithError("fewer than 900 drops live");

    AdvGpuCallCounts perFrame;
    double updateTotal = 0.0;
    for (auto _ : state) {
      const AdvGpuCallCounts before = advGpuCallCounts();
      frame();
      perFrame = advGpuCallCounts().since(before);
      state.SetIterationTime(recordSeconds);
      updateTotal += updateSeconds;
    }
    state.counters["update_ms"] = updateTotal * 1000.0 / double(state.iterations());
    state.counters["passes"] = double(perFrame[AdvGpuCall::BeginRenderPass]);
    state.counters["binds"] =
        double(sum(perFrame, {AdvGpuCall::BindPipeline, AdvGpuCall::BindDescriptorSet, AdvGpuCall::BindVertexBuffer}));
    state.counters["objects_made"] =
        double(sum(perFrame, {AdvGpuCall::CreateRenderPass, AdvGpuCall::CreateSampler, AdvGpuCall::CreateBuffer,
                              AdvGpuCall::CreateDescriptorSet, AdvGpuCall::CreatePipeline}));
    state.counters["draws"] = double(perFrame[AdvGpuCall::Draw]);
    state.counters["live_drops"] = double(emitter.liveCount());
    state.counters["characters"] = double(scene->charas().size());
    state.counters["composite"] = drops->compositeTexture() ? 1.0 : 0.0;

    resolved.reset();
    scene.reset();
    script = support::DemoScript{};
    others = support::DemoScript{};
    for (AdvTexture& lane : lanes) lane.reset();
    player.finalize();
  }
  setAdvLogWriter(nullptr);
}
BENCHMARK(BM_SceneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
