// The scene viewer's sky frame at 1280 x 720 on llvmpipe: a windowless instance over the viewer's
// workspace (build/bin/view/) drawing the baked craft and ground from the scene file's camera with the
// "sky3d" preset, as tov_view draws it, its frames run back to back (no frame pacing). Each iteration
// is one frame, timed from one frame's start to the next; "main_cpu_ms" is the CPU time the frame
// loop's own thread spent on it (the software GPU's threads apart). Rows: every effect of the preset
// (sun with shadow cascades, image-based light, bloom, fog, tone mapping, FXAA), and the same with the
// camera's low-quality switch (`Camera2::setLowQuality`, which turns off effects this preset does not
// use and lowers the bloom's quality), and the light-weight frame (`Instance::set3DDrawMode(1)`: the
// pass's render mode 1, no G-buffer, lighting, shadows or post effects). The plain deferred frame they
// are read against is gfx_pbrframe_bench's.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "qel_build_paths.h"
#include "zu/foundation/log.h"
#include "zu/tov/behavior.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

namespace {

// Counts the frames and notes the frame loop's thread; the models turn as the viewer turns them.
class SkyFrameHost final : public tov::UserBehavior<SkyFrameHost> {
public:
  std::atomic<int> frames{0};
  std::atomic<bool> haveThread{false};
  pthread_t thread{};

  void onUpdate() override {
    if (!haveThread.load()) {
      thread = pthread_self();
      haveThread.store(true);
    }
    ++frames;
  }
};

double threadCpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool waitFor(const std::atomic<int>& counter, int value) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (counter.load() < value) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void SkyFrame(benchmark::State& state) {
  const bool lowQuality = state.range(0) != 0;
  const int32_t drawMode = int32_t(state.range(1));
  tovCreateInstanceArgs args{};
  args.version = tovCREATE_INSTANCE_ARGS_VERSION;
  const std::string workspace = QEL_VIEW_DATA_DIR;
  args.workspaceDir = workspace.c_str();
  args.width = 1280;
  args.height = 720;
  args.asyncLoaderWorkers = -1;
  args.asyncLoaderQueueCapacity = 16;
  tovInstanceData* data = nullptr;
  if (tovCreateInstance(&args, &data) != tovSUCCESS) return state.SkipWithError("no instance");
  tov::Instance* instance = tov::Instance::castTo(data);
  instance->enableRenderModule();
  instance->setTargetFramerate(0);
  instance->setDeltaTickFixed(true);
  instance->set3DDrawMode(tov3DDrawMode(drawMode));

  zuGrab<SkyFrameHost> host(new SkyFrameHost);
  host->create(instance);
  tovHandleData* camera = nullptr;
  tovHandleData* models[2] = {};
  {
    // The scene as sky3d.scene.json places it, set up from inside a frame's job.
    struct Setup {
      tov::Instance* instance;
      tovHandleData** camera;
      tovHandleData** models;
      bool lowQuality;
    } setup{instance, &camera, models, lowQuality};
    tovInvokeJobArgs job{tovINVOKE_JOB_ARGS_VERSION, 0, &setup, 1};
    tovInvokeJob(tovJob([](void* p) {
                   auto* s = static_cast<Setup*>(p);
                   if (tovCreateNode(*s->instance, 1, s->camera) != tovSUCCESS) return;
                   auto* cam = reinterpret_cast<tov::Camera2*>(
                       tovHandle_node(*s->camera)->_getPieceByTypeImpl(tov::CAMERA_PIECE));
                   cam->lookAt({0, 4.5f, 10, 1}, {0, 3.2f, -6, 1}, {0, 1, 0, 0});
                   cam->setVFov({40 * 3.14159265f / 180});
                   cam->setPreset("sky3d");
                   cam->setLowQuality(s->lowQuality);
                   s->instance->getSceneRenderer()->setCurrentCamera(cam);
                   const char* files[2] = {"ws://sky_ground.fbx", "ws://sky_craft.fbx"};
                   for (int i = 0; i < 2; ++i) {
                     const tovResourceArgs load{tovRESOURCE_ARGS_VERSION, files[i], 2, nullptr, nullptr};
                     tovLoadResource(*s->instance, &load, &s->models[i]);
                   }
                 }),
                 &job);
  }
  bool loaded = camera != nullptr;
  for (tovHandleData* m : models) loaded = loaded && m && tovWaitResource(m, 120) == tovSUCCESS;
  if (!loaded) {
    tovDestroyInstance(data);
    return state.SkipWithError("the sky scene did not load");
  }
  // Shown and placed as the viewer does it (the craft 2.6 above the ground, turned 40 degrees).
  struct Show {
    tovHandleData** models;
  } show{models};
  tovInvokeJobArgs job{tovINVOKE_JOB_ARGS_VERSION, 0, &show, 1};
  tovInvokeJob(tovJob([](void* p) {
                 auto* s = static_cast<Show*>(p);
                 tov::Memory* block = nullptr;
                 tovPackParseJson("0", &block);
                 void* bytes = nullptr;
                 tovGetMemoryPointer(block, &bytes);
                 const tov::PackVar zero(block, tovPackSkip(bytes));
                 for (int i = 0; i < 2; ++i) {
                   tov::Node* node = tovHandle_node(s->models[i]);
                   node->_getPieceByTypeImpl(tov::ACTOR_PIECE)->setPropertyValue(tov::Key("hide"), zero);
                   if (i == 1) {
                     const float c = std::cos(0.698f), sn = std::sin(0.698f);
                     auto* t = static_cast<tov::Transform*>(node->_getPieceByTypeImpl(tov::TRANSFORM_PIECE));
                     if (t) t->setLocalMatrix({{c, 0, -sn, 0, 0, 1, 0, 0, sn, 0, c, 0, 0, 2.6f, 0, 1}});
                   }
                 }
               }),
               &job);

  // Settle: textures streamed in, the first frames' one-time work done.
  const int from = host->frames.load();
  if (!waitFor(host->frames, from + 10) || !host->haveThread.load()) {
    tovDestroyInstance(data);
    return state.SkipWithError("no frames");
  }
  double cpu = 0;
  for (auto _ : state) {
    const int at = host->frames.load();
    waitFor(host->frames, at + 1);   // the start of a frame
    const double cpu0 = threadCpuSeconds(host->thread);
    const auto t0 = std::chrono::steady_clock::now();
    waitFor(host->frames, at + 2);   // the start of the next one
    const auto t1 = std::chrono::steady_clock::now();
    cpu += threadCpuSeconds(host->thread) - cpu0;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["main_cpu_ms"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
  for (tovHandleData* m : models) tovReleaseReference(m);
  tovReleaseReference(camera);
  tovDestroyInstance(data);
}

}  // namespace

BENCHMARK(SkyFrame)
    ->ArgNames({"low_quality", "draw_mode"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

BENCHMARK_MAIN();
