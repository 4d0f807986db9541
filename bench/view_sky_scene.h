#pragma once

// The scene viewer's sky scene on a windowless instance at 1280 x 720, for the benchmarks of its
// frame: the instance over the viewer's workspace (build/bin/view/, QEL_VIEW_DATA_DIR) drawing the
// baked craft and ground from the scene file's camera with the "sky3d" preset, as tov_view draws it,
// its frames run back to back (no frame pacing). A host behaviour counts the frames, notes the frame
// loop's thread, and can hold the loop at a frame's start (so that other GPU work can be timed alone).

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "qel_build_paths.h"
#include "zu/tov/behavior.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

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
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !holding_; });
      held_ = false;
    }
  }

  // Holds the frame loop at its next frame's start; returns once it is held. resume() lets it go on.
  void hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = true;
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return held_; });
  }
  void resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false, held_ = false;
};

inline double threadCpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline bool waitForFrames(const std::atomic<int>& counter, int value) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (counter.load() < value) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The instance with the sky scene loaded, shown and settled (ten frames drawn); `error` is set when
// any of it failed.
class SkyScene {
public:
  SkyScene(bool lowQuality, int32_t drawMode) {
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    const std::string workspace = QEL_VIEW_DATA_DIR;
    args.workspaceDir = workspace.c_str();
    args.width = 1280;
    args.height = 720;
    args.asyncLoaderWorkers = -1;
    args.asyncLoaderQueueCapacity = 16;
    if (tovCreateInstance(&args, &data_) != tovSUCCESS) {
      error = "no instance";
      return;
    }
    instance_ = tov::Instance::castTo(data_);
    instance_->enableRenderModule();
    instance_->setTargetFramerate(0);
    instance_->setDeltaTickFixed(true);
    instance_->set3DDrawMode(tov3DDrawMode(drawMode));

    host_ = zuGrab<SkyFrameHost>(new SkyFrameHost);
    host_->create(instance_);
    {
      // The scene as sky3d.scene.json places it, set up from inside a frame's job.
      struct Setup {
        tov::Instance* instance;
        tovHandleData** camera;
        tovHandleData** models;
        bool lowQuality;
      } setup{instance_, &camera_, models_, lowQuality};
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
    bool loaded = camera_ != nullptr;
    for (tovHandleData* m : models_) loaded = loaded && m && tovWaitResource(m, 120) == tovSUCCESS;
    if (!loaded) {
      error = "the sky scene did not load";
      return;
    }
    // Shown and placed as the viewer does it (the craft 2.6 above the ground, turned 40 degrees).
    struct Show {
      tovHandleData** models;
    } show{models_};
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
    const int from = host_->frames.load();
    if (!waitForFrames(host_->frames, from + 10) || !host_->haveThread.load()) error = "no frames";
  }

  ~SkyScene() {
    if (host_) host_->resume();
    for (tovHandleData* m : models_)
      if (m) tovReleaseReference(m);
    if (camera_) tovReleaseReference(camera_);
    if (data_) tovDestroyInstance(data_);
  }

  SkyFrameHost& host() { return *host_; }

  // Seconds from the next frame's start to the one after, and the frame loop thread's CPU seconds in it.
  double timeFrame(double* cpuSeconds = nullptr) {
    const int at = host_->frames.load();
    waitForFrames(host_->frames, at + 1);   // the start of a frame
    const double cpu0 = threadCpuSeconds(host_->thread);
    const auto t0 = std::chrono::steady_clock::now();
    waitForFrames(host_->frames, at + 2);   // the start of the next one
    const auto t1 = std::chrono::steady_clock::now();
    if (cpuSeconds) *cpuSeconds = threadCpuSeconds(host_->thread) - cpu0;
    return std::chrono::duration<double>(t1 - t0).count();
  }

  const char* error = nullptr;

private:
  tovInstanceData* data_ = nullptr;
  tov::Instance* instance_ = nullptr;
  zuGrab<SkyFrameHost> host_;
  tovHandleData* camera_ = nullptr;
  tovHandleData* models_[2] = {};
};
