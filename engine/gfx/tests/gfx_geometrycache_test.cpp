// Geometry caches on the software GPU: hand-made raw and LZ4 files and the baker's caches streamed
// frame by frame, each upload read back from the GPU buffers; chunked transfers of large frames on a
// job group; the side-car; files refused at load; a read that fails or stalls; the clock; shutdown.

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_geometrycache_util.h"
#include "qel_build_paths.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/thread.h"
#include "zu/fs/file.h"
#include "zu/gfx/geometrycache.h"
#include "engine/gfx/tools/geometrycache_writer.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuGeometryCacheManager;
using zu::gfx::scene::zuGeometryCachePlayer;
namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readBack(zuBuffer* buffer, uint32_t size) {
  std::vector<uint8_t> out(size);
  if (size) {
    EXPECT_EQ(zvkReadBuffer(buffer->getZvkBuffer(), 0, size, out.data()), zvkSUCCESS);
  }
  return out;
}

const fs::path kBaked = fs::path(QEL_BAKED_SCENES_DIR) / "cache";

class GeometryCacheTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    static int counter = 0;
    dir_ = fs::path(::testing::TempDir()) / ("cba_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    manager_ = std::make_unique<zuGeometryCacheManager>();
    manager_->initialize(device_, 2);
    manager_->setTransferWaitLimit(std::chrono::seconds(5));
  }
  void TearDown() override {
    manager_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    GfxDeviceTest::TearDown();
  }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    writeFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }

  // Shows `frame` and runs frames until the player has transferred it (the reads are asynchronous).
  void show(zuGeometryCachePlayer* player, int32_t frame, zuJobGroup* group = nullptr) {
    player->setCurrentFrame(frame);
    for (int i = 0; i < 200 && player->lastTransferredFrame() != frame; ++i) {
      manager_->update();
      manager_->transfer(group);
      manager_->destroyStep();
    }
    ASSERT_EQ(player->lastTransferredFrame(), frame);
  }

  // The GPU buffers' bytes of the frame last transferred, vertices then indices.
  std::vector<uint8_t> uploaded(zuGeometryCachePlayer* player) {
    std::vector<uint8_t> bytes = readBack(player->vertexBuffer(), player->vertexCount() * player->vertexStride());
    const std::vector<uint8_t> indices = readBack(player->indexBuffer(), player->indexCount() * 4);
    bytes.insert(bytes.end(), indices.begin(), indices.end());
    return bytes;
  }

  fs::path dir_;
  std::unique_ptr<zuGeometryCacheManager> manager_;
};

// What the GPU must hold for a frame: its vertex bytes and its index bytes.
std::vector<uint8_t> expected(const CbaFrame& f) {
  std::vector<uint8_t> out(f.vertices);
  for (uint32_t i : f.indices) put32(out, i);
  return out;
}

TEST_F(GeometryCacheTest, HandMadeRawAndLz4FilesStreamEveryFrameToTheGpu) {
  struct Case {
    const char* name;
    CbaFile file;
    uint32_t stride;
  };
  const Case cases[] = {{"raw68", rawThreeFrames(), 68}, {"lz4_36", lz4TwoFrames(), 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.file.bytes();
    ASSERT_LT(bytes.size(), 4096u);
    zuGeometryCachePlayer* player = manager_->createGeometryCache(write(std::string(c.name) + ".cba", bytes).c_str());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->vertexStride(), c.stride);
    EXPECT_EQ(player->frameCount(), c.file.frames.size());
    EXPECT_EQ(player->vertexBuffer()->getDataSize(), c.file.vertexCapacity * c.stride);
    EXPECT_EQ(player->indexBuffer()->getDataSize(), c.file.indexCapacity * 4);
    std::vector<uint8_t> previousVertices;
    for (int32_t frame = 0; frame < int32_t(c.file.frames.size()); ++frame) {
      SCOPED_TRACE(frame);
      const CbaFrame& f = c.file.frames[size_t(frame)];
      show(player, frame);
      EXPECT_EQ(player->vertexCount(), f.vertices.size() / c.stride);
      EXPECT_EQ(player->indexCount(), f.indices.size());
      if (f.indices.empty()) {
        // Too few index bytes to draw: the counts follow the frame, the buffers keep the last one.
        EXPECT_EQ(readBack(player->vertexBuffer(), uint32_t(previousVertices.size())), previousVertices);
      } else {
        EXPECT_EQ(uploaded(player), expected(f));
        previousVertices = f.vertices;
      }
    }
    manager_->destroyGeometryCache(player);
  }
}

// The baker's grid, raw and LZ4, in both vertex sizes: every frame's upload has the checksum of the
// raw file's frame (the LZ4 files hold the same frames).
TEST_F(GeometryCacheTest, BakedCachesUploadTheRawFramesBytes) {
  for (const char* pair : {"wave|wave_lz4", "wave_small|wave_small_lz4"}) {
    const std::string names(pair);
    const std::string rawName = names.substr(0, names.find('|')), lz4Name = names.substr(names.find('|') + 1);
    const std::vector<uint8_t> raw = readFile(kBaked / (rawName + ".cba"));
    ASSERT_GT(raw.size(), 44u);
    for (const std::string& name : {rawName, lz4Name}) {
      SCOPED_TRACE(name);
      zuGeometryCachePlayer* player = manager_->createGeometryCache((kBaked / (name + ".cba")).c_str());
      ASSERT_NE(player, nullptr);
      EXPECT_EQ(player->compressed(), name == lz4Name);
      EXPECT_EQ(player->frameCount(), 30u);
      for (int32_t frame : {0, 1, 17, 29, 0}) {
        const zu::gfx::scene::zuGeometryCacheFrame& f = player->frame(uint32_t(frame));
        uint32_t offset = 0;
        std::memcpy(&offset, raw.data() + 44 + 20 * frame + 12, 4);
        const uint32_t length = f.vertexBytes + f.indexBytes;
        show(player, frame);
        const std::vector<uint8_t> got = uploaded(player);
        ASSERT_EQ(got.size(), length);
        EXPECT_EQ(zuCrc32(got.data(), got.size()), zuCrc32(raw.data() + offset, length)) << "frame " << frame;
      }
      manager_->destroyGeometryCache(player);
    }
  }
}

// Frames of 256 KiB and more go up in chunks copied by the job group's jobs; the result is the same
// as the direct upload.
// The process's global job manager for one test.
struct GlobalJobs {
  zuJobManager jobs;
  GlobalJobs() { jobs.createGlobal(64); }
  ~GlobalJobs() { jobs.destroyGlobal(); }
};

TEST_F(GeometryCacheTest, LargeFramesGoUpInChunksOnTheJobGroup) {
  GlobalJobs global;
  zuJobGroup group;
  zuGeometryCachePlayer* chunked = manager_->createGeometryCache((kBaked / "wave_big_lz4.cba").c_str());
  zuGeometryCachePlayer* direct = manager_->createGeometryCache((kBaked / "wave_big_lz4.cba").c_str());
  ASSERT_NE(chunked, nullptr);
  ASSERT_NE(direct, nullptr);
  ASSERT_GE(chunked->frame(0).total() >> 18, 2u);
  for (int32_t frame : {0, 3, 5}) {
    show(chunked, frame, &group);
    show(direct, frame);
    EXPECT_EQ(chunked->vertexCount(), 90u * 90u);
    EXPECT_EQ(uploaded(chunked), uploaded(direct)) << "frame " << frame;
  }
  manager_->destroyGeometryCache(chunked);
  manager_->destroyGeometryCache(direct);
  manager_->update();
  manager_->destroyStep();
}

// A frame of more than 256 chunks would overflow the chunk table: it goes up directly.
TEST_F(GeometryCacheTest, AFrameBeyondTheChunkTableGoesUpDirectly) {
  const uint32_t vertices = (257u << 18) / 68 + 1;
  const std::string path = (dir_ / "huge.cba").string();
  {
    CbaFile f;
    f.vertexCapacity = vertices;
    f.indexCapacity = 3;
    f.frames = {{{}, {}, {}, {}}};
    std::vector<uint8_t> head = f.bytes();
    // The frame's sizes, then its data written sparsely: the first and last vertex bytes marked.
    const uint32_t vertexBytes = vertices * 68;
    std::memcpy(head.data() + 44, &vertexBytes, 4);
    const uint32_t indexBytes = 12;
    std::memcpy(head.data() + 48, &indexBytes, 4);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    out.put(char(0x5A));
    out.seekp(std::streamoff(head.size() + vertexBytes - 1));
    out.put(char(0xA5));
    const uint32_t indices[3] = {0, 1, 2};
    out.write(reinterpret_cast<const char*>(indices), 12);
  }
  zuGeometryCachePlayer* player = manager_->createGeometryCache(path.c_str());
  ASSERT_NE(player, nullptr);
  ASSERT_GT(player->frame(0).total() >> 18, zuGeometryCacheManager::kChunkTableSize);
  zuJobGroup group;
  show(player, 0, &group);
  EXPECT_EQ(player->vertexCount(), vertices);
  const std::vector<uint8_t> first = readBack(player->vertexBuffer(), 1);
  uint8_t last = 0;
  ASSERT_EQ(zvkReadBuffer(player->vertexBuffer()->getZvkBuffer(), vertices * 68 - 1, 1, &last), zvkSUCCESS);
  EXPECT_EQ(first[0], 0x5A);
  EXPECT_EQ(last, 0xA5);
  EXPECT_EQ(readBack(player->indexBuffer(), 12), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  manager_->destroyGeometryCache(player);
}

TEST_F(GeometryCacheTest, FilesTheHeaderCannotHoldAreRefusedAtLoad) {
  struct Case {
    const char* name;
    void (*edit)(CbaFile&);
    const char* line;
  };
  const Case cases[] = {
      {"wrong magic", [](CbaFile& f) { f.magic[3] = 'X'; }, "is not a geometry cache"},
      {"no frames", [](CbaFile& f) { f.frames.clear(); }, "GeometryCache is empty: "},
      {"vertices over capacity", [](CbaFile& f) { f.vertexCapacity = 3; }, "does not fit the sizes its header gives"},
      {"indices over capacity", [](CbaFile& f) { f.indexCapacity = 5; }, "does not fit the sizes its header gives"},
      {"frame table past the end", [](CbaFile& f) { f.frames.resize(1); f.frames[0] = {}; f.vertexCapacity = 0; },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CbaFile f = rawThreeFrames();
    c.edit(f);
    std::vector<uint8_t> bytes = f.bytes();
    if (!c.line) bytes.resize(44 + 10);   // the frame table cut short
    CapturedLog log;
    const std::string path = write("refused.cba", bytes);
    EXPECT_EQ(manager_->createGeometryCache(path.c_str()), nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, "ジオメトリキャッシュのアセットが読み込めませんでした (" + path + ")"), 1);
    if (c.line) {
      bool found = false;
      for (const auto& [level, line] : log.startingWith(""))
        found |= line.find(c.line) != std::string::npos;
      EXPECT_TRUE(found) << c.line;
    }
    // Only the destroy queue holds it, and the next steps free it.
    EXPECT_EQ(manager_->pendingDestroyCount(), 1u);
    manager_->update();
    manager_->destroyStep();
    EXPECT_EQ(manager_->pendingDestroyCount(), 0u);
    EXPECT_EQ(manager_->activeCount(), 0u);
  }
  CbaFile lz4 = lz4TwoFrames();
  lz4.compressedSizeOverride = lz4.compressedCapacity + 1;
  EXPECT_EQ(manager_->createGeometryCache(write("bigblock.cba", lz4.bytes()).c_str()), nullptr);
  EXPECT_EQ(manager_->createGeometryCache((dir_ / "missing.cba").c_str()), nullptr);
}

// A frame whose block does not decompress to its size is a failed read: the GPU keeps the frame before.
TEST_F(GeometryCacheTest, AFrameThatFailsToDecompressKeepsThePreviousFrame) {
  CbaFile f = lz4TwoFrames();
  // Frame 1 claims one trailing byte its block does not produce.
  f.frames[1].trailing = {9};
  CapturedLog log;
  zuGeometryCachePlayer* player = manager_->createGeometryCache(write("short.cba", f.bytes()).c_str());
  ASSERT_NE(player, nullptr);
  show(player, 0);
  const std::vector<uint8_t> first = uploaded(player);
  show(player, 1);
  EXPECT_EQ(uploaded(player), first);
  EXPECT_EQ(player->vertexCount(), 4u);
  EXPECT_GE(log.startingWith("<zuGeometryCachePlayer::readOneFrame> frame 1 of").size(), 1u);
}

TEST_F(GeometryCacheTest, TheSideCarRedirectsAndSetsRangeLoopAndOffset) {
  zuGeometryCachePlayer* redirected = manager_->createGeometryCache((kBaked / "redirected.abc").c_str());
  ASSERT_NE(redirected, nullptr);
  EXPECT_TRUE(redirected->compressed());
  EXPECT_EQ(redirected->start(), 2000);
  EXPECT_EQ(redirected->end(), 40000);
  EXPECT_FALSE(redirected->loop());
  // [6000, 4000]: a range below zero counts as none.
  EXPECT_EQ(redirected->startOffset(), 6000);
  EXPECT_EQ(redirected->time(), 6000);
  EXPECT_TRUE(redirected->restart());
  manager_->destroyGeometryCache(redirected);

  struct Case {
    const char* name;
    scenebake::GeometryCacheSideCar side;
    int32_t start, end, offsetLow, offsetHigh;
  };
  write("plain.cba", rawThreeFrames().bytes());
  const Case cases[] = {
      {"none", {}, 0, 6000, 0, 0},
      {"a shorter end and a start below the file's", {{}, -500, 4000, {}, {}}, 0, 4000, 0, 0},
      {"an end past the file's", {{}, {}, 100000, {}, {}}, 0, 6000, 0, 0},
      {"an end before the start", {{}, 3000, 1000, {}, {}}, 3000, 3000, 3000, 3000},
      {"one offset", {{}, {}, {}, {}, {2500}}, 0, 6000, 2500, 2500},
      {"an offset range", {{}, {}, {}, {}, {1000, 3000}}, 0, 6000, 1000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir_ / "plain.abc.zpk", scenebake::writeGeometryCacheSideCar(c.side));
    zuGeometryCachePlayer* p = manager_->createGeometryCache((dir_ / "plain.abc").c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->start(), c.start);
    EXPECT_EQ(p->end(), c.end);
    EXPECT_TRUE(p->loop());
    EXPECT_GE(p->startOffset(), c.offsetLow);
    EXPECT_LE(p->startOffset(), c.offsetHigh);
    manager_->destroyGeometryCache(p);
  }
}

TEST_F(GeometryCacheTest, TheClockPicksFramesLoopsAndHolds) {
  CbaFile f = rawThreeFrames();   // 3 frames over 0.1 s: length 6000 ticks
  f.fps = 24;
  CapturedLog log;
  const std::string path = write("clock.cba", f.bytes());
  zuGeometryCachePlayer* p = manager_->createGeometryCache(path.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<GeometryCache> fps != 30 (file:" + path + ", fps:24)"), 1);
  struct Step {
    int32_t delta;
    int32_t frame, time;
  };
  // The first step after the load moves nothing; then 24 frames a second over ticks.
  p->setState(zuGeometryCachePlayer::STATE_PLAYING);
  const Step looping[] = {{2500, 0, 0}, {2500, 1, 2500}, {2500, 2, 5000}, {2500, 2, 7500}, {1000, 0, 500},
                          {-9000, 2, -8500}};
  for (const Step& s : looping) {
    p->advance(s.delta);
    EXPECT_EQ(p->currentFrame(), s.frame) << "delta " << s.delta;
    EXPECT_EQ(p->time(), s.time) << "delta " << s.delta;
  }
  // Without the loop the clock holds on the last frame and its time stays in range.
  p->setTime(0);
  p->setLoop(false);
  for (int i = 0; i < 1000; ++i) p->advance(2000000);
  EXPECT_EQ(p->currentFrame(), 2);
  EXPECT_EQ(p->time(), 7999);
  // Stopped: the time stays; the frame follows it.
  p->setState(zuGeometryCachePlayer::STATE_STOPPED);
  p->setTime(2600);
  p->advance(60000);
  EXPECT_EQ(p->time(), 2600);
  EXPECT_EQ(p->currentFrame(), 1);
  manager_->destroyGeometryCache(p);
}

// Host file functions whose reads from one file offset wait at a gate while it is shut.
struct GatedFiles {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool shut = false;
  static inline long gatedOffset = -1;
  static inline int waiting = 0;

  static zuFileHooks hooks() {
    zuFileHooks h;
    h.open = [](void*, const char* path) -> zuFileHandle { return std::fopen(path, "rb"); };
    h.close = [](void*, zuFileHandle f) { std::fclose(static_cast<FILE*>(f)); };
    h.read = [](void*, zuFileHandle f, void* to, uint32_t n) -> int64_t {
      std::unique_lock<std::mutex> hold(mutex);
      if (std::ftell(static_cast<FILE*>(f)) == gatedOffset) {
        ++waiting;
        changed.notify_all();
        changed.wait(hold, [] { return !shut; });
        --waiting;
      }
      return int64_t(std::fread(to, 1, n, static_cast<FILE*>(f)));
    };
    h.seek = [](void*, zuFileHandle f, uint32_t offset, int) { std::fseek(static_cast<FILE*>(f), long(offset), SEEK_SET); };
    h.size = [](void*, const char* path) -> uint64_t {
      std::error_code ec;
      const auto n = fs::file_size(path, ec);
      return ec ? 0 : n;
    };
    h.exists = [](void*, const char* path) { return fs::is_regular_file(path); };
    h.isDirectory = [](void*, const char* path) { return fs::is_directory(path); };
    return h;
  }
  static void setShut(bool value, long offset = -1) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      shut = value;
      gatedOffset = offset;
    }
    changed.notify_all();
  }
  static void waitForReader() {
    std::unique_lock<std::mutex> hold(mutex);
    changed.wait(hold, [] { return waiting > 0; });
  }
};

TEST_F(GeometryCacheTest, AStalledReaderCostsTheRenderThreadOnlyTheBoundedWait) {
  ASSERT_TRUE(zuFileHooks::install(GatedFiles::hooks()));
  zuGeometryCachePlayer* player = manager_->createGeometryCache(write("gated.cba", rawThreeFrames().bytes()).c_str());
  ASSERT_NE(player, nullptr);
  // Once frame 0 is on the GPU, frames 1 and 2 are read ahead: the read of frame 2 stalls.
  GatedFiles::setShut(true, long(player->frame(2).offset));
  show(player, 0);
  GatedFiles::waitForReader();
  manager_->setTransferWaitLimit(std::chrono::milliseconds(2));
  player->setCurrentFrame(2);
  manager_->update();
  const uint64_t skippedBefore = manager_->skippedTransfers();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) manager_->transfer(nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(manager_->skippedTransfers(), skippedBefore + 3);
  EXPECT_EQ(player->lastTransferredFrame(), 0);
  EXPECT_EQ(player->indexCount(), 6u);
  GatedFiles::setShut(false);
  manager_->setTransferWaitLimit(std::chrono::seconds(5));
  show(player, 2);
  EXPECT_EQ(player->indexCount(), 0u);
  manager_->destroyGeometryCache(player);
  manager_->update();
  manager_->destroyStep();
  zuFileHooks::uninstall();
}

TEST_F(GeometryCacheTest, AHiddenPlayerIsNeitherReadNorTransferred) {
  zuGeometryCachePlayer* player = manager_->createGeometryCache((kBaked / "wave.cba").c_str());
  ASSERT_NE(player, nullptr);
  ASSERT_GE(player->frameCount(), 5u);
  show(player, 0);
  const uint32_t indices = player->indexCount();
  player->setActive(false);
  // Reads already under way end first; frame 4 was not among them (only 1 and 2 are read ahead).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  player->setCurrentFrame(4);
  for (int i = 0; i < 20; ++i) {
    manager_->update();
    manager_->transfer(nullptr);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(player->lastTransferredFrame(), 0);
  EXPECT_NE(player->readBuffer(0).frameIndex.load(), 4);
  EXPECT_NE(player->readBuffer(1).frameIndex.load(), 4);
  EXPECT_EQ(player->indexCount(), indices);
  player->setActive(true);
  show(player, 4);
  manager_->destroyGeometryCache(player);
}

// The frames to come, never the one already on the GPU: after each frame's transfer the two buffers
// come to hold the next two frames, through the loop's end; a jump drops what the clock passed.
TEST_F(GeometryCacheTest, TheReadBuffersHoldTheNextTwoFramesOnceTheCurrentOneIsUp) {
  zuGeometryCachePlayer* player = manager_->createGeometryCache((kBaked / "wave.cba").c_str());
  ASSERT_NE(player, nullptr);
  const int32_t n = int32_t(player->frameCount());
  ASSERT_GE(n, 5);
  const auto held = [&] {
    std::set<int32_t> frames;
    for (int b = 0; b < 2; ++b)
      if (player->readBuffer(b).ready.load()) frames.insert(player->readBuffer(b).frameIndex.load());
    return frames;
  };
  const auto settled = [&](const std::set<int32_t>& wanted) {
    for (int i = 0; i < 500 && held() != wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return held();
  };
  std::vector<int32_t> frames;
  for (int32_t f = 0; f < n; ++f) frames.push_back(f);
  frames.push_back(0);
  frames.push_back(3);  // frames 1 and 2, read ahead, are passed over
  for (int32_t frame : frames) {
    SCOPED_TRACE(frame);
    show(player, frame);
    const std::set<int32_t> next = {(frame + 1) % n, (frame + 2) % n};
    EXPECT_EQ(settled(next), next);
  }
  EXPECT_EQ(manager_->skippedTransfers(), 0u);
  manager_->destroyGeometryCache(player);
}

// Players made and handed back in one frame, a destroy during reads, shutdown with players left: no
// player outlives the manager and the threads end.
TEST_F(GeometryCacheTest, DestroyAndShutdownFreeEveryPlayerAndEndTheThreads) {
  const std::string path = write("many.cba", rawThreeFrames().bytes());
  // Made and handed back before any update: it never reaches the active list.
  manager_->destroyGeometryCache(manager_->createGeometryCache(path.c_str()));
  manager_->update();
  EXPECT_EQ(manager_->activeCount(), 0u);
  manager_->destroyStep();
  EXPECT_EQ(manager_->pendingDestroyCount(), 0u);

  std::vector<zuGeometryCachePlayer*> players;
  for (int i = 0; i < 6; ++i) players.push_back(manager_->createGeometryCache(path.c_str()));
  manager_->update();
  size_t handedBack = 0;
  for (int frame = 0; frame < 30; ++frame) {
    for (size_t i = handedBack; i < players.size(); ++i) players[i]->setCurrentFrame(frame % 3);
    manager_->update();
    manager_->transfer(nullptr);
    if (frame == 10) {
      for (; handedBack < 3; ++handedBack) manager_->destroyGeometryCache(players[handedBack]);
    }
    manager_->destroyStep();
  }
  EXPECT_EQ(manager_->activeCount(), 3u);
  EXPECT_EQ(manager_->pendingDestroyCount(), 0u);
  for (size_t i = 3; i < 6; ++i) manager_->destroyGeometryCache(players[i]);
  EXPECT_TRUE(manager_->bufferingThreadRunning());
  manager_->shutdown();
  EXPECT_FALSE(manager_->bufferingThreadRunning());
  EXPECT_EQ(manager_->activeCount(), 0u);
  EXPECT_EQ(manager_->pendingDestroyCount(), 0u);
  EXPECT_FALSE(manager_->readJobs().isRunning());
}

TEST_F(GeometryCacheTest, TheThreadsCarryTheirNames) {
  std::string threadName, osName;
  zuJobManager& jobs = const_cast<zuJobManager&>(manager_->readJobs());
  jobs.invokeAndWait(
      [&](void*) {
        char os[16] = {};
        pthread_getname_np(pthread_self(), os, sizeof os);
        osName = os;
        threadName = zuThread::current() ? zuThread::current()->name : "";
      },
      nullptr);
  EXPECT_EQ(threadName.rfind("zuGeometryCacheManager:Read", 0), 0u) << threadName;
  EXPECT_EQ(osName, "zuGeometryCache");
}

}  // namespace
