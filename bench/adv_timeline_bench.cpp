// A timeline lane's frame costs: the evaluation and the layer steps of a lane with 10 charas, its
// tracks filled (background, camera, camera rotation, charas and their motions, opacity, movie speed,
// flash, gaussian, fog, gunfire) and 200 frames pushed, against a 60 fps frame (goal: under 2 %, 0.33
// ms); the same after 1,000 frames without a reset; the evaluation alone with its allocations (goal:
// none once warm, in the evaluations that make no new character: a chara command of the next frame
// is a new definition and gets a new character of its own, whose allocations are counted apart); and
// the push of a frame of 20 commands (goal: under 50 us).
//
// Windowless instance on llvmpipe: SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/adv_bench_instance.h"
#include "bench/allocation_count.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/script/adv_script_engine.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/timeline/adv_timeline.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::game;

constexpr float kFrame = 1.0f / 60.0f;

// A data root with the player's system shaders.
const fs::path& dataRoot() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("adv_timeline_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "data/adv/sys");
    for (const auto& entry : fs::directory_iterator(fs::path(ADV_SYSTEM_DIR) / "sys")) {
      fs::copy_file(entry.path(), dir / "data/adv/sys" / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    return dir;
  }();
  return root;
}

struct Bench {
  tovInstanceData* instance = nullptr;
  AdvPlayer* player = nullptr;
  std::vector<std::shared_ptr<ScenarioCommand>> scripts;

  bool make() {
    if (player) return true;
    static const std::string ws = dataRoot().string();
    instance = makeAdvBenchInstance(ws.c_str());
    if (instance == nullptr) return false;
    player = makeAdvBenchPlayer();
    player->random = std::make_unique<std::mt19937>(7u);
    return true;
  }
  // The commands of one frame, read as the player reads them before they reach the lanes.
  AdvFrameCommands frame(const std::string& body) {
    scripts.push_back(player->scriptEngine->loadScript("demo/scr/t" + std::to_string(scripts.size()) + ".xml",
                                                       ("<node>" + body + "</node>").c_str()));
    AdvFrameCommands commands;
    for (ScenarioCommand* node = scripts.back() ? scripts.back()->getFirstChild() : nullptr; node;
         node = node->getNextSibling()) {
      node->readParameters();
      commands.add(node);
    }
    return commands;
  }
};

Bench bench;

AdvFrameRecord record(int32_t duration) {
  AdvFrameRecord frame;
  frame.duration = duration;
  return frame;
}

// Frame n of the scene: the 10 charas move (every fourth frame one of them on a motion path), the
// camera and its roll, an opacity change, a movie speed, a flash, a gaussian, fog and gunfire; the
// first frame also brings the background.
std::string sceneFrame(int n) {
  std::string body = n == 0 ? "<bg id='room'/>" : "";
  for (int c = 0; c < 10; ++c) {
    const std::string x = std::to_string(-450 + c * 100 + (n % 7) * 5);
    body += "<chara id='c" + std::to_string(c) + "' pos='" + x + ",1550," + std::to_string(200 + c * 10) + "'" +
            (n % 4 == 1 && c == n % 10 ? " mn_duration='300'" : "") + "/>";
  }
  body += "<camera pos='" + std::to_string(n % 11) + ",0,0' interp='linear'/>";
  body += "<camera_rotation rot='" + std::to_string(n % 5) + "' duration='100'/>";
  body += "<chara_opacity id='c" + std::to_string(n % 10) + "' opacity='0.5'/>";
  body += "<movie_speed id='c0' fps='30'/><effect_flash duration='50' interval='50'/>";
  body += "<effect_gaussian apply_bg='true'/><fog density_near='0' density_far='0.5' depth_near='10' depth_far='900'/>";
  body += "<shooting_env/><shooting_bullet no='" + std::to_string(n % 3) + "'/>";
  if (n == 0) body += "<shooting_begin/>";
  return body;
}

AdvHolder<AdvTimeline> makeLane(int frames) {
  AdvHolder<AdvTimeline> lane = makeAdvTimeline(bench.player, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  for (int n = 0; n < frames; ++n) lane->push(record(100), bench.frame(sceneFrame(n % 200)), false, nullptr);
  return lane;
}

// The lane's state at its start, put back (outside the timing) whenever the clock reaches the end.
void rewindWhenDone(benchmark::State& state, AdvTimeline& lane, const AdvTimeline& start) {
  if (lane.tick() < lane.endTick()) return;
  state.PauseTiming();
  lane.copyStateFrom(start);
  state.ResumeTiming();
}

void laneFrame(benchmark::State& state, int frames) {
  if (!bench.make()) return state.SkipWithError("no instance");
  AdvHolder<AdvTimeline> start = makeLane(frames);
  AdvHolder<AdvTimeline> lane = makeLane(frames);
  for (auto _ : state) {
    lane->update(kFrame);
    lane->updateLayers(kFrame, true);
    rewindWhenDone(state, *lane, *start);
  }
  state.counters["frames"] = benchmark::Counter(double(lane->frameCount()));
}

void BM_LaneUpdate200Frames(benchmark::State& state) { laneFrame(state, 200); }
BENCHMARK(BM_LaneUpdate200Frames)->Unit(benchmark::kMicrosecond);

void BM_LaneUpdate1000Frames(benchmark::State& state) { laneFrame(state, 1000); }
BENCHMARK(BM_LaneUpdate1000Frames)->Unit(benchmark::kMicrosecond);

// The characters of both scenes, in name order.
void charasOf(const AdvTimeline& lane, std::vector<const void*>& out) {
  out.clear();
  for (int i = 0; i < 2; ++i) {
    if (const AdvTimelineScene* layer = lane.layer(i)) {
      for (const auto& [name, chara] : layer->charas()) out.push_back(chara.get());
    }
  }
}

// The evaluation alone, with the allocations it makes once the scenes hold every object. A chara
// command of the next frame is a new definition, which gets a new character (with its drawer and
// texture): allocations/without_new_chara counts the evaluations that make none, and
// allocations/new_chara what each new character costs.
void BM_LaneEvaluation(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  AdvHolder<AdvTimeline> start = makeLane(200);
  AdvHolder<AdvTimeline> lane = makeLane(200);
  for (int i = 0; i < 120; ++i) lane->update(kFrame);
  int64_t allocations = 0;
  int64_t plain = 0;
  int64_t plainAllocations = 0;
  int64_t newCharas = 0;
  std::vector<const void*> before, after;
  before.reserve(64);
  after.reserve(64);
  for (auto _ : state) {
    charasOf(*lane, before);
    {
      AllocationCount count;
      lane->update(kFrame);
      allocations += sAllocations;
      charasOf(*lane, after);
      int64_t made = 0;
      // The names stay the same; a character replaced under its name is a new one (made before the
      // one it replaces is released, so never at its address).
      for (size_t i = 0; i < after.size(); ++i) made += i >= before.size() || after[i] != before[i] ? 1 : 0;
      newCharas += made;
      if (made == 0) {
        ++plain;
        plainAllocations += sAllocations;
      }
    }
    rewindWhenDone(state, *lane, *start);
  }
  state.counters["allocations/evaluation"] = benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["allocations/without_new_chara"] = benchmark::Counter(plain ? double(plainAllocations) / double(plain) : 0.0);
  state.counters["allocations/new_chara"] =
      benchmark::Counter(newCharas ? double(allocations - plainAllocations) / double(newCharas) : 0.0);
}
BENCHMARK(BM_LaneEvaluation)->Unit(benchmark::kMicrosecond);

// A frame of 20 commands (the 10 charas, camera, roll, opacity, movie speed, flash, gaussian, fog and
// gunfire) pushed into a lane; the lane is reset (outside the timing) every 200 pushes.
void BM_Push20Commands(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  std::vector<AdvFrameCommands> frames;
  for (int n = 1; n <= 200; ++n) frames.push_back(bench.frame(sceneFrame(n)));
  AdvHolder<AdvTimeline> lane = makeAdvTimeline(bench.player, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  size_t next = 0;
  for (auto _ : state) {
    lane->push(record(100), frames[next], false, nullptr);
    if (++next == frames.size()) {
      state.PauseTiming();
      lane->reset();
      next = 0;
      state.ResumeTiming();
    }
  }
  state.counters["commands"] = benchmark::Counter(double(frames[0].commands.size()));
}
BENCHMARK(BM_Push20Commands)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
