// The texture loader on a windowless device: a model's 256 textures (256 x 256 RGBA8 ".txb" files)
// loaded as one batch on the loader's workers against the same files loaded one by one on one
// thread; and a light profile baked into its 1024 x 1024 texture (the sampling alone, and the whole
// creation from the ".ies.zpk" file), against a budget of 50 ms.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/device.h"
#include "zu/gfx/ies.h"
#include "engine/framework/tests/texture_images.h"
#include "engine/gfx/tests/gfx_ies_util.h"

namespace {

constexpr int kTextures = 256;
// Side in texels of each square texture; OneByOne loads the same files as ModelBatch, so the two
// rows stay comparable when this or the count changes.
constexpr uint32_t kSide = 256;

// A photometric-sized profile: vertical angles every 2.5 degrees, horizontal every 5.
std::vector<uint8_t> iesImage() {
  gfx::testing::IesProfile p = gfx::testing::iesGrid(1, gfx::testing::iesRange(0, 180, 2.5f), gfx::testing::iesRange(0, 360, 5));
  p.maxRadiance = 1.0f;
  return gfx::testing::iesImage(p);
}

// Shared by the rows that need a device. The constructor writes the input files first, then starts
// the device and the loader that holds a pointer to it.
struct World {
  World() {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    zuLogSetLevelThreshold(100000);
    // The process id keeps two runs at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("gfw_textureloader_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "model");
    zuPath::setSchemeDir("ws", folder.c_str());
    for (int i = 0; i < kTextures; ++i) {
      // The index is passed as a byte, so 256 files get the distinct values 0 to 255; a larger
      // count would wrap and repeat them.
      const std::vector<uint8_t> bytes = texture_images::txb(kSide, kSide, uint8_t(i));
      names.push_back("t" + std::to_string(i) + ".png");
      std::ofstream(folder / "model" / (names.back() + ".txb"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::vector<uint8_t> ies = iesImage();
    std::ofstream(folder / "lamp.ies.zpk", std::ios::binary).write(reinterpret_cast<const char*>(ies.data()), ies.size());
    // Pointers are taken only once names is full: growing the vector moves its strings, and a
    // short name such as "t0.png" can be stored inside the string object, so an earlier c_str()
    // could dangle.
    for (const std::string& n : names) pointers.push_back(n.c_str());
    zuDeviceSettings settings;
    settings.width = settings.height = 64;
    device.initialise(settings);
    loader = new zu::gfw::zuTextureLoaderImpl(&device, false);
  }
  // The loader goes before the device it points to is terminated. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  ~World() {
    device.present(true);
    delete loader;
    device.terminate();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::vector<std::string> names;
  std::vector<const char*> pointers;
  zuDevice device;
  zu::gfw::zuTextureLoaderImpl* loader = nullptr;
};

World& world() {
  // Built on the first call, which each caller makes before its timing loop, so setup is not
  // measured.
  static World w;
  return w;
}

void ModelBatch(benchmark::State& state) {
  World& w = world();
  const zuFileKey model = zuFileKey::of("ws://model/m.scn");
  for (auto _ : state) {
    std::vector<zuGrab<zuTexture>> textures = w.loader->registerModel(model, w.pointers.data(), kTextures, "ws://model");
    benchmark::DoNotOptimize(textures.data());
    state.PauseTiming();
    // Cleared while paused; otherwise the vector's destructor would release the textures after
    // timing resumes.
    textures.clear();
    w.device.present(true);
    state.ResumeTiming();
  }
  state.counters["workers"] = w.loader->workerCount();
}
// Wall time is needed because CPU time of the calling thread would leave out the workers' share.
BENCHMARK(ModelBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneByOne(benchmark::State& state) {
  World& w = world();
  const zuFileKey model = zuFileKey::of("ws://model/m.scn");
  // Registers the model with no names before timing, so the loop alone requests the textures.
  w.loader->registerModel(model, nullptr, 0, "ws://model");
  for (auto _ : state) {
    std::vector<zuGrab<zuTexture>> textures;
    for (const char* name : w.pointers) textures.push_back(w.loader->loadModelTexture(model, name));
    benchmark::DoNotOptimize(textures.data());
    state.PauseTiming();
    textures.clear();
    w.device.present(true);
    state.ResumeTiming();
  }
}
BENCHMARK(OneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void IesBake1024(benchmark::State& state) {
  const std::vector<uint8_t> image = iesImage();
  zuIES ies;
  ies.loadImage(image.data(), image.size(), "bench.ies");
  // One float per texel, 1024 x 1024 x 4 bytes = 4 MiB, allocated once and reused by every pass.
  std::vector<float> texels(1024 * 1024);
  for (auto _ : state) {
    ies.bake(texels.data(), 1024);
    benchmark::DoNotOptimize(texels.data());
  }
  // A constant printed beside the measured time; nothing here fails when it is exceeded.
  state.counters["budget_ms"] = 50;
}
BENCHMARK(IesBake1024)->Unit(benchmark::kMillisecond);

void IesTexture1024(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // The path omits the ".zpk" ending of the file World wrote.
    zuGrab<zuTexture> texture = createIESTexture(&w.device, "ws://lamp.ies", 1024);
    benchmark::DoNotOptimize(texture.get());
    state.PauseTiming();
    texture.reset();
    w.device.present(true);
    state.ResumeTiming();
  }
  state.counters["budget_ms"] = 50;
}
BENCHMARK(IesTexture1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
