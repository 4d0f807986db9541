/*
 * Runs the decoding side of all movie clips: one worker thread repeatedly picks the clip with the
 * fewest ready frames, seeks it if asked and decodes one frame. Two mutexes guard this. The decode
 * lock covers a whole decode step, while the work mutex covers the clip list and the clips' worker
 * assignments for short moments. Code that needs both takes the decode lock first, as step and
 * destroyVideoClip do. In manual clock mode no thread starts and runWorkerStep does the same step
 * on the caller's thread.
 */
#include "mkmedia/src/theoraplayer/theoravideomanager.h"

#include <algorithm>
#include <cstdio>

#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/sound/util/soundthread.h"
#include "mkmedia/src/theoraplayer/theoraaudiointerface.h"
#include "mkmedia/src/theoraplayer/theoradatasource.h"
#include "mkmedia/src/theoraplayer/theoraparalleldecode.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"

namespace mk::theora {

namespace {
TheoraVideoManager* gManager = nullptr;
ParallelDecode* gPool = nullptr;
std::atomic<bool> gParallel{false};
}  // namespace

TheoraWorkerThread::TheoraWorkerThread(TheoraVideoManager* manager, std::string name)
    : manager_(manager), name_(std::move(name)) {}

TheoraWorkerThread::~TheoraWorkerThread() { stop(); }

void TheoraWorkerThread::start() {
  running_.store(true);
  thread_ = std::thread([this] { run(); });
}

void TheoraWorkerThread::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

// The decode lock is held from the choice of the clip to its release, but requestWork drops the
// work mutex before decoding starts, so clipCount and isAssigned need not wait for a frame.
bool TheoraWorkerThread::step() {
  std::lock_guard<std::mutex> decode(TheoraVideoManager::decodeLock());
  TheoraVideoClip* clip = manager_->requestWork(this);
  if (!clip) return false;
  // Negative values are not times: -1 means no request and -2 a keyframe search in progress, so
  // only 0 and above start a seek.
  if (clip->getSeekRequest() >= 0) clip->seek();
  const int result = clip->decodeNextFrame();
  manager_->finishWork(clip);
  return result != 0;
}

void TheoraWorkerThread::run() {
  mk::sound::setThreadName("mkmedia_decode");
  while (running_.load()) {
    const bool busy = step();
    // The sleep comes after step has released the decode lock, which gives the other takers of
    // that lock a gap in each round. An answer of -1 counts as busy and sleeps 1 ms too.
    mk::sound::clock::sleepMilliseconds(busy ? 1 : 16);
  }
}

TheoraVideoManager::TheoraVideoManager() {
  gManager = this;
  colourTables();
  if (!gPool) gPool = new ParallelDecode();
  char name[64];
  std::snprintf(name, sizeof name, "Theora Worker Thread %d", 0);
  workers_.push_back(std::make_unique<TheoraWorkerThread>(this, name));
  if (!mk::sound::clock::isManual()) workers_.back()->start();
}

TheoraVideoManager::~TheoraVideoManager() {
  // The worker must be joined before the clips go, since a running step uses a raw clip pointer.
  // The audio factory, a member, outlives the clips deleted here.
  endThreads();
  workers_.clear();
  for (TheoraVideoClip* clip : clips_) delete clip;
  clips_.clear();
  if (gManager == this) gManager = nullptr;
}

void TheoraVideoManager::endThreads() {
  delete gPool;
  gPool = nullptr;
  for (auto& w : workers_) w->stop();
}

TheoraVideoManager* TheoraVideoManager::instance() { return gManager; }

std::mutex& TheoraVideoManager::decodeLock() {
  static std::mutex lock;
  return lock;
}

void TheoraVideoManager::setParallelConversion(bool on) {
  if (on) gParallel.store(true);
}

bool TheoraVideoManager::parallelConversion() { return gParallel.load(); }

TheoraVideoClip* TheoraVideoManager::createVideoClip(std::unique_ptr<TheoraDataSource> source, int outputMode,
                                                      int frameCount) {
  // Held through create as well, so requestWork cannot see a half-built clip. The mutex is not
  // recursive: nothing create calls may lock it again.
  std::lock_guard<std::mutex> lock(workMutex_);
  if (frameCount <= 0) frameCount = defaultFrameCount_;
  auto* clip = new TheoraVideoClip(this, audioFactory_.get());
  clip->create(std::move(source), outputMode, frameCount);
  clips_.push_back(clip);
  return clip;
}

void TheoraVideoManager::destroyVideoClip(TheoraVideoClip* clip) {
  if (!clip) return;
  // The caller must not hold the decode lock already, as it is not recursive.
  std::lock_guard<std::mutex> decode(decodeLock());
  mk::sound::debug::print("Destroying video clip: %s", clip->getName().c_str());
  std::unique_lock<std::mutex> lock(workMutex_);
  bool waited = false;
  while (clip->assignedWorker) {
    mk::sound::debug::print("Waiting for WorkerThread to finish decoding in order to destroy");
    waited = true;
    // finishWork needs the work mutex to clear the assignment, so the wait has to let go of it
    // between looks.
    lock.unlock();
    mk::sound::clock::sleepMilliseconds(10);
    lock.lock();
  }
  if (waited) mk::sound::debug::print("WorkerThread done, destroying..");
  // The clip leaves the list before the unlock, so requestWork cannot hand it out between here and
  // the delete. Deleting after the unlock lets the clip's destructor call isAssigned.
  clips_.erase(std::remove(clips_.begin(), clips_.end(), clip), clips_.end());
  lock.unlock();
  delete clip;
  mk::sound::debug::print("Destroyed video.");
}

TheoraVideoClip* TheoraVideoManager::requestWork(TheoraWorkerThread* worker) {
  std::lock_guard<std::mutex> lock(workMutex_);
  TheoraVideoClip* chosen = nullptr;
  int best = 100000;
  for (TheoraVideoClip* clip : clips_) {
    if (clip->assignedWorker) continue;
    if (clip->getOutputMode() != clip->getRequestedOutputMode()) continue;
    int priority = 0;
    // Timer and queue pointers start out null in a clip, so they are asked for only once it is
    // loaded.
    if (clip->isLoaded()) {
      if (clip->getTimer()->isPaused()) continue;
      if (clip->endOfFile() && !clip->getFrameQueue()->getFirstAvailableFrame()) continue;
      priority = clip->getNumReadyFrames();
    }
    // The strict comparison lets the earlier clip win a tie: with 5, 2 and 2 ready frames the
    // second clip is chosen.
    if (priority < best) {
      best = priority;
      chosen = clip;
    }
  }
  if (chosen) chosen->assignedWorker = worker;
  return chosen;
}

void TheoraVideoManager::finishWork(TheoraVideoClip* clip) {
  std::lock_guard<std::mutex> lock(workMutex_);
  clip->assignedWorker = nullptr;
}

bool TheoraVideoManager::isAssigned(TheoraVideoClip* clip) {
  std::lock_guard<std::mutex> lock(workMutex_);
  return clip->assignedWorker != nullptr;
}

void TheoraVideoManager::convert(int mode, const Picture& picture, uint8_t* out, int64_t outStride) {
  // The pool takes the picture only when splitting is on, the mode is an RGB one and the pool
  // exists; otherwise the calling thread converts all rows of plane 0's height itself.
  if (gParallel.load() && isRgbMode(mode) && gPool) {
    gPool->convertSplit(mode, picture, out, outStride);
  } else {
    convertRows(mode, picture, out, outStride, 0, picture.plane[0].height);
  }
}

void TheoraVideoManager::setAudioInterfaceFactory(std::unique_ptr<TheoraAudioInterfaceFactory> factory) {
  audioFactory_ = std::move(factory);
}

bool TheoraVideoManager::runWorkerStep() { return workers_.empty() ? false : workers_.front()->step(); }

int TheoraVideoManager::clipCount() {
  std::lock_guard<std::mutex> lock(workMutex_);
  return int(clips_.size());
}

}  // namespace mk::theora
