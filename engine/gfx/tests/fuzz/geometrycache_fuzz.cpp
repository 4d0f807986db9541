// Feeds geometry caches with their side-car packs to the player's load and to the read jobs (without a
// device: every frame is read, nothing goes to a GPU). An input is a 16-bit side-car length, the
// side-car's bytes and the cache's bytes, served from memory through the host file functions. Seeded
// with the hand-made caches, the baker's caches and side-cars.
//
//   geometrycache_fuzz [seconds=60] [seed]

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "qel_build_paths.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/gfx/geometrycache.h"
#include "engine/gfx/tests/gfx_geometrycache_util.h"
#include "engine/gfx/tools/geometrycache_writer.h"

namespace {

using zu::gfx::scene::zuGeometryCacheManager;
using zu::gfx::scene::zuGeometryCachePlayer;

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The two files of the current input.
struct MemoryFiles {
  static inline std::vector<uint8_t> sideCar, cache;
  struct Open {
    const std::vector<uint8_t>* bytes;
    size_t position;
  };
  static const std::vector<uint8_t>* find(const char* path) {
    const std::string p(path);
    if (p == "/fuzz/c.abc.zpk") return sideCar.empty() ? nullptr : &sideCar;
    if (p == "/fuzz/c.cba") return &cache;
    return nullptr;
  }
  static zuFileHooks hooks() {
    zuFileHooks h;
    h.open = [](void*, const char* path) -> zuFileHandle {
      const std::vector<uint8_t>* bytes = find(path);
      return bytes ? new Open{bytes, 0} : nullptr;
    };
    h.close = [](void*, zuFileHandle f) { delete static_cast<Open*>(f); };
    h.read = [](void*, zuFileHandle f, void* to, uint32_t n) -> int64_t {
      Open* o = static_cast<Open*>(f);
      const size_t available = o->position < o->bytes->size() ? o->bytes->size() - o->position : 0;
      const size_t count = std::min<size_t>(n, available);
      if (count) std::memcpy(to, o->bytes->data() + o->position, count);
      o->position += count;
      return int64_t(count);
    };
    h.seek = [](void*, zuFileHandle f, uint32_t offset, int) { static_cast<Open*>(f)->position = offset; };
    h.size = [](void*, const char* path) -> uint64_t {
      const std::vector<uint8_t>* bytes = find(path);
      return bytes ? bytes->size() : 0;
    };
    h.exists = [](void*, const char* path) { return find(path) != nullptr; };
    h.isDirectory = [](void*, const char* path) { return std::string(path) == "/fuzz"; };
    return h;
  }
};

std::vector<uint8_t> input(const std::vector<uint8_t>& sideCar, const std::vector<uint8_t>& cache) {
  std::vector<uint8_t> out = {uint8_t(sideCar.size()), uint8_t(sideCar.size() >> 8)};
  out.insert(out.end(), sideCar.begin(), sideCar.end());
  out.insert(out.end(), cache.begin(), cache.end());
  return out;
}

uint32_t word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  using namespace gfx::testing;
  const std::filesystem::path baked = std::filesystem::path(QEL_BAKED_SCENES_DIR) / "cache";
  scenebake::GeometryCacheSideCar full;
  full.path = "c.cba";
  full.start = 2000;
  full.end = 40000;
  full.loop = false;
  full.startOffset = {1000, 3000};
  const std::vector<uint8_t> sideCar = scenebake::writeGeometryCacheSideCar(full);
  std::vector<std::vector<uint8_t>> seeds = {
      input({}, rawThreeFrames().bytes()),
      input({}, lz4TwoFrames().bytes()),
      input(sideCar, rawThreeFrames().bytes()),
      input(readFile(baked / "redirected.abc.zpk"), lz4TwoFrames().bytes()),
  };
  // The baker's smaller caches, cut to their first frames.
  for (const char* name : {"wave_small_lz4.cba", "wave_lz4.cba"}) {
    std::vector<uint8_t> cache = readFile(baked / name);
    if (cache.size() > 44 + 60) {
      const uint32_t frames = 3;
      std::memcpy(cache.data() + 20, &frames, 4);
      const uint32_t end = word(cache, 44 + 40 + 12) + word(cache, 44 + 40 + 16);
      cache.resize(std::min<size_t>(cache.size(), end));
    }
    seeds.push_back(input({}, cache));
  }
  zuFileHooks::install(MemoryFiles::hooks());
  zuGeometryCacheManager manager;
  manager.initialize(nullptr, 1);
  manager.setTransferWaitLimit(std::chrono::milliseconds(50));
  const int result = gfx::fuzz::loop(argc, argv, seeds, [&manager](const std::vector<uint8_t>& in) {
    if (in.size() < 2) return;
    const size_t sideLength = std::min<size_t>(in[0] | (in[1] << 8), in.size() - 2);
    MemoryFiles::sideCar.assign(in.begin() + 2, in.begin() + 2 + std::ptrdiff_t(sideLength));
    MemoryFiles::cache.assign(in.begin() + 2 + std::ptrdiff_t(sideLength), in.end());
    // Read buffers are as large as the header's capacities say: a file asking for more than a few
    // MiB is the allocator's concern, not the reader's.
    const std::vector<uint8_t>& c = MemoryFiles::cache;
    const uint64_t asked = uint64_t(word(c, 24)) * 68 + uint64_t(word(c, 28)) * 4 + word(c, 36);
    if (asked > (8u << 20)) return;
    zuGeometryCachePlayer* player = manager.createGeometryCache("/fuzz/c.abc");
    if (player) {
      manager.update();
      player->setState(zuGeometryCachePlayer::STATE_PLAYING);
      for (int step = 0; step < 4; ++step) {
        player->advance(2000);
        manager.update();
        manager.transfer(nullptr);
      }
      manager.destroyGeometryCache(player);
    }
    manager.update();
    manager.destroyStep();
  });
  manager.shutdown();
  zuFileHooks::uninstall();
  return result;
}
