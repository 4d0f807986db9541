// Timeline-source loads against a plain pack read of the same file. A source of 1000 clips (every
// kind, a quarter of them motion clips on four tracks) lies as YAML in a workspace folder; both sides
// read "<file>.zpk" through the resource file provider, which makes the pack from the YAML text, so
// the difference is the loader's own work: the elements' tags, track resolution, every clip's keys
// and the motion lookups (served from the motion-source cache after the first load). Goal: within 5x
// of the plain read. The same pair over the binary pack on disk ("bin.zutimeline.zpk") shows the
// loader's work without the text conversion, beside the floor of a safe load: the read with the
// pack's check.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tools/take_writer.h"
#include "zu/amf/resourcefileprovider.h"
#include "bench/engine_allocator_main.h"
#include "zu/foundation/memory.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/motionsource.h"
#include "zu/pack/packfile.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/propertydatabase.h"
#include "zu/tml/timelinesource.h"

namespace {

// The clip elements, one per kind in turn (motion clips twice as often).
std::string sourceText(int clips) {
  std::string yaml = "--- !Content\n- !Timeline {duration: 2000, repeat: true}\n";
  for (int t = 0; t < 4; ++t)
    yaml += "- !Track &t" + std::to_string(t) + " {target: [\"actor" + std::to_string(t) + ":actor\"]}\n";
  const char* const kinds[] = {
      "!MotionClip {source: \"ws://walk.editMA\", start: 2",
      "!NotifyClip {duration: 3, param: {event: step, strength: 2}",
      "!SoundClip {duration: 5, source: se/step",
      "!MotionClip {source: \"ws://walk.editMA\", duration: 12",
      "!EffectClip {duration: 8, scaling: 1.5, source: fx/spark, tag: hit, sender: actor0",
      "!PropertyClip {duration: 4, target: \"body:mesh.alpha\", start: 0, end: 1, resume_type: set",
      "!LoopClip {duration: 6, condition: wait, endTrigger: 2",
      "!ShowHideClip {show: true",
      "!MoveClip {duration: 9, start_pos: [0, 1, 2], end_pos: [3, 4, 5], end_rot: [0, 90, 0], curve_type: linear",
  };
  for (int i = 0; i < clips; ++i) {
    yaml += std::string("- ") + kinds[i % 9] + ", track: *t" + std::to_string(i % 4) + ", frame: " +
            std::to_string(i) + "}\n";
  }
  return yaml;
}

// A workspace with the source and its motion's take, the resource file provider, a property database
// and the motion-source cache, for the program's run.
struct Workspace {
  Workspace() {
    root = std::filesystem::temp_directory_path() / ("timelinesource_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    const std::string text = sourceText(1000);
    std::ofstream(root / "cut.zutimeline") << text;
    zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(text.c_str(), int64_t(text.size()), true);
    std::ofstream(root / "bin.zutimeline.zpk", std::ios::binary)
        .write(static_cast<const char*>(pack->data()), std::streamsize(pack->size()));
    scene_writers::TakeFields walk;
    walk.end = 30;
    const std::vector<uint8_t> take = scene_writers::takeFile(walk);
    std::ofstream(root / "walk.editMA.take", std::ios::binary).write(reinterpret_cast<const char*>(take.data()),
                                                                    std::streamsize(take.size()));
    zuPath::setSchemeDir("ws", root.c_str());
    provider.reset(new zu::amf::zuResourceFileProvider(false));
    database = new zu::sg::zuPropertyDatabase();
    motions.reset(new zu::gfw::zuMotionSourceCache());
  }
  ~Workspace() {
    motions.reset();
    database->destroy();
    provider.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  std::unique_ptr<zu::amf::zuResourceFileProvider> provider;
  zu::sg::zuPropertyDatabase* database = nullptr;
  std::unique_ptr<zu::gfw::zuMotionSourceCache> motions;
};

// Made in main, inside the engine allocator's lifetime.
Workspace* workspace_ = nullptr;

void SourceLoad(benchmark::State& state, const char* path) {
  // One load held throughout keeps the motion in the cache, as a running game's other holders do.
  zuGrab<zu::tml::zuTimelineSource> held = zu::tml::zuTimelineSource::loadFromFile(path);
  if (!held || held->data()->clips.size() != 1000) state.SkipWithError("the source did not load whole");
  for (auto _ : state) {
    zuGrab<zu::tml::zuTimelineSource> source = zu::tml::zuTimelineSource::loadFromFile(path);
    benchmark::DoNotOptimize(source.get());
  }
}
BENCHMARK_CAPTURE(SourceLoad, yaml, "ws://cut.zutimeline")->Name("TimelineSource/load1000")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SourceLoad, pack, "ws://bin.zutimeline")
    ->Name("TimelineSource/load1000FromPack")
    ->Unit(benchmark::kMicrosecond);

void PlainPackRead(benchmark::State& state, const char* path) {
  for (auto _ : state) {
    zuPackFile file;
    if (!file.load(path)) state.SkipWithError("the pack did not load");
    benchmark::DoNotOptimize(file.buffer());
  }
}
BENCHMARK_CAPTURE(PlainPackRead, yaml, "ws://cut.zutimeline.zpk")
    ->Name("TimelineSource/plainPackRead")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainPackRead, pack, "ws://bin.zutimeline.zpk")
    ->Name("TimelineSource/plainPackReadFromPack")
    ->Unit(benchmark::kMicrosecond);

// The read with the one walk the loader makes before it reads anything (the pack's check): the floor of
// a safe load of this file.
void CheckedPackRead(benchmark::State& state) {
  for (auto _ : state) {
    zuMemoryBuffer::Handle bytes;
    zuFileProvider::open(bytes, "ws://bin.zutimeline.zpk", 0, 16);
    const zuPackVar root = bytes ? zuPackVar::fromBuffer(bytes.get()) : zuPackVar();
    if (!root.validate()) state.SkipWithError("the pack is not well formed");
  }
}
BENCHMARK(CheckedPackRead)->Name("TimelineSource/checkedPackReadFromPack")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv, workspace_); }
