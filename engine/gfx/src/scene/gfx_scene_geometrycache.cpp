/*
 * Streams per-frame vertex and index data from disk to GPU buffers for animated geometry. A player
 * turns its clock into a frame number; the manager's buffering thread posts read jobs that fill
 * the player's two read buffers with the frames wanted next, and transfer uploads the current one,
 * whole or copied in chunks by jobs. Each read buffer passes between readers and the transfer
 * through its atomic claim, while listMutex_ keeps the active list still during a read cycle. New
 * and removed players take effect in update, and destroyStep frees removed ones.
 */
#include "zu/gfx/geometrycache.h"

#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zu/foundation/log.h"
#include "zu/foundation/random.h"
#include "zu/foundation/singleton.h"
#include "zu/foundation/thread.h"
#include "zu/fs/path.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/pack/key.h"
#include "zu/pack/packfile.h"

namespace zu::gfx::scene {

namespace {

constexpr int32_t kTicksPerSecond = 60000;
// One frame at 30 frames per second; advance uses this length for the last frame whatever rate the
// file gives.
constexpr int32_t kFrameTicks = 2000;

// Cuts off fractions and clamps to the int32_t range: 1.5 seconds give 90000 ticks, and anything
// from about 35791 seconds on gives INT32_MAX.
int32_t secondsToTicks(float seconds) {
  const double ticks = std::trunc(double(seconds) * kTicksPerSecond);
  // Written as a negated comparison so that NaN ends up here too, instead of reaching the cast,
  // where it would be undefined.
  if (!(ticks > double(INT32_MIN))) return INT32_MIN;
  if (ticks >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(ticks);
}

int32_t clampTick(int64_t tick) {
  return int32_t(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- player ----

zuGeometryCachePlayer::~zuGeometryCachePlayer() { releaseAll(); }

// destroyPlayer calls this and the destructor calls it again, so each step has to bear being
// repeated.
void zuGeometryCachePlayer::releaseAll() {
  indexBuffer_ = nullptr;
  vertexBuffer_ = nullptr;
  vertexStaging_.reset();
  indexStaging_.reset();
  for (ReadBuffer& b : readBuffers_) {
    b.data.reset();
    b.compressed.reset();
    b.dataSize = 0;
  }
  frames_.clear();
  frames_.shrink_to_fit();
  stream_.reset();
}

// Opens the cache, checks its header and frame table, and allocates the buffers. The frame sizes
// are checked here once; readOneFrame and the copies rely on that and do not test them again. On
// false the player may be partly filled and still has to be destroyed.
bool zuGeometryCachePlayer::load(const char* path, zuDevice* device) {
  char p[zuPath::kCapacity];
  if (!zuPath::absolute(p, path, sizeof p)) return false;

  // These defaults leave the header's own time range untouched when the side file is absent or
  // lacks a key.
  int32_t sideStart = 0, sideEnd = INT32_MAX, sideOffset = 0;
  {
    char sideCar[zuPath::kCapacity];
    zuPath::concat(sideCar, p, ".zpk", sizeof sideCar);
    zuPackFile pack;
    if (zuFile::exists(sideCar) && pack.load(sideCar) && pack.root().isok() && pack.root().isDict()) {
      const zuPackVar& root = pack.root();
      const zuPackVar file = root.find(zuKey::fromHash(zuGeometryCacheSideCar::kPath));
      if (file.isString() && file.string()) {
        // The path in the side file is relative to the directory of the requested file, and it
        // replaces the path that is opened below.
        char dir[zuPath::kCapacity], joined[zuPath::kCapacity];
        zuPath::directory(dir, p, sizeof dir);
        zuPath::combine(joined, dir, file.string(), sizeof joined);
        zuPath::absolute(p, joined, sizeof p);
      }
      const zuPackVar s = root.find(zuKey::fromHash(zuGeometryCacheSideCar::kStart));
      if (s.isok()) sideStart = clampTick(s.toInt(0));
      const zuPackVar e = root.find(zuKey::fromHash(zuGeometryCacheSideCar::kEnd));
      if (e.isok()) sideEnd = clampTick(e.toInt(INT32_MAX));
      const zuPackVar l = root.find(zuKey::fromHash(zuGeometryCacheSideCar::kLoop));
      if (l.isok()) loop_ = l.toBool(loop_);
      const zuPackVar o = root.find(zuKey::fromHash(zuGeometryCacheSideCar::kStartOffset));
      if ((o.isArray() || o.isList()) && o.size() >= 2) {
        int64_t ab[2] = {0, 0};
        o.copyTo(ab, 0, 2);
        // A pair picks a random start: [1000, 5000] gives 1000 plus a draw over 4000 ticks. A
        // reversed pair gives a range of 0 instead of a negative one.
        const int64_t range = std::clamp<int64_t>(ab[1] - ab[0], 0, INT32_MAX);
        sideOffset = clampTick(ab[0] + zuRandom::global().next(int(range)));
      } else if (o.isok() && !o.isArray() && !o.isList()) {
        sideOffset = clampTick(o.toInt(0));
      }
    }
  }

  zuPath::replaceExtension(p, p, ".cba", sizeof p);
  std::memcpy(path_, p, sizeof path_);
  stream_ = zuFile::openStream(p);
  if (!stream_) return false;
  zuFileProvider::findEntry(fileEntry_, p);

  // The stream is read in order, header first and frame table straight after, so nothing may move
  // its position between the two reads.
  if (stream_->read(&header_, sizeof header_) != int64_t(sizeof header_) ||
      std::memcmp(header_.magic, zuGeometryCacheHeader::kMagic, 4) != 0) {
    zuLogError("<zuGeometryCachePlayer::load> %s is not a geometry cache", p);
    return false;
  }
  if (header_.version < zuGeometryCacheHeader::kVersion)
    zuLogDebug("ジオメトリキャッシュバイナリ(%s)のコンバートバージョン(%d)が最新(%d)より古い", path, header_.version,
               zuGeometryCacheHeader::kVersion);
  if (header_.fps != 30) zuLogDebug("<GeometryCache> fps != 30 (file:%s, fps:%d)", p, int(header_.fps));
  smallVertices_ = (header_.flags & zuGeometryCacheHeader::kSmallVertices) != 0;
  compressed_ = (header_.flags & zuGeometryCacheHeader::kCompressed) != 0;
  frameCount_ = header_.frameCount;
  fps_ = header_.fps;
  if (frameCount_ == 0) {
    zuLogError("GeometryCache is empty: %s", p);
    return false;
  }

  // The table is read whole; a count the file cannot hold is refused before anything is allocated.
  const int64_t fileSize = zuFileGetSize(p);
  // Multiplied in 64 bits, since a large frame count would wrap in 32. A negative fileSize counts
  // as unknown, which leaves only the INT32_MAX limit that the int32_t read length needs.
  const uint64_t tableBytes = uint64_t(frameCount_) * sizeof(zuGeometryCacheFrame);
  if ((fileSize >= 0 && tableBytes + sizeof header_ > uint64_t(fileSize)) || tableBytes > uint64_t(INT32_MAX)) {
    zuLogError("<zuGeometryCachePlayer::load> the frame table of %s (%u frames) is past the end of the file", p,
               frameCount_);
    return false;
  }
  frames_.resize(frameCount_);
  if (stream_->read(frames_.data(), int32_t(tableBytes)) != int64_t(tableBytes)) {
    zuLogError("<zuGeometryCachePlayer::load> the frame table of %s is cut short", p);
    return false;
  }

  vertexStride_ = smallVertices_ ? 36 : 68;
  // With small vertices, a capacity of 1000 gives 36000 bytes; 3000 indices add 12000, so the read
  // buffers start from 48000 bytes.
  const uint64_t vertexBlock = uint64_t(header_.vertexCapacity) * vertexStride_;
  const uint64_t indexBlock = uint64_t(header_.indexCapacity) * 4;
  // A frame is read whole, trailing bytes too, so the read buffers hold the largest frame even when
  // its trailing bytes take it past what the capacities add up to.
  uint64_t dataBlock = vertexBlock + indexBlock;
  for (uint32_t i = 0; i < frameCount_; ++i) {
    const zuGeometryCacheFrame& f = frames_[i];
    // total() takes part before the fit test below, so the size is final only once the loop has
    // passed every frame.
    dataBlock = std::max(dataBlock, f.total());
    // A frame must fit the blocks the header sizes; one that does not would be read past them.
    const bool fits = f.vertexBytes <= vertexBlock && f.indexBytes <= indexBlock &&
                      (!compressed_ || f.compressedSize <= header_.compressedCapacity) &&
                      // An LZ4 block expands at most about 255 times.
                      (!compressed_ || f.total() <= uint64_t(f.compressedSize) * 256 + 64) &&
                      (compressed_ || fileSize < 0 || uint64_t(f.offset) + f.total() <= uint64_t(fileSize)) &&
                      (!compressed_ || fileSize < 0 || uint64_t(f.offset) + f.compressedSize <= uint64_t(fileSize));
    if (!fits) {
      zuLogError("<zuGeometryCachePlayer::load> frame %u of %s does not fit the sizes its header gives "
                 "(vertex %u, index %u, trailing %u, compressed %u bytes)",
                 i, p, f.vertexBytes, f.indexBytes, f.trailingBytes, f.compressedSize);
      return false;
    }
  }
  // Later reads and the LZ4 call take int sizes, so anything larger is refused before those casts
  // can cut it off.
  if (dataBlock > uint64_t(INT32_MAX) || header_.compressedCapacity > uint32_t(INT32_MAX)) {
    zuLogError("<zuGeometryCachePlayer::load> the capacities of %s are too large", p);
    return false;
  }

  // The range is the overlap of the header's times and the side file's. A header of 0 to 2 seconds
  // is 0 to 120000 ticks; a side start of 30000 makes it 30000 to 120000, and a start offset of
  // 10000 is raised to 30000.
  int64_t s = std::max<int64_t>(secondsToTicks(header_.startTime), sideStart);
  int64_t e = std::min<int64_t>(sideEnd, secondsToTicks(header_.endTime));
  start_ = int32_t(s);
  // An end before the start would make the clock's range negative.
  end_ = int32_t(std::max(e, s));
  time_ = startOffset_ = std::max(start_, sideOffset);
  // Makes the first advance ignore its delta, so playback begins on the frame at startOffset_.
  restart_ = true;

  if (header_.vertexCapacity != 0) {
    if (device) {
      // The buffer is described in elements of 4 bytes, hence the division: 36000 bytes are 9000
      // elements.
      const zvkBufferDesc desc{zvkBUFFER_DESC_CODE, 4, uint32_t(vertexBlock / 4), zvkBufferUsage::VERTEX_BIT,
                               zvkBufferMemory::GPU};
      vertexBuffer_ = device->createBuffer(desc, nullptr, "zuGeometryCachePlayer.vertex");
    }
    // Made with or without a device; the chunk jobs copy into it before the upload.
    vertexStaging_ = zuOwnedBlock<uint8_t>::allocate(vertexBlock, 16);
  }
  if (header_.indexCapacity != 0) {
    if (device) {
      const zvkBufferDesc desc{zvkBUFFER_DESC_CODE, 4, header_.indexCapacity, zvkBufferUsage::INDEX_BIT,
                               zvkBufferMemory::GPU};
      indexBuffer_ = device->createBuffer(desc, nullptr, "zuGeometryCachePlayer.index");
    }
    indexStaging_ = zuOwnedBlock<uint8_t>::allocate(indexBlock, 16);
  }
  for (ReadBuffer& b : readBuffers_) {
    b.dataSize = size_t(dataBlock);
    // At least one byte is requested, so that a null pointer afterwards means the allocation
    // failed and not that the size was 0.
    b.data = zuOwnedBlock<uint8_t>::allocate(std::max<size_t>(b.dataSize, 1), 16);
    if (compressed_) b.compressed = zuOwnedBlock<uint8_t>::allocate(std::max<uint32_t>(header_.compressedCapacity, 1), 16);
    if (!b.data.get() || (compressed_ && !b.compressed.get())) {
      zuLogError("<zuGeometryCachePlayer::load> no memory for the read buffers of %s", p);
      return false;
    }
    // A frameIndex of -1 marks an empty buffer. For claim, 0 is free, 1 is held by the transfer
    // and 2 is held by a reader.
    b.frameIndex.store(-1);
    b.ready.store(0);
    b.copyingFlag.store(0);
    b.failed.store(0);
    b.claim.store(0);
  }
  if ((vertexBlock && !vertexStaging_.get()) || (indexBlock && !indexStaging_.get())) {
    zuLogError("<zuGeometryCachePlayer::load> no memory for the staging blocks of %s", p);
    return false;
  }
  // Stored last, with release order: needsRead, readOneFrame and the transfers turn the player
  // away until active() holds, and by then the table and the blocks must be in place.
  active_.store(true, std::memory_order_release);
  return true;
}

// Moves the clock by delta ticks while playing and publishes the matching frame. In any other
// state the time stands still, but the frame is still set from it.
void zuGeometryCachePlayer::advance(int32_t delta) {
  if (restart_) {
    restart_ = false;
    delta = 0;
  }
  int64_t t;
  if (state_ == STATE_PLAYING) {
    t = int64_t(time_) + delta - start_;
    const int64_t length = int64_t(end_) - start_;
    // The range includes one more frame length so that the last frame stays up as long as the
    // others. With a range of 0 to 60000 the period is 62000: a time of 63000 wraps to 1000 when
    // looping, and otherwise holds at 61999, which is frame 30 at 30 fps.
    const int64_t period = length + kFrameTicks;
    if (t >= period) {
      t = loop_ ? t % period : length + kFrameTicks - 1;
      // The clock stays inside the range, so it never runs out of ticks however long it plays.
      time_ = clampTick(start_ + t);
    } else {
      time_ = clampTick(int64_t(time_) + delta);
    }
  } else {
    t = int64_t(time_) - start_;
  }
  int64_t frame = int64_t(fps_) * t / kTicksPerSecond;
  // Compared as unsigned, so one test catches both a frame past the end and a negative one; both
  // become the last frame.
  if (uint64_t(frame) > uint64_t(frameCount_) - 1) frame = int64_t(frameCount_) - 1;
  setCurrentFrame(int32_t(frame));
}

// The first of the two frames the read buffers should hold: the current frame, or the one after it
// once the current frame is on the GPU (reading it again would only delay the next one).
int32_t zuGeometryCachePlayer::firstFrameToRead(int32_t current) const {
  // With 31 frames and frame 30 already transferred, (30 + 1) % 31 gives 0, so the start of the
  // loop is read ahead. The sum is made in 64 bits so that it cannot overflow.
  return lastTransferredFrame() == current ? int32_t((int64_t(current) + 1) % frameCount_) : current;
}

// Looks only at which frames the buffers are assigned to, not at whether they are ready, so a
// frame whose read is under way is not asked for twice.
bool zuGeometryCachePlayer::needsRead() const {
  if (!active() || frameCount_ == 0) return false;
  const int32_t a = currentFrame();
  if (a < 0) return false;
  const int32_t first = firstFrameToRead(a);
  for (int i = 0; i < 2; ++i) {
    const int32_t c = int32_t((int64_t(first) + i) % frameCount_);
    if (readBuffers_[0].frameIndex.load(std::memory_order_acquire) != c &&
        readBuffers_[1].frameIndex.load(std::memory_order_acquire) != c)
      return true;
  }
  return false;
}

// Reads at most one missing frame per call, the nearer of the two first; the second needs another
// buffering cycle. Runs on a read job and takes its buffer by claim, without a lock.
void zuGeometryCachePlayer::readOneFrame() {
  if (!active() || frameCount_ == 0) return;
  const int32_t a = currentFrame();
  if (a < 0) return;
  const int32_t first = firstFrameToRead(a);
  ReadBuffer* target = nullptr;
  int32_t c = -1;
  for (int i = 0; i < 2 && !target; ++i) {
    c = int32_t((int64_t(first) + i) % frameCount_);
    if (readBuffers_[0].frameIndex.load(std::memory_order_acquire) == c ||
        readBuffers_[1].frameIndex.load(std::memory_order_acquire) == c)
      continue;
    // An empty buffer first, then one that holds neither of the two frames wanted: a frame the clock
    // has passed (or jumped over) is dropped, the other wanted frame is kept, also across the loop's
    // end where the next frame is frame 0.
    const int32_t second = int32_t((int64_t(first) + 1) % frameCount_);
    // If the clock jumps to frame 20 while the buffers hold 6 and 7, the first pass finds none
    // empty and the second lets frame 20 replace one of them. The next call reads 21 into the
    // other, since 20 is now wanted and kept.
    for (int pass = 0; pass < 2 && !target; ++pass) {
      for (ReadBuffer& buffer : readBuffers_) {
        const int32_t h = buffer.frameIndex.load(std::memory_order_acquire);
        const bool eligible = pass == 0 ? h == -1 : h != first && h != second;
        if (!eligible || buffer.copyingFlag.load(std::memory_order_acquire)) continue;
        int32_t expected = 0;
        // A failed exchange means that the transfer or another reader holds the buffer, so it is
        // passed over instead of waited for.
        if (!buffer.claim.compare_exchange_strong(expected, 2, std::memory_order_acq_rel)) continue;
        // ready is cleared before the new index is stored; in the other order the transfer could
        // see the new frame number together with the old data's ready mark.
        buffer.ready.store(0, std::memory_order_release);
        buffer.frameIndex.store(c, std::memory_order_release);
        target = &buffer;
        break;
      }
    }
  }
  if (!target) return;

  const zuGeometryCacheFrame& f = frames_[c];
  const uint64_t total = f.total();
  bool ok = stream_ && stream_->seek(f.offset);
  // A frame with no bytes counts as read once the seek succeeds.
  if (ok && total != 0) {
    if (compressed_) {
      ok = stream_->read(target->compressed.get(), int32_t(f.compressedSize)) == int64_t(f.compressedSize);
      if (ok) {
        // The call gives a negative number for bad input and does not write past dataSize. The
        // size must also match exactly, because a short result would leave old bytes at the end.
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(target->compressed.get()),
                                                 reinterpret_cast<char*>(target->data.get()), int(f.compressedSize),
                                                 int(target->dataSize));
        ok = produced >= 0 && uint64_t(produced) == total;
      }
    } else {
      ok = stream_->read(target->data.get(), int32_t(total)) == int64_t(total);
    }
  }
  if (!ok) zuLogError("<zuGeometryCachePlayer::readOneFrame> frame %d of %s could not be read", c, path_);
  // A failed frame is marked ready as well, so that the transfer does not wait for it until the
  // deadline. failed is stored first, so whoever sees ready also sees the outcome, and the claim
  // is given up last.
  target->failed.store(ok ? 0 : 1, std::memory_order_release);
  target->ready.store(1, std::memory_order_release);
  target->claim.store(0, std::memory_order_release);
}

// Polls until a buffer with the current frame is ready and claims it; the caller then has to hand
// it to releaseBuffer. The deadline is tested after a full look at both buffers, so data that is
// already there is found even when the time is up.
zuGeometryCachePlayer::ReadBuffer* zuGeometryCachePlayer::waitForCurrentFrame(
    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const int32_t current = currentFrame();
    for (ReadBuffer& buffer : readBuffers_) {
      if (buffer.frameIndex.load(std::memory_order_acquire) != current ||
          !buffer.ready.load(std::memory_order_acquire))
        continue;
      int32_t expected = 0;
      // The test above ran without the claim, so a reader may have given the buffer to another
      // frame in between; that is why it is repeated once the claim is held.
      if (!buffer.claim.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
      // Checked again now that no reader can take it.
      if (buffer.frameIndex.load(std::memory_order_acquire) == current && buffer.ready.load(std::memory_order_acquire)) {
        buffer.copyingFlag.store(1, std::memory_order_release);
        return &buffer;
      }
      // The buffer changed before the claim was won, so the claim goes back and the search
      // continues.
      buffer.claim.store(0, std::memory_order_release);
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    zuThread::yield();
  }
}

// Empties the buffer for the next read. claim has to be cleared last: a reader that got in earlier
// would have its new frame index overwritten by these stores.
void zuGeometryCachePlayer::releaseBuffer(ReadBuffer* buffer) {
  buffer->frameIndex.store(-1, std::memory_order_release);
  buffer->ready.store(0, std::memory_order_release);
  buffer->failed.store(0, std::memory_order_release);
  buffer->copyingFlag.store(0, std::memory_order_release);
  buffer->claim.store(0, std::memory_order_release);
}

// Sets the counts for the frame in the buffer, and must run before releaseBuffer resets the frame
// index. With a stride of 36, 3600 vertex bytes give 100 vertices. A failed read returns false and
// leaves the old counts in place.
bool zuGeometryCachePlayer::takeCounts(const ReadBuffer* buffer) {
  if (buffer->failed.load(std::memory_order_acquire)) return false;
  const zuGeometryCacheFrame& f = frames_[buffer->frameIndex.load(std::memory_order_acquire)];
  if (vertexBuffer_ || indexBuffer_) {
    vertexCount_ = f.vertexBytes / vertexStride_;
    indexCount_ = f.indexBytes / 4;
  }
  return true;
}

// ---- manager ----

zuGeometryCacheManager::zuGeometryCacheManager() { zuStonPtr<zuGeometryCacheManager>::set(this); }

// shutdown joins the buffering thread first, as that thread uses the manager's members.
zuGeometryCacheManager::~zuGeometryCacheManager() {
  shutdown();
  zuStonPtr<zuGeometryCacheManager>::clear(this);
}

// The manager keeps track of the player, which the caller gives back through destroyGeometryCache
// and does not delete. It joins the active list, and so gets its frames read, at the next update.
zuGeometryCachePlayer* zuGeometryCacheManager::createGeometryCache(const char* path) {
  auto* player = new zuGeometryCachePlayer;
  if (!player->load(path, device_)) {
    zuLogError("ジオメトリキャッシュのアセットが読み込めませんでした (%s)", path ? path : "");
    // Even a player that failed to load goes through the queue; destroyStep frees it later.
    destroyGeometryCache(player);
    return nullptr;
  }
  created_.push_back(player);
  return player;
}

void zuGeometryCacheManager::destroyGeometryCache(zuGeometryCachePlayer* player) {
  if (!player) {
    zuLogDebug("<zuGeometryCacheManager::destroyGeometryCache> geometryCache == nullptr");
    return;
  }
  // A player that never reached the active list leaves the created list at once.
  auto it = std::find(created_.begin(), created_.end(), player);
  if (it != created_.end()) created_.erase(it);
  // Only queued here, since a read job may be using the player: update takes it off the active
  // list, and destroyStep then deletes it.
  toDestroy_.push_back(player);
}

// Starts the read pool and the buffering thread. Calling it again replaces the device but keeps a
// pool or thread that is already running.
void zuGeometryCacheManager::initialize(zuDevice* device, int readWorkers) {
  device_ = device;
  if (!readJobs_.isRunning()) readJobs_.initialize(kReadJobsName, 256, readWorkers);
  active_.reserve(100);
  created_.reserve(100);
  toDestroy_.reserve(100);
  if (thread_.joinable()) return;
  std::mutex startedMutex;
  std::condition_variable started;
  bool named = false;
  zuThread::start(thread_, [&] {
    zuThread::setName(zuThread::current(), kBufferingThreadName);
    // threadId_ is also the run flag, and 0 tells the loop to end, so an id of 0 is replaced by 1.
    threadId_.store(zuThread::current()->threadId ? zuThread::current()->threadId : 1);
    {
      // Signalled under the lock: the waiter's condition goes once it returns.
      std::lock_guard<std::mutex> hold(startedMutex);
      named = true;
      started.notify_all();
    }
    bufferingLoop();
  });
  std::unique_lock<std::mutex> wait(startedMutex);
  // The thread uses locals of this function by reference, so the function may not return before
  // the signal. The wait also puts the thread's store to threadId_ ahead of the 0 that shutdown
  // stores, which it would otherwise overwrite.
  started.wait(wait, [&] { return named; });
}

// Each cycle posts one read job for each player that lacks a wanted frame and waits for them all.
// It sleeps while the list is empty or the manager is paused.
void zuGeometryCacheManager::bufferingLoop() {
  while (threadId_.load() != 0) {
    {
      std::unique_lock<std::mutex> hold(runMutex_);
      runCondition_.wait(hold, [this] { return threadId_.load() == 0 || (run_ && !paused_); });
    }
    if (threadId_.load() == 0) break;
    int32_t posted = 0;
    {
      // Held until the cycle's reads are done, so update and destroyStep cannot remove or free a
      // player that a job is still reading for.
      std::lock_guard<std::mutex> list(listMutex_);
      if (!active_.empty()) {
        // Set to the full count before the first job is posted; counting up one by one could reach
        // 0 while players remain. With three players of which one needs nothing, 3 drops to 2 at
        // once and the two jobs bring it to 0.
        pendingReads_.store(int32_t(active_.size()));
        for (zuGeometryCachePlayer* player : active_) {
          if (player->needsRead()) {
            ++posted;
            readJobs_.enqueue([this](void* data) { readJob(static_cast<zuGeometryCachePlayer*>(data)); }, player);
          } else {
            pendingReads_.fetch_sub(1);
          }
        }
        std::unique_lock<std::mutex> done(readsDoneMutex_);
        // A stopped read pool drops its jobs: shutdown does not wait on a cycle it ended.
        readsDone_.wait(done, [this] { return pendingReads_.load() <= 0 || !readJobs_.isRunning(); });
      }
    }
    if (posted == 0) {
      // Nothing to read: rest until the next frame's update instead of spinning.
      std::unique_lock<std::mutex> hold(runMutex_);
      runCondition_.wait_for(hold, std::chrono::milliseconds(1));
    } else {
      zuJobManager::yieldCurrent();
    }
  }
}

void zuGeometryCacheManager::readJob(zuGeometryCachePlayer* player) {
  player->readOneFrame();
  // fetch_sub returns the value before the subtraction, so 1 marks the last read. Notifying under
  // the mutex keeps the signal from falling between the waiter's test and its sleep.
  if (pendingReads_.fetch_sub(1) == 1) {
    std::lock_guard<std::mutex> done(readsDoneMutex_);
    readsDone_.notify_all();
  }
}

void zuGeometryCacheManager::setPaused(bool paused) {
  {
    std::lock_guard<std::mutex> hold(runMutex_);
    // The loop tests this between cycles, so a cycle under way still finishes its reads after a
    // pause.
    paused_ = paused;
  }
  runCondition_.notify_all();
}

// Call once the clocks have advanced: it applies queued additions and removals and wakes the
// buffering thread. While paused it logs an error and changes nothing.
void zuGeometryCacheManager::update() {
  {
    std::lock_guard<std::mutex> hold(runMutex_);
    if (paused_) {
      zuLogError("バッファリングスレッドがポーズ中なのに時間が更新されている");
      return;
    }
  }
  // Only a change of the list waits for a buffering cycle to end.
  if (!created_.empty() || !toDestroy_.empty()) {
    std::lock_guard<std::mutex> list(listMutex_);
    active_.insert(active_.end(), created_.begin(), created_.end());
    created_.clear();
    // Removed players stay in toDestroy_; this only takes them off the active list so that
    // destroyStep may delete them.
    for (zuGeometryCachePlayer* player : toDestroy_) {
      auto it = std::find(active_.begin(), active_.end(), player);
      if (it != active_.end()) active_.erase(it);
    }
  }
  const bool empty = active_.empty();
  {
    std::lock_guard<std::mutex> hold(runMutex_);
    // With no players the loop's condition stays false and the thread sleeps until a later update
    // adds one.
    run_ = !empty;
  }
  // Also wakes a thread that rests after a cycle without reads: the clock has moved on.
  if (!empty) runCondition_.notify_all();
}

// Uploads each active player's current frame. Without a job group every frame goes up directly
// from its read buffer; with one, larger frames are first copied to staging memory by parallel
// jobs.
void zuGeometryCacheManager::transfer(zuJobGroup* group) {
  zuContext* context = device_ ? device_->context() : nullptr;
  if (device_) device_->beginCommand();
  {
    zuGpuProfileScope scope(context, "zuGeometryCacheManager.transfer");
    // One deadline serves all players, so the waits for late frames do not add up from player to
    // player.
    const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
    // Only this thread changes the active list (in update and the destroy step), so it is read
    // without the list mutex, which a buffering cycle holds while its reads run.
    const std::vector<zuGeometryCachePlayer*>& players = active_;
    if (!group) {
      for (zuGeometryCachePlayer* player : players) directTransfer(player, deadline);
    } else {
      chunkCount_ = 0;
      std::vector<zuGeometryCachePlayer*> chunked;
      for (zuGeometryCachePlayer* player : players) {
        const int32_t current = player->currentFrame();
        if (!player->active() || current < 0 || uint32_t(current) >= player->frameCount_) continue;
        // The shift rounds down, so a frame smaller than one chunk gives 0 and is uploaded
        // directly.
        const uint64_t chunks = player->frames_[current].total() >> kChunkShift;
        // A frame whose chunks would not fit the table goes up whole instead.
        if (chunks == 0 || chunkCount_ + chunks > kChunkTableSize) {
          directTransfer(player, deadline);
          continue;
        }
        if (!beginChunkedTransfer(player, deadline)) continue;
        chunked.push_back(player);
        for (uint32_t k = 0; k < chunks; ++k) chunkTable_[chunkCount_++] = {player, k, uint32_t(chunks), group};
      }
      chunkJobsPosted_ = chunkCount_ != 0;
      // Posting starts only when the table is complete, because each job receives a pointer to its
      // entry.
      for (size_t i = 0; i < chunkCount_; ++i) {
        group->post(
            [this](void* data) {
              copyChunk(*static_cast<const ChunkEntry*>(data));
              static_cast<const ChunkEntry*>(data)->group->finishOne();
            },
            &chunkTable_[i]);
      }
      if (chunkJobsPosted_) {
        // All copies must be finished before finishChunkedTransfer returns the read buffers, or a
        // reader could refill one while it is being copied.
        group->wait();
        for (zuGeometryCachePlayer* player : chunked) finishChunkedTransfer(player);
        chunkJobsPosted_ = false;
      }
      chunkCount_ = 0;
    }
  }
  if (device_) {
    // The command is ended before the context submits it, and both come after every upload above.
    device_->endCommand();
    if (context) context->submit();
  }
}

void zuGeometryCacheManager::directTransfer(zuGeometryCachePlayer* player,
                                            std::chrono::steady_clock::time_point deadline) {
  if (!player->active()) return;
  const int32_t current = player->currentFrame();
  if (current < 0 || player->lastTransferredFrame() == current) return;
  zuGeometryCachePlayer::ReadBuffer* buffer = player->waitForCurrentFrame(deadline);
  if (!buffer) {
    // A late frame is counted and skipped; lastTransferred_ stays as it was, so the next transfer
    // tries again.
    skipped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (player->takeCounts(buffer)) {
    const zuGeometryCacheFrame& f = player->frames_[current];
    // Needs at least one whole index of 4 bytes; with fewer, the vertices are not uploaded either.
    // Index data follows the vertex data directly, hence the offset of vertexBytes.
    if (f.indexBytes > 3 && device_) {
      if (player->indexBuffer_) device_->updateBuffer(player->indexBuffer_.get(), 0, f.indexBytes, buffer->data.get() + f.vertexBytes);
      if (player->vertexBuffer_ && f.vertexBytes)
        device_->updateBuffer(player->vertexBuffer_.get(), 0, f.vertexBytes, buffer->data.get());
    }
  }
  // A frame that could not be read keeps the previous one on the GPU until the clock moves on.
  player->lastTransferred_.store(current, std::memory_order_release);
  // Released only after lastTransferred_ is stored; a reader that found the buffer empty with the
  // old value would fetch this same frame again.
  player->releaseBuffer(buffer);
}

// Claims the current frame's buffer and leaves it in copySource_ for the chunk jobs. True means
// that finishChunkedTransfer must follow to release it; on false nothing stays claimed.
bool zuGeometryCacheManager::beginChunkedTransfer(zuGeometryCachePlayer* player,
                                                  std::chrono::steady_clock::time_point deadline) {
  if (!player->active()) return false;
  const int32_t current = player->currentFrame();
  if (current < 0 || player->lastTransferredFrame() == current) return false;
  zuGeometryCachePlayer::ReadBuffer* buffer = player->waitForCurrentFrame(deadline);
  if (!buffer) {
    skipped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (!player->takeCounts(buffer)) {
    // A failed frame is recorded as transferred, so it is not tried again until the clock leaves
    // it and the reader can move on to the next one.
    player->lastTransferred_.store(current, std::memory_order_release);
    player->releaseBuffer(buffer);
    return false;
  }
  player->copySource_ = buffer;
  return true;
}

// Copies one share of the frame into the staging blocks. The shares do not overlap, so jobs for
// the same player need no lock between them.
void zuGeometryCacheManager::copyChunk(const ChunkEntry& entry) {
  zuGeometryCachePlayer* player = entry.player;
  const zuGeometryCachePlayer::ReadBuffer* source = player->copySource_;
  if (!source) return;
  const zuGeometryCacheFrame& f = player->frames_[source->frameIndex.load(std::memory_order_acquire)];
  const uint64_t t = f.total();
  const uint64_t share = t / entry.chunkCount;
  const uint64_t begin = entry.chunk * share;
  // The last chunk takes the remainder: 1003 bytes in 4 chunks give shares of 250, and chunk 3
  // runs from 750 to 1003.
  const uint64_t end = entry.chunk + 1 == entry.chunkCount ? t : begin + share;
  const uint64_t vertexEnd = f.vertexBytes;
  const uint64_t indexEnd = vertexEnd + f.indexBytes;
  const uint8_t* data = source->data.get();
  if (begin < vertexEnd && player->vertexStaging_.get()) {
    const uint64_t to = std::min(end, vertexEnd);
    std::memcpy(player->vertexStaging_.get() + begin, data + begin, size_t(to - begin));
  }
  // A chunk can span both blocks. With 600 vertex and 300 index bytes, chunk 2 of that example
  // (500 to 750) copies vertex bytes 500 to 600 and index bytes 0 to 150. Trailing bytes from 900
  // on are not copied.
  const uint64_t from = std::max(begin, vertexEnd);
  const uint64_t to = std::min(end, indexEnd);
  if (from < to && player->indexStaging_.get())
    std::memcpy(player->indexStaging_.get() + (from - vertexEnd), data + from, size_t(to - from));
}

void zuGeometryCacheManager::finishChunkedTransfer(zuGeometryCachePlayer* player) {
  zuGeometryCachePlayer::ReadBuffer* source = player->copySource_;
  if (!source) return;
  player->lastTransferred_.store(source->frameIndex.load(std::memory_order_acquire), std::memory_order_release);
  player->copySource_ = nullptr;
  // The staging blocks hold the data now, so the read buffer can go back to the readers before the
  // upload.
  player->releaseBuffer(source);
  if (!device_) return;
  if (player->vertexBuffer_)
    device_->updateBuffer(player->vertexBuffer_.get(), 0, player->vertexBuffer_->getDataSize(),
                          player->vertexStaging_.get());
  if (player->indexBuffer_)
    device_->updateBuffer(player->indexBuffer_.get(), 0, player->indexBuffer_->getDataSize(),
                          player->indexStaging_.get());
}

void zuGeometryCacheManager::destroyPlayer(zuGeometryCachePlayer* player) {
  player->releaseAll();
  delete player;
}

// Deletes queued players that update has already taken off the active list and keeps the others
// for a later call. Taking listMutex_ waits for a running read cycle, so no job still uses a
// player deleted here.
void zuGeometryCacheManager::destroyStep() {
  if (toDestroy_.empty()) return;
  std::lock_guard<std::mutex> list(listMutex_);
  std::vector<zuGeometryCachePlayer*> kept;
  for (zuGeometryCachePlayer* player : toDestroy_) {
    if (std::find(active_.begin(), active_.end(), player) != active_.end()) {
      kept.push_back(player);
    } else {
      destroyPlayer(player);
    }
  }
  toDestroy_.swap(kept);
}

// Stops the thread, frees the queued players and then stops the read pool. The thread is joined
// while the pool still runs, so a cycle in progress gets its reads done.
void zuGeometryCacheManager::shutdown() {
  if (thread_.joinable()) {
    threadId_.store(0);
    {
      // The lock is taken after threadId_ is set to 0, so the buffering thread is either before
      // its test or already asleep when the notification comes and cannot miss it.
      std::lock_guard<std::mutex> hold(runMutex_);
      run_ = true;
      paused_ = false;
    }
    runCondition_.notify_all();
    thread_.join();
  }
  {
    std::lock_guard<std::mutex> list(listMutex_);
    // destroyStep keeps players that are still active, so the list has to be emptied first or the
    // loop below would not end.
    active_.clear();
  }
  while (!toDestroy_.empty()) destroyStep();
  readJobs_.stop();
}

size_t zuGeometryCacheManager::activeCount() const { return active_.size(); }

}  // namespace zu::gfx::scene
