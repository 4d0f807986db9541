// The engine's whole frame with effects on a windowless instance on the software GPU (llvmpipe) at
// 1280 x 720: the scene update, the kit's update and every effect phase of the renderer, against the
// same frame without effects. 64 effects of the baker's "sprite_field" fixture (a burst of 500
// additive sprites of 0.05 units, living 60 s) stand on an 8 x 8 grid 5.4 units in front of the
// camera, where a sprite is about 8 x 8 pixels. Frames run unpaced by the fixed delta from a fixed
// kit seed, so both runs draw the same frames; a frame's time is the gap between the starts of two
// frames' updates.
//
// Against the floor (bench/floor/sprite_floor.h): the same 32,000 sprites, flown as the fixture's
// bursts fly them (speeds 0-1 unit a second in every direction) for as long as the timed frames'
// effects have, drawn in one draw with trivial shaders straight in GL 4.5 on a context of their own,
// into an RGBA16F target with depth. Both are also measured in pairs: the effects hidden for a block
// of frames and shown for the next (the engine's ring of command buffers lets a frame's drawing end
// in a later frame, so a block's first frames are left out), the floor cleared, then drawn; the
// pairs' differences' median a busy machine moves far less than it moves two separate runs. The note
// at the end gives what each adds to a frame and the ratio.
// Goal: the effects add at most 2x what the same sprites add to the floor's frame.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/floor/sprite_floor.h"

#include "runtime/tov/src/tov_instance.h"
#include "qel_build_paths.h"
#include "platform/os/clock.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"
#include "zu/amf/behavior.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/camerapiece.h"
#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/tov/camera.h"
#include "zu/tov/effect.h"
#include "zu/tov/instance.h"

namespace {

constexpr uint16_t kWidth = 1280, kHeight = 720;
constexpr int kEffects = 64;
constexpr int kWarmFrames = 30;
constexpr int32_t kSeed = 20261228;
// The engine draws its frames through a ring of command buffers, so a frame's drawing may end during
// a later frame: the effects are hidden and shown in blocks of frames, and a block's first frames,
// which may still carry the block before, are left out.
constexpr int kBlockFrames = 6;
constexpr int kSettleFrames = 2;
constexpr int kPairs = 10;          // pairs of blocks
constexpr int kFloorPairsEach = 6;  // floor pairs for each pair of the kit's blocks
constexpr int kFramesAPair = 2 * kBlockFrames;
constexpr float kFrameSeconds = 2000.0f / 60000.0f;  // the fixed delta
// The effects' places: an 8 x 8 grid 5.4 units in front of the camera.
float effectX(int i) { return (float(i % 8) - 3.5f) * 0.5f; }
float effectY(int i) { return 0.5f + float(i / 8) * 0.3f; }

// The host: its camera, and a behaviour that notes when each frame's update starts. While pairing, the
// behaviour hides the effects' nodes for a block of frames and shows them for the next, and keeps each
// frame's time (known at the next frame's start) with whether its draw found them shown.
struct EffectFrameHost {
  std::atomic<tovInstanceData*> instance{nullptr};
  tovHandleData* camera = nullptr;
  float fieldOfView = 0.8f, nearClip = 0.1f, farClip = 100.0f;
  std::atomic<int> frames{0};
  std::atomic<int64_t> lastStart{0}, lastGap{0};

  std::vector<zu::sg::zuNode*> effects;  // the effects' nodes, set before pairing starts
  std::atomic<bool> pairing{false};
  bool lastShown = false;
  bool chosen = false;  // whether the frame running now showed what the pairing chose
  int shownAsChosen = 0;  // kept frames whose draw found what the behaviour chose
  mutable std::mutex pairLock;
  struct PairFrame {
    bool shown;  // the frame's draw found the effects visible
    double seconds, processorSeconds;  // wall time; the whole process's processor time
  };
  std::vector<PairFrame> pairFrames;
  double lastProcessor = 0;
};

// The whole process's processor time (every thread's, the software renderer's among them), seconds.
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void effectFrameReady(tovInstanceData* in, void* user) {
  auto* host = static_cast<EffectFrameHost*>(user);
  tov::Instance* instance = tov::Instance::castTo(in);
  instance->enableRenderModule();
  if (tovCreateNode(in, 1, &host->camera) == tovSUCCESS) {
    auto* view = reinterpret_cast<tov::Camera2*>(tovHandle_node(host->camera)->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    view->lookAt({0, 1.5f, 5.4f, 1}, {0, 1.5f, 0, 1}, {0, 1, 0, 0});
    instance->getSceneRenderer()->setCurrentCamera(view);
    host->fieldOfView = view->vfov().value;
    host->nearClip = view->znear();
    host->farClip = view->zfar();
  }
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuBehavior> clock(new zu::amf::zuBehavior());
  clock->setOnUpdate([host](int32_t) {
    const int64_t now = platform::os::performanceCounter();
    const int64_t last = host->lastStart.exchange(now);
    if (last) host->lastGap = now - last;
    if (host->pairing.load()) {
      // The frame that just ended is kept when this behaviour chose what it showed, marked with what
      // its draw found: the kit's visible instances as its renderer left them.
      const double processor = processSeconds();
      if (last && host->chosen) {
        const bool drew = zu::fx::spfx::hasVisibleEffects(0);
        std::lock_guard<std::mutex> lock(host->pairLock);
        host->pairFrames.push_back({drew, double(now - last) * 1e-9, processor - host->lastProcessor});
        host->shownAsChosen += drew == host->lastShown;
      }
      host->lastProcessor = processor;
      host->lastShown = (host->frames.load() / kBlockFrames) % 2 != 0;
      // An effect piece shows its effect as its node shows.
      for (zu::sg::zuNode* n : host->effects) n->setVisible(host->lastShown);
      host->chosen = true;
    } else {
      host->chosen = false;
    }
    ++host->frames;
  });
  clock->setExecutionOrder(0);
  clock->setOwner(node.get());
  in->m.sceneManager->addNode(node.get());
  in->m.targetFramerate.store(0);   // unpaced
  host->instance = in;
}

template <class F>
bool effectFrameWait(F&& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Sleeps between looks rather than yielding, so the wait takes no processor from the frames.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A windowless instance with the render and effect modules on, running on the fixed delta; with
// `effects`, the 64 effects playing.
class EffectFrameInstance {
public:
  explicit EffectFrameInstance(bool effects) : savedSink_(zuGetLogSink()) {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    SPFXEngine::fixSeedForTesting(&kSeed);
    namespace fs = std::filesystem;
    workspace_ = fs::temp_directory_path() / ("tov_effectframe_" + std::to_string(::getpid())) / "ws";
    fs::create_directories(workspace_ / "vfx");
    for (const char* suffix : {".vfxb", ".desktop.vfxt"})
      fs::copy_file(fs::path(QEL_BAKED_SCENES_DIR) / "effects" / (std::string("sprite_field") + suffix),
                    workspace_ / "vfx" / (std::string("sprite_field") + suffix), fs::copy_options::overwrite_existing);
    workspaceText_ = workspace_.string();
    runner_ = std::thread([this] {
      tovExecuteInstantArgs a{};
      a.create.version = 1013;
      a.create.workspaceDir = workspaceText_.c_str();
      a.create.width = kWidth;
      a.create.height = kHeight;
      a.create.asyncLoaderWorkers = 0;
      a.create.asyncLoaderQueueCapacity = 16;
      a.userData = &host_;
      a.onReady = &effectFrameReady;
      tovExecuteInstant(&a);
    });
    if (!effectFrameWait([&] { return host_.instance.load() != nullptr; })) return;
    in_ = host_.instance.load();
    tov::Instance::castTo(in_)->enableEffectModule();
    if (!effectFrameWait([] { return zu::fx::spfx::isInitialized(); })) return;
    {
      tovFrameLockGuard lock(in_);
      in_->m.deltaTickFixed.store(1);
      if (effects) {
        for (int i = 0; i < kEffects; ++i) {
          zuGrab<tov::Node> node = tov::Effect::loadFromFile("ws://vfx/sprite_field.vfxb", 0, 0);
          if (!node) continue;
          auto* n = static_cast<zu::sg::zuNode*>(reinterpret_cast<zu::sg::zuMatter*>(node.get()));
          in_->m.sceneManager->addNode(n);
          n->grab();
          nodes_.push_back(n);
          auto* effect = reinterpret_cast<tov::Effect*>(static_cast<zu::sg::zuMatter*>(n->getPiece<zu::amf::zuFXPiece>()));
          const float x = effectX(i), y = effectY(i);
          effect->setWorldMatrix(tov::Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1}});
          effect->play(true, false, 1.0f);
          host_.effects.push_back(n);
        }
      }
    }
    ready_ = frames(kWarmFrames);
  }
  ~EffectFrameInstance() {
    if (in_) {
      {
        tovFrameLockGuard lock(in_);
        for (zu::sg::zuNode* n : nodes_) n->release();
      }
      if (host_.camera) tovReleaseReference(host_.camera);
      tovDestroyInstance(in_);
    }
    if (runner_.joinable()) runner_.join();
    SPFXEngine::fixSeedForTesting(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(workspace_.parent_path(), ec);
    zuSetLogSink(savedSink_);
  }
  bool ready() const { return ready_; }
  // Waits for `n` more frame starts.
  bool frames(int n) {
    const int from = host_.frames.load();
    return effectFrameWait([&] { return host_.frames.load() >= from + n; });
  }
  // Nanoseconds from the start of the frame before the last to the start of the last.
  double lastFrameSeconds() const { return double(host_.lastGap.load()) * 1e-9; }

  // Pairs of blocks of frames, the effects hidden in the first and shown in the second: what a frame
  // of the second adds to a frame of the first (the means of their settled frames), in ms of wall and
  // of processor time, each pair's.
  struct Added {
    std::vector<double> wall, processor;
  };
  Added framePairs(int pairs) {
    {
      std::lock_guard<std::mutex> lock(host_.pairLock);
      host_.pairFrames.clear();
      host_.shownAsChosen = 0;
    }
    host_.pairing = true;
    for (int frame = 0; frame < kFramesAPair * (pairs + 1); ++frame)
      if (!frames(1)) break;
    host_.pairing = false;
    std::lock_guard<std::mutex> lock(host_.pairLock);
    // Runs of frames that drew alike, their settled frames' means.
    struct Run {
      bool shown;
      double seconds, processorSeconds;
    };
    std::vector<Run> runs;
    const auto& f = host_.pairFrames;
    for (size_t start = 0; start < f.size();) {
      size_t end = start;
      while (end < f.size() && f[end].shown == f[start].shown) ++end;
      if (start > 0 && end < f.size() && end - start > size_t(kSettleFrames)) {  // whole blocks only
        Run run{f[start].shown, 0, 0};
        for (size_t i = start + kSettleFrames; i < end; ++i) {
          run.seconds += f[i].seconds / double(end - start - kSettleFrames);
          run.processorSeconds += f[i].processorSeconds / double(end - start - kSettleFrames);
        }
        runs.push_back(run);
      }
      start = end;
    }
    Added added;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      if (!runs[i].shown && runs[i + 1].shown) {
        added.wall.push_back((runs[i + 1].seconds - runs[i].seconds) * 1e3);
        added.processor.push_back((runs[i + 1].processorSeconds - runs[i].processorSeconds) * 1e3);
        ++i;
      }
    }
    return added;
  }
  const EffectFrameHost& host() const { return host_; }
  // Of the kept frames, the share whose draw found what the behaviour chose in that frame's update.
  double shownAsChosen() const {
    std::lock_guard<std::mutex> lock(host_.pairLock);
    return host_.pairFrames.empty() ? 0.0 : double(host_.shownAsChosen) / double(host_.pairFrames.size());
  }
  // The kit's sprite vertices of the last frame that drew (three a triangle).
  double kitVertices() const {
    tovFrameLockGuard lock(in_);
    return zu::fx::spfx::vertexCount(-1);
  }

  int playing() const {
    tovFrameLockGuard lock(in_);
    int n = 0;
    for (zu::sg::zuNode* node : nodes_) n += node->getPiece<zu::amf::zuFXPiece>()->isPlaying();
    return n;
  }

private:
  zuLogSink savedSink_;
  EffectFrameHost host_;
  std::filesystem::path workspace_;
  std::string workspaceText_;
  std::thread runner_;
  tovInstanceData* in_ = nullptr;
  std::vector<zu::sg::zuNode*> nodes_;
  bool ready_ = false;
};

void runFrames(benchmark::State& state, bool effects) {
  EffectFrameInstance instance(effects);
  if (!instance.ready()) return state.SkipWithError("the instance or the effects kit did not start");
  for (auto _ : state) {
    if (!instance.frames(1)) return state.SkipWithError("a frame did not end");
    state.SetIterationTime(instance.lastFrameSeconds());
  }
  state.counters["effects playing"] = instance.playing();
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One iteration: `kPairs` pairs of blocks of frames, the effects hidden in the first and shown in the
// second.
void runFramePairs(benchmark::State& state) {
  EffectFrameInstance instance(true);
  if (!instance.ready()) return state.SkipWithError("the instance or the effects kit did not start");
  using zu::gfw::zuCameraPiece;
  if (instance.host().fieldOfView != zuCameraPiece::kDefaultVFov || instance.host().nearClip != zuCameraPiece::kDefaultZNear ||
      instance.host().farClip != zuCameraPiece::kDefaultZFar)
    return state.SkipWithError("the view's camera is not the camera piece's default, which the floor is seen from");
  EffectFrameInstance::Added added;
  for (auto _ : state) {
    const EffectFrameInstance::Added pairs = instance.framePairs(kPairs);
    added.wall.insert(added.wall.end(), pairs.wall.begin(), pairs.wall.end());
    added.processor.insert(added.processor.end(), pairs.processor.begin(), pairs.processor.end());
    state.SetIterationTime(std::max(medianOf(pairs.wall), 0.0) * 1e-3);
  }
  state.counters["added ms"] = medianOf(added.wall);
  state.counters["added cpu ms"] = medianOf(added.processor);
  state.counters["pairs"] = double(added.wall.size());
  state.counters["shown as chosen"] = instance.shownAsChosen();
  state.counters["kit vertices"] = instance.kitVertices();
  state.counters["effects playing"] = instance.playing();
}

// The floor's sprites: the fixture's bursts (500 sprites, 0-1 unit a second in every direction, 0.05
// units, additive white) on the grid, seen from the view's camera (the camera piece's default field of
// view and clip distances), aged as the pairs' frames.
bench_floor::GlSpriteFloor* floorFrames(std::string* error) {
  static std::string failure;
  static std::unique_ptr<bench_floor::GlSpriteFloor> floor = [] {
    bench_floor::SpriteField field;
    for (int i = 0; i < kEffects; ++i) field.effects.push_back({{effectX(i), effectY(i), 0.0f}, float(kWarmFrames) * kFrameSeconds});
    field.spritesPerEffect = 500;
    field.speedMin = 0.0f;
    field.speedMax = 1.0f;
    field.coneAngle = 3.14159265f;
    field.edge = 0.05f;
    bench_floor::FloorCamera camera;
    const float eye[3] = {0.0f, 1.5f, 5.4f}, target[3] = {0.0f, 1.5f, 0.0f};
    std::copy(eye, eye + 3, camera.eye);
    std::copy(target, target + 3, camera.target);
    camera.fieldOfViewY = zu::gfw::zuCameraPiece::kDefaultVFov;
    camera.nearClip = zu::gfw::zuCameraPiece::kDefaultZNear;
    camera.farClip = zu::gfw::zuCameraPiece::kDefaultZFar;
    return bench_floor::GlSpriteFloor::create(kWidth, kHeight, field, camera, &failure);
  }();
  *error = failure;
  return floor.get();
}

// Wall and processor time of one floor frame, ms.
std::pair<double, double> millisecondsOf(bench_floor::GlSpriteFloor& floor, bool sprites) {
  const auto start = std::chrono::steady_clock::now();
  const double processor = processSeconds();
  floor.frame(sprites);
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
          (processSeconds() - processor) * 1e3};
}

// Cleared, then drawn, with the sprites flown on as the kit's blocks fly theirs.
void runFloorPairs(benchmark::State& state) {
  std::string error;
  bench_floor::GlSpriteFloor* floor = floorFrames(&error);
  if (!floor) return state.SkipWithError(error.c_str());
  std::vector<double> added, addedProcessor;
  for (auto _ : state) {
    std::vector<double> pairs;
    for (int pair = 0; pair < kPairs * kFloorPairsEach; ++pair) {
      floor->flyOn(float(kFramesAPair * (pair / kFloorPairsEach)) * kFrameSeconds);
      const auto cleared = millisecondsOf(*floor, false);
      const auto drawn = millisecondsOf(*floor, true);
      pairs.push_back(drawn.first - cleared.first);
      addedProcessor.push_back(drawn.second - cleared.second);
    }
    added.insert(added.end(), pairs.begin(), pairs.end());
    state.SetIterationTime(std::max(medianOf(pairs), 0.0) * 1e-3);
  }
  state.counters["added ms"] = medianOf(added);
  state.counters["added cpu ms"] = medianOf(addedProcessor);
  state.counters["pixels a sprite"] = floor->meanSpritePixels();
}

void EngineFrameWithoutEffects(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(EngineFrameWithoutEffects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

void EngineFrameWith64EffectsOf500Sprites(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(EngineFrameWith64EffectsOf500Sprites)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

void EngineFramePairsEffectsHiddenThenShown(benchmark::State& state) { runFramePairs(state); }
BENCHMARK(EngineFramePairsEffectsHiddenThenShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void FloorFramePairsClearedThenDrawn(benchmark::State& state) { runFloorPairs(state); }
BENCHMARK(FloorFramePairsClearedThenDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void printNote(const bench_floor::MedianReporter& r) {
  std::printf("\nWhat 64 effects of 500 sprites add to a frame (medians):\n");
  const double without = r.median("EngineFrameWithoutEffects"), with = r.median("EngineFrameWith64EffectsOf500Sprites");
  using R = bench_floor::MedianReporter;
  if (R::ran(without) && R::ran(with))
    std::printf("  separate runs: the kit, to the engine's frame %8.2f ms (%.2f against %.2f)\n", with - without, with,
                without);
  const double kit = r.counter("EngineFramePairsEffectsHiddenThenShown", "added ms");
  const double kitCpu = r.counter("EngineFramePairsEffectsHiddenThenShown", "added cpu ms");
  const double floor = r.counter("FloorFramePairsClearedThenDrawn", "added ms");
  const double floorCpu = r.counter("FloorFramePairsClearedThenDrawn", "added cpu ms");
  if (R::ran(kit) && R::ran(floor)) {
    std::printf("  in pairs (blocks of frames): the kit %.2f ms a frame (%.1f ms processor), the floor (one draw in GL) "
                "%.2f ms (%.1f ms processor)\n",
                kit, kitCpu, floor, floorCpu);
    if (floor > 0)
      std::printf("  kit / floor in pairs: %.2fx wall, %.2fx processor (goal: at most 2x: %s)\n", kit / floor,
                  floorCpu > 0 ? kitCpu / floorCpu : 0.0, kit / floor <= 2.0 ? "met" : "not met");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Headless whatever the shell says, unless it says otherwise explicitly.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  return bench_floor::runWithNote(argc, argv, printNote);
}
