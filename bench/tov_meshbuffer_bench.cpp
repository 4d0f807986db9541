// The host's mesh read-back against a plain copy of what it hands out, over the baker's load
// benchmark model in its keyed form (200 meshes, 500,000 vertices): Actor2::readMeshBuffer reads the
// file and walks its meshes, calling back once per draw block; the copy moves the same vertex and
// index streams with memcpy; the file read alone and the walk over the file in memory show where the
// read-back's time goes. Goal: the read-back within 1.2x of the copy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/tov/src/tov_meshbuffer.h"
#include "bench/engine_allocator_main.h"
#include "qel_build_paths.h"
#include "zu/amf/actorpiece.h"
#include "zu/fs/fileprovider.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packvar.h"
#include "zu/tov/actor.h"

namespace {

const std::string kModel = std::string(QEL_MESHBUFFER_BENCH_MODEL);   // without ".scn"

// The streams the model holds, read once: each vertex blob's and index array's bytes.
struct MeshBufferBenchStreams {
  std::vector<std::vector<uint8_t>> streams;
  size_t bytes = 0;

  MeshBufferBenchStreams() {
    std::ifstream in(kModel + ".scn", std::ios::binary);
    const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
    const zuPackVar root = zuPackVar::fromBytes(file.data(), file.size());
    for (zuPackVar v = root.find(zuKey("vertices")).begin(); v.isok(); ++v) {
      const zuPackVar data = v.find(zuKey("data"));
      const auto* p = static_cast<const uint8_t*>(data.blobData());
      streams.emplace_back(p, p + data.size());
    }
    for (zuPackVar i = root.find(zuKey("indices")).begin(); i.isok(); ++i) {
      const uint8_t* p = pack_array_data(i.valuePosition(), i.end());
      streams.emplace_back(p, p + i.size() * i.stride());
    }
    for (const auto& s : streams) bytes += s.size();
  }
};

void MemcpyOfTheStreams(benchmark::State& state) {
  const MeshBufferBenchStreams source;
  if (source.bytes == 0) return state.SkipWithError("the model could not be read");
  std::vector<uint8_t> target(source.bytes);
  for (auto _ : state) {
    size_t at = 0;
    for (const auto& s : source.streams) {
      std::memcpy(target.data() + at, s.data(), s.size());
      at += s.size();
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.bytes));
}
BENCHMARK(MemcpyOfTheStreams)->Unit(benchmark::kMillisecond);

void HostReadMeshBuffer(benchmark::State& state) {
  zuGrab<zu::amf::zuActorPiece> piece = zu::amf::zuActorPiece::create();
  piece->setFilename(zuInternedString(kModel.c_str()));
  tov::Actor2* actor = reinterpret_cast<tov::Actor2*>(static_cast<zu::sg::zuMatter*>(piece.get()));
  struct Seen {
    uint64_t blocks = 0, vertices = 0;
  } seen;
  const tov::ReadMeshBufferArgs args{[](const tov::ReadMeshBufferBlock* b, void* user) {
                                       Seen& s = *static_cast<Seen*>(user);
                                       ++s.blocks;
                                       s.vertices += b->vertices->vertexCount;
                                     },
                                     &seen};
  for (auto _ : state) {
    actor->readMeshBuffer(args);
    benchmark::DoNotOptimize(seen);
  }
  if (seen.blocks == 0) return state.SkipWithError("no block was handed out");
  state.counters["blocks"] = double(seen.blocks) / double(state.iterations());
  state.counters["vertices"] = double(seen.vertices) / double(state.iterations());
  const MeshBufferBenchStreams source;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.bytes));
}
BENCHMARK(HostReadMeshBuffer)->Unit(benchmark::kMillisecond);

// The read-back's floor: the file read alone, through the same file layer.
void FileReadAlone(benchmark::State& state) {
  const std::string path = kModel + ".scn";
  for (auto _ : state) {
    zuMemoryBuffer::Handle data;
    zuFileProvider::open(data, path.c_str(), 0, 16);
    if (!data) return state.SkipWithError("the model could not be read");
    benchmark::DoNotOptimize(data->data());
  }
}
BENCHMARK(FileReadAlone)->Unit(benchmark::kMillisecond);

// The read-back's own share: the walk over the file's pack already in memory.
void WalkAlone(benchmark::State& state) {
  zuMemoryBuffer::Handle data;
  zuFileProvider::open(data, (kModel + ".scn").c_str(), 0, 16);
  if (!data) return state.SkipWithError("the model could not be read");
  const zuPackVar root = zuPackVar::fromBuffer(data.get());
  uint64_t blocks = 0;
  const tov::ReadMeshBufferArgs args{[](const tov::ReadMeshBufferBlock*, void* user) { ++*static_cast<uint64_t*>(user); },
                                     &blocks};
  for (auto _ : state) {
    tovWalkMeshBuffers(root, nullptr, nullptr, args, "grid200.scn");
    benchmark::DoNotOptimize(blocks);
  }
  if (blocks == 0) state.SkipWithError("no block was handed out");
}
BENCHMARK(WalkAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
