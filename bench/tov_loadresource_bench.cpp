// Resource loads and the resource file provider: 1000 texture loads settled by four loader workers
// (new files, and loads of a texture already held), and a 1 MiB file read through the provider
// against the plain whole-file read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"
#include "zu/gfw/rendererwithoutpass.h"   // TOV_RODUVA: the full build's interface

namespace {

namespace fs = std::filesystem;

// The directory is made once, on the first call, by the static's initializer. The process id in
// its name keeps two runs at the same time apart, and main removes the whole tree at the end.
fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tov_load_bench_" + std::to_string(getpid()));
    fs::create_directories(d / "ws");
    return d;
  }();
  return dir;
}

// A windowless instance without a GPU whose textures are bare matters built from their files.
tovInstanceData* startInstance(int workers) {
  zuLogSetLevelThreshold(100000);
  tovSetRendererFactoryForTesting([]() -> zu::gfw::zuIRenderer* { return new zu::gfw::zuRendererWithoutPass(); });
  // Registered for kind 7, the kind load() asks for. The builder opens the file before making its
  // matter, so a build includes the cost of a read, and a file that does not open gives an empty
  // grab.
  tovSetResourceBuilder(7, tovResourceBuilder{[](tovInstanceData*, const char* path) -> zuGrab<zu::sg::zuMatter> {
                                                zuMemoryBuffer::Handle bytes;
                                                zuFileProvider::open(bytes, path, 0, 16);
                                                if (!bytes) return {};
                                                return zuGrab<zu::sg::zuMatter>(new zu::sg::zuMatter());
                                              },
                                              {}});
  // Kept in a named local because workspaceDir holds only its character pointer, which has to stay
  // valid through tovCreateInstance.
  const std::string ws = (scratch() / "ws").string();
  tovCreateInstanceArgs a{};
  a.version = 1013;
  a.workspaceDir = ws.c_str();
  a.width = a.height = 64;
  a.asyncLoaderWorkers = workers;
  // Larger than the 1000 loads a benchmark issues before it starts waiting.
  a.asyncLoaderQueueCapacity = 2048;
  tovInstanceData* in = nullptr;
  // Null on failure; both callers turn that into a skipped benchmark.
  return tovCreateInstance(&a, &in) == tovSUCCESS ? in : nullptr;
}

std::vector<std::string> textureFiles(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = "tex" + std::to_string(i) + ".png";
    const fs::path path = scratch() / "ws" / name;
    // The temporary stream is closed at the end of this statement, so the text is on file before a
    // load can open it.
    if (!fs::exists(path)) std::ofstream(path) << "pixels " << i;
    names.push_back("ws://" + name);
  }
  return names;
}

// The caller owns the returned handle and gives it back with tovHandleRelease. It starts as null,
// so it stays null if the call stores nothing.
tovHandleData* load(tovInstanceData* in, const std::string& path) {
  tovResourceArgs r{1302, path.c_str(), 7, nullptr, nullptr};
  tovHandleData* h = nullptr;
  tovLoadResource(in, &r, &h);
  return h;
}

// All 1000 loads are issued before the first wait, so the workers can overlap; waiting inside the
// first loop would measure them one after another.
void BM_ThousandNewTexturesSettled(benchmark::State& state) {
  tovInstanceData* in = startInstance(4);
  if (!in) return state.SkipWithError("no instance");
  const std::vector<std::string> names = textureFiles(1000);
  std::vector<tovHandleData*> handles(names.size());
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) handles[i] = load(in, names[i]);
    for (tovHandleData* h : handles) benchmark::DoNotOptimize(tovWaitResource(h, 0xFFFFFFFFu));
    // Releases are left out of the time, but they must happen in each iteration: otherwise the
    // next one would ask for textures whose handles are still held here.
    state.PauseTiming();
    for (tovHandleData* h : handles) tovHandleRelease(h);
    state.ResumeTiming();
  }
  tovDestroyInstance(in);
  state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
// Wall time is needed because the reading is done by loader workers, which the calling thread's
// CPU time does not count.
BENCHMARK(BM_ThousandNewTexturesSettled)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThousandLoadsOfAHeldTexture(benchmark::State& state) {
  tovInstanceData* in = startInstance(4);
  if (!in) return state.SkipWithError("no instance");
  const std::string name = textureFiles(1).front();
  // Loaded and settled before timing starts, and kept until after the loop, so the texture stays
  // referenced when each iteration releases its own 1000 handles.
  tovHandleData* held = load(in, name);
  tovWaitResource(held, 0xFFFFFFFFu);
  std::vector<tovHandleData*> handles(1000);
  for (auto _ : state) {
    for (tovHandleData*& h : handles) h = load(in, name);
    for (tovHandleData* h : handles) benchmark::DoNotOptimize(tovWaitResource(h, 0xFFFFFFFFu));
    // Timed here, unlike in the benchmark of new textures, so a figure covers load, wait and
    // release.
    for (tovHandleData* h : handles) tovHandleRelease(h);
  }
  tovHandleRelease(held);
  tovDestroyInstance(in);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandLoadsOfAHeldTexture)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::string megabyteFile() {
  const fs::path path = scratch() / "ws" / "one_mib.bin";
  if (!fs::exists(path)) {
    std::string bytes(1 << 20, '\0');
    // The multiplication alone repeats every 256 bytes; the shifted term adds one per 512 bytes,
    // so neighbouring stretches differ. Byte 0 is 0, byte 512 is 512 * 131 + 1, which narrows to
    // 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + (i >> 9));
    std::ofstream(path, std::ios::binary) << bytes;
  }
  return path.string();
}

void BM_MegabyteThroughTheProvider(benchmark::State& state) {
  const std::string path = megabyteFile();
  zu::amf::zuResourceFileProvider provider(false);
  for (auto _ : state) {
    // Declared inside the loop, so each read starts from an empty handle and dropping the previous
    // block is part of the time.
    zuMemoryBuffer::Handle block;
    zuFileProvider::open(block, path.c_str(), 0, 16);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(1) << 20));
}
BENCHMARK(BM_MegabyteThroughTheProvider)->Unit(benchmark::kMicrosecond);

void BM_MegabyteProviderDirect(benchmark::State& state) {
  const std::string path = megabyteFile();
  zu::amf::zuResourceFileProvider provider(false);
  for (auto _ : state) {
    zuMemoryBuffer::Handle block;
    // Calls the provider object itself, where the benchmark above goes through the static
    // zuFileProvider::open with the same path, 0 and 16.
    provider.provide(block, path.c_str(), 0, 16, false);
    benchmark::DoNotOptimize(block.get());
  }
}
BENCHMARK(BM_MegabyteProviderDirect)->Unit(benchmark::kMicrosecond);

void BM_MegabytePlainRead(benchmark::State& state) {
  const std::string path = megabyteFile();
  for (auto _ : state) {
    zuMemoryBuffer::Handle block;
    zuFile::readImmediate_(block, path.c_str(), 0, 16);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(1) << 20));
}
BENCHMARK(BM_MegabytePlainRead)->Unit(benchmark::kMicrosecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the scratch tree can be removed after the last
// benchmark. If none of those run needed the directory, scratch() creates it here just before it
// is deleted.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(scratch());
  return 0;
}
