#pragma once

// Geometry caches: baked vertex animations, one whole vertex and index set per frame, streamed from a
// ".cba" file while they play. The manager's buffering thread has the next frames read into each
// player's two read buffers by jobs of its read pool; once per frame the render thread copies the
// current frame into the player's GPU buffers, in 256 KiB chunks on the frame's job group when the
// frame is large. A side-car pack (the cache path + ".zpk") may redirect the file and set the range,
// the loop flag and the start offset.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zu/foundation/jobmanager.h"
#include "zu/foundation/reference.h"
#include "zu/fs/file.h"
#include "zu/fs/fileprovider.h"
#include "zu/gfx/buffer.h"

class zuDevice;

namespace zu::gfx::scene {

// The 44-byte file header (little-endian).
struct zuGeometryCacheHeader {
  static constexpr uint8_t kMagic[4] = {'C', 'B', 'A', 0};
  static constexpr int32_t kVersion = 1;
  static constexpr uint32_t kSmallVertices = 1u << 0;   // 36-byte vertices, else 68-byte
  static constexpr uint32_t kCompressed = 1u << 1;      // each frame is one LZ4 block

  uint8_t magic[4];
  int32_t version;
  uint32_t fps;
  float startTime;   // seconds
  float endTime;     // seconds
  uint32_t frameCount;
  uint32_t vertexCapacity;       // the largest vertex count of any frame
  uint32_t indexCapacity;        // the largest index count of any frame
  uint32_t unused;
  uint32_t compressedCapacity;   // bytes of the largest compressed frame
  uint32_t flags;
};
static_assert(sizeof(zuGeometryCacheHeader) == 44);

// One frame-table record: the frame's data, after decompression, is its vertex bytes, its index bytes
// (32-bit indices) and its trailing bytes, stored at `offset`, raw or as `compressedSize` LZ4 bytes.
struct zuGeometryCacheFrame {
  uint32_t vertexBytes;
  uint32_t indexBytes;
  uint32_t trailingBytes;
  uint32_t offset;
  uint32_t compressedSize;

  uint64_t total() const { return uint64_t(vertexBytes) + indexBytes + trailingBytes; }
};
static_assert(sizeof(zuGeometryCacheFrame) == 20);

// The two vertex layouts of a cache, as the geometry-cache input layouts read them.
struct zuGeometryCacheVertex {   // 68 bytes
  float position[3];
  float normal[3];
  float tangent[4];
  float uv[2];
  float uv1[2];
  float velocity[3];   // movement since the previous frame, in model units
};
static_assert(sizeof(zuGeometryCacheVertex) == 68);

struct zuGeometryCacheSmallVertex {   // 36 bytes: half-precision normal and tangent
  float position[3];
  uint16_t normal[4];
  uint16_t tangent[4];
  float uv[2];
};
static_assert(sizeof(zuGeometryCacheSmallVertex) == 36);

// Side-car keys, stored by their CRC-32 alone.
namespace zuGeometryCacheSideCar {
constexpr uint32_t kPath = 0x1c1abdd2;         // string: the file, relative to the side-car's folder
constexpr uint32_t kStart = 0xee94788d;        // integer: start tick
constexpr uint32_t kEnd = 0x187c403f;          // integer: end tick
constexpr uint32_t kLoop = 0xc82f7bcd;         // bool
constexpr uint32_t kStartOffset = 0xdf6d4f16;  // integer, or [a, b]: a random tick from a to b
}  // namespace zuGeometryCacheSideCar

class zuGeometryCacheManager;

class zuGeometryCachePlayer : public zuMemoryAllocatable<zuGeometryCachePlayer> {
public:
  enum State : int32_t { STATE_PLAYING = 1, STATE_STOPPED = 2 };

  // One frame's bytes on their way from the file to the GPU. A reader claims a free buffer, reads into
  // it and sets `ready`; the render thread claims a ready buffer of the current frame, copies it and
  // gives it back empty. `claim` keeps the two apart.
  struct ReadBuffer {
    zuOwnedBlock<uint8_t> data;
    size_t dataSize = 0;
    zuOwnedBlock<uint8_t> compressed;
    std::atomic<int32_t> frameIndex{-1};
    std::atomic<int32_t> ready{0};
    std::atomic<int32_t> copyingFlag{0};
    // The read of the frame failed: nothing in `data` may be uploaded.
    std::atomic<int32_t> failed{0};
    // 0 free, 1 held by the transfer, 2 held by a reader.
    std::atomic<int32_t> claim{0};
  };

  ~zuGeometryCachePlayer();
  zuGeometryCachePlayer(const zuGeometryCachePlayer&) = delete;
  zuGeometryCachePlayer& operator=(const zuGeometryCachePlayer&) = delete;

  // Opens the cache (after its side-car) and makes its buffers; false, with a line saying why, when
  // the file is missing, is not a geometry cache, has no frames or holds a frame its header cannot
  // take. A null device makes no GPU buffers.
  bool load(const char* path, zuDevice* device);

  // The clock step: moves the time by `delta` ticks while playing (a zero step right after a load or
  // a reset) and picks the current frame; a looping clock wraps round the range plus one frame time.
  void advance(int32_t delta);

  // What drawing reads.
  zuBuffer* vertexBuffer() const { return vertexBuffer_.get(); }
  zuBuffer* indexBuffer() const { return indexBuffer_.get(); }
  uint32_t vertexCount() const { return vertexCount_; }
  uint32_t indexCount() const { return indexCount_; }
  uint32_t vertexStride() const { return vertexStride_; }
  bool smallVertices() const { return smallVertices_; }
  bool compressed() const { return compressed_; }

  const zuGeometryCacheHeader& header() const { return header_; }
  const zuFileKey& fileEntry() const { return fileEntry_; }
  uint32_t frameCount() const { return frameCount_; }
  uint32_t fps() const { return fps_; }
  const zuGeometryCacheFrame& frame(uint32_t n) const { return frames_[n]; }

  int32_t state() const { return state_; }
  void setState(int32_t state) { state_ = state; }
  int32_t time() const { return time_; }
  void setTime(int32_t time) { time_ = time; }
  int32_t startOffset() const { return startOffset_; }
  int32_t start() const { return start_; }
  int32_t end() const { return end_; }
  bool loop() const { return loop_; }
  void setLoop(bool loop) { loop_ = loop; }
  bool restart() const { return restart_; }
  void setRestart(bool restart) { restart_ = restart; }
  int32_t currentFrame() const { return currentFrame_.load(std::memory_order_acquire); }
  void setCurrentFrame(int32_t frame) { currentFrame_.exchange(frame, std::memory_order_acq_rel); }
  int32_t lastTransferredFrame() const { return lastTransferred_.load(std::memory_order_acquire); }
  // Follows the model's visibility: an inactive player is neither read nor transferred.
  bool active() const { return active_.load(std::memory_order_acquire); }
  void setActive(bool active) { active_.store(active, std::memory_order_release); }

  const ReadBuffer& readBuffer(int n) const { return readBuffers_[n]; }

private:
  friend class zuGeometryCacheManager;
  zuGeometryCachePlayer() = default;

  int32_t firstFrameToRead(int32_t current) const;
  bool needsRead() const;
  // Reads the current frame or the next one into a free buffer (a read job).
  void readOneFrame();
  // A ready buffer of the current frame, claimed for the copy; null when none became ready before
  // the deadline.
  ReadBuffer* waitForCurrentFrame(std::chrono::steady_clock::time_point deadline);
  void releaseBuffer(ReadBuffer* buffer);
  // The counts of the frame in `buffer`; false when the buffer's read failed.
  bool takeCounts(const ReadBuffer* buffer);
  void releaseAll();

  zuFileKey fileEntry_;
  std::unique_ptr<zuFileStream> stream_;
  char path_[512] = {};
  zuGeometryCacheHeader header_{};
  ReadBuffer readBuffers_[2];
  ReadBuffer* copySource_ = nullptr;
  zuOwnedBlock<uint8_t> vertexStaging_;
  zuOwnedBlock<uint8_t> indexStaging_;
  zuGrab<zuBuffer> indexBuffer_;
  zuGrab<zuBuffer> vertexBuffer_;
  std::vector<zuGeometryCacheFrame> frames_;
  uint32_t indexCount_ = 0;
  uint32_t vertexCount_ = 0;
  uint32_t vertexStride_ = 68;
  int32_t state_ = 0;
  int32_t time_ = 0;
  int32_t startOffset_ = 0;
  int32_t start_ = 0;
  int32_t end_ = 0;
  uint32_t frameCount_ = 0;
  uint32_t fps_ = 0;
  std::atomic<int32_t> currentFrame_{-1};
  std::atomic<int32_t> lastTransferred_{-1};
  bool loop_ = true;
  bool smallVertices_ = false;
  bool compressed_ = false;
  std::atomic<bool> active_{false};
  bool restart_ = false;
};

class zuGeometryCacheManager {
public:
  static constexpr const char* kReadJobsName = "zuGeometryCacheManager:Read";
  static constexpr const char* kBufferingThreadName = "zuGeometryCacheManager::buffering";
  static constexpr size_t kChunkTableSize = 256;
  static constexpr uint32_t kChunkShift = 18;   // chunks of 256 KiB

  // Registers itself in its slot.
  zuGeometryCacheManager();
  virtual ~zuGeometryCacheManager();
  zuGeometryCacheManager(const zuGeometryCacheManager&) = delete;
  zuGeometryCacheManager& operator=(const zuGeometryCacheManager&) = delete;

  // A loaded player, or null after the line naming the path. The player serves from the next update.
  virtual zuGeometryCachePlayer* createGeometryCache(const char* path);
  // Queues the player for destruction; it leaves the active list at the next update and is freed by
  // a destroy step once no buffering cycle uses it.
  virtual void destroyGeometryCache(zuGeometryCachePlayer* player);

  // Keeps the device, starts the read pool (`readWorkers` < 0: one per hardware thread) and the
  // buffering thread, and returns once that thread runs.
  void initialize(zuDevice* device, int readWorkers = -1);
  // The render thread's steps of a frame, in this order: update before the scene update, transfer
  // (with the frame's job group, or null for direct transfers only) and the destroy step after drawing.
  void update();
  void transfer(zuJobGroup* group);
  void destroyStep();
  // Stops the buffering thread and the read pool and frees every player queued for destruction.
  void shutdown();

  // While paused the buffering thread does no reads.
  void setPaused(bool paused);
  // How long the transfer waits for a player's current frame to be read before that player skips its
  // copy for the frame (4 ms unless changed).
  void setTransferWaitLimit(std::chrono::microseconds limit) { waitLimit_ = limit; }

  // Render thread only, as the steps.
  size_t activeCount() const;
  size_t pendingDestroyCount() const { return toDestroy_.size(); }
  // Transfers skipped because the current frame was not read in time, since initialisation.
  uint64_t skippedTransfers() const { return skipped_.load(std::memory_order_relaxed); }
  const zuJobManager& readJobs() const { return readJobs_; }
  bool bufferingThreadRunning() const { return threadId_.load() != 0; }

private:
  struct ChunkEntry {
    zuGeometryCachePlayer* player = nullptr;
    uint32_t chunk = 0;
    uint32_t chunkCount = 0;
    zuJobGroup* group = nullptr;
  };

  void bufferingLoop();
  void readJob(zuGeometryCachePlayer* player);
  void directTransfer(zuGeometryCachePlayer* player, std::chrono::steady_clock::time_point deadline);
  bool beginChunkedTransfer(zuGeometryCachePlayer* player, std::chrono::steady_clock::time_point deadline);
  void copyChunk(const ChunkEntry& entry);
  void finishChunkedTransfer(zuGeometryCachePlayer* player);
  void destroyPlayer(zuGeometryCachePlayer* player);

  zuDevice* device_ = nullptr;
  std::vector<zuGeometryCachePlayer*> active_;
  std::vector<zuGeometryCachePlayer*> created_;
  std::vector<zuGeometryCachePlayer*> toDestroy_;
  zuJobManager readJobs_;
  std::atomic<int32_t> pendingReads_{0};
  std::mutex readsDoneMutex_;
  std::condition_variable readsDone_;
  std::mutex listMutex_;
  std::thread thread_;
  std::atomic<uint32_t> threadId_{0};
  std::mutex runMutex_;
  std::condition_variable runCondition_;
  bool run_ = false;      // under runMutex_
  bool paused_ = false;   // under runMutex_
  ChunkEntry chunkTable_[kChunkTableSize];
  size_t chunkCount_ = 0;
  bool chunkJobsPosted_ = false;
  std::chrono::microseconds waitLimit_{4000};
  std::atomic<uint64_t> skipped_{0};
};

}  // namespace zu::gfx::scene
