// Camera preset loads against a plain pack read of the same file. A full preset (every key, a tone
// curve) lies as YAML in a workspace folder; both sides read "<file>.zpk" through the resource file
// provider, which makes the pack from the YAML text, so the difference is the preset reader's own
// work: the lookups of every key and the block's fields. Goal: within 2x of the plain read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/engine_allocator_main.h"
#include "zu/foundation/memory.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/pack/packfile.h"

namespace {

// A workspace with one full preset, and the resource file provider, for the program's run.
struct Workspace {
  Workspace() {
    root = std::filesystem::temp_directory_path() / ("preset_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "presets");
    std::string yaml;
    int i = 0;
    for (const char* key : zu::gfw::zuCameraPresetKeys())
      yaml += std::string("\"") + key + "\": [" + std::to_string(++i % 7) + ", 0.5, 1, 0.25]\n";
    yaml += "iblTextureName: studio\nmotionBlurExposureTime: 20\ntonecurve:\n";
    for (const char* channel : {"red", "green", "blue"})
      yaml += std::string("  ") + channel + ": [{cx: 0, cy: 0}, {cx: 0.4, cy: 0.6}, {cx: 1, cy: 1}]\n";
    std::ofstream(root / "presets" / "full.yaml") << yaml;
    zuPath::setSchemeDir("ws", root.c_str());
    provider.reset(new zu::amf::zuResourceFileProvider(false));
  }
  ~Workspace() {
    provider.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  std::unique_ptr<zu::amf::zuResourceFileProvider> provider;
};

// Made in main, inside the engine allocator's lifetime.
Workspace* workspace_ = nullptr;
Workspace& workspace() { return *workspace_; }

void PresetLoad(benchmark::State& state) {
  workspace();
  std::unique_ptr<zu::gfw::zuCameraParameters> params(new zu::gfw::zuCameraParameters());
  zu::gfw::zuRendererSettings settings;
  zu::gfw::zuCameraPresetExtras extras;
  for (auto _ : state) {
    const bool loaded = zu::gfw::zuLoadCameraPresetFile("ws://presets/full.yaml", *params, &settings, extras);
    if (!loaded) state.SkipWithError("the preset did not load");
    benchmark::DoNotOptimize(params->exposure);
  }
}
BENCHMARK(PresetLoad)->Name("Preset/load")->Unit(benchmark::kMicrosecond);

void PlainPackRead(benchmark::State& state) {
  workspace();
  for (auto _ : state) {
    zuPackFile file;
    if (!file.load("ws://presets/full.yaml.zpk")) state.SkipWithError("the pack did not load");
    benchmark::DoNotOptimize(file.root().cursor());
  }
}
BENCHMARK(PlainPackRead)->Name("Preset/plainPackRead")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv, workspace_); }
