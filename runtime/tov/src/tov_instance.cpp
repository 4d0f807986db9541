/*
 * Publishes the process's live instance record, orders host threads against the render thread with
 * the frame lock, and collects log and debug text. The record's constructor fills liveInstance and
 * then registers its services; the destructor undoes both in reverse order. Callers that touch
 * render state hold tovFrameLockGuard, while a wait on render-thread work uses
 * tovFrameLockHandOver. Text sits under debugTextMutex, and the clear color and step flag are
 * relaxed atomics that need no lock.
 */
#include "runtime/tov/src/tov_instance.h"

#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "runtime/tov/src/tov_frametiming.h"
#include "zu/foundation/assert.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build

namespace {

std::atomic<tovInstanceData*> liveInstance{nullptr};

std::mutex rendererFactoryMutex;
std::function<zu::gfw::zuIRenderer*()> rendererFactory;

}  // namespace

void tovSetRendererFactoryForTesting(std::function<zu::gfw::zuIRenderer*()> factory) {
  std::lock_guard<std::mutex> hold(rendererFactoryMutex);
  rendererFactory = std::move(factory);
}

zu::gfw::zuIRenderer* tovMakeRenderer() {
  // The factory is copied under the mutex and called after its release, so a factory that itself
  // calls the setter does not deadlock on this non-recursive mutex.
  std::function<zu::gfw::zuIRenderer*()> factory;
  {
    std::lock_guard<std::mutex> hold(rendererFactoryMutex);
    factory = rendererFactory;
  }
  return factory ? factory() : new zu::gfw::zuRenderer();
}

// ---- frame lock -------------------------------------------------------------------------------

void tovFrameLock::lock() {
  mutex_.lock();
  owner_.store(platform::os::currentThreadId(), std::memory_order_relaxed);
  ++depth_;
}

bool tovFrameLock::tryLock() {
  if (!mutex_.try_lock()) return false;
  owner_.store(platform::os::currentThreadId(), std::memory_order_relaxed);
  ++depth_;
  return true;
}

void tovFrameLock::unlock() {
  // Both fields change while the mutex is still held, because the next owner may write them right
  // after the release. At depth 2 the first unlock leaves the owner in place; the second clears
  // it.
  if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
  mutex_.unlock();
}

bool tovFrameLock::ownedByCaller() const {
  // Relaxed order is enough: a thread's id is stored by that thread alone, so a stale value seen
  // by another thread still cannot match its own id.
  return owner_.load(std::memory_order_relaxed) == platform::os::currentThreadId();
}

int tovFrameLock::releaseAll() {
  if (!ownedByCaller()) return 0;
  // Counted before the first unlock: once the last level goes, another thread may own the fields.
  const int depth = depth_;
  for (int i = 0; i < depth; ++i) unlock();
  return depth;
}

void tovFrameLock::retake(int depth) {
  for (int i = 0; i < depth; ++i) lock();
}

tovFrameLockGuard::tovFrameLockGuard(tovInstanceData* instance) {
  if (!instance || instance->isRenderThread()) return;
  lock_ = &instance->m.frameLock;
  lock_->lock();
}

tovFrameLockGuard::~tovFrameLockGuard() {
  if (lock_) lock_->unlock();
}

tovFrameLockHandOver::tovFrameLockHandOver(tovInstanceData* instance) {
  if (!instance || instance->isRenderThread()) return;
  lock_ = &instance->m.frameLock;
  // A depth of 0 means the caller held nothing, and retake(0) then locks nothing.
  depth_ = lock_->releaseAll();
}

tovFrameLockHandOver::~tovFrameLockHandOver() {
  if (lock_) lock_->retake(depth_);
}

// ---- record -----------------------------------------------------------------------------------

tovInstanceData::tovInstanceData() {
  m.createArgs.version = tovCREATE_INSTANCE_ARGS_VERSION;
  m.createArgs.debugMode = 1;
  m.createArgs.enableResourceProvider = 1;
  m.createArgs.asyncLoaderWorkers = -1;
  m.createArgs.asyncLoaderQueueCapacity = 128;
  tovInstanceData* expected = nullptr;
  zuASSERT(liveInstance.compare_exchange_strong(expected, this) && "!mine || !pointer");
  registerServices();
}

tovInstanceData::~tovInstanceData() {
  unregisterServices();
  tovInstanceData* expected = this;
  // The slot is emptied only if it still points to this record.
  liveInstance.compare_exchange_strong(expected, nullptr);
}

tovInstanceData* tovLiveInstance() { return liveInstance.load(); }

bool tovInstanceData::isRenderThread() const {
  const uint32_t id = m.renderThreadId.load(std::memory_order_relaxed);
  // An id of 0 stands for no render thread, so no caller matches it.
  return id != 0 && id == platform::os::currentThreadId();
}

int32_t tovInstanceData::deltaTick() const {
  // A single step is passed on as a fixed tick, even with deltaTickFixed at 0.
  const bool step = m.singleFrameStep.load(std::memory_order_relaxed) != 0;
  return tov::timing::deltaTick(m.paused.load(std::memory_order_relaxed) != 0,
                                step || m.deltaTickFixed.load(std::memory_order_relaxed) != 0,
                                m.elapsedTicks.load(std::memory_order_relaxed),
                                m.timeScale.load(std::memory_order_relaxed));
}

void tovInstanceData::appendLogLine(int level, const char* text) {
  if (level < 250 || !text) return;
  const int64_t now = platform::os::unixTimeNanoseconds() / 1000000000;
  std::lock_guard<std::recursive_mutex> hold(m.debugTextMutex);
  // Only the newest line is compared: A, A, A gives one entry with repeat 2, but A, B, A gives
  // three entries.
  if (!m.logLines.empty() && m.logLines.back().level == level && m.logLines.back().text == text) {
    m.logLines.back().time = now;
    ++m.logLines.back().repeat;
    return;
  }
  m.logLines.push_back(LogLine{text, now, level, 0});
}

void tovInstanceData::queueDebugLine(const char* text, tovColor color) {
  if (!text || !text[0]) return;
  std::lock_guard<std::recursive_mutex> hold(m.debugTextMutex);
  if (m.debugTextPool.capacity() < 256) m.debugTextPool.reserve(256);
  const size_t length = std::strlen(text);
  // Lines keep offsets, since growth of the pool may move its text. From an empty pool, "ab" gets
  // offset 0 and "cde" offset 3, as the terminator is stored too.
  m.debugLines.push_back(DebugLine{m.debugTextPool.size(), length, color});
  m.debugTextPool.append(text, length + 1);
}

void tovInstanceData::clearLog() {
  std::lock_guard<std::recursive_mutex> hold(m.debugTextMutex);
  std::deque<LogLine>().swap(m.logLines);
}

size_t tovInstanceData::logLineCount() {
  std::lock_guard<std::recursive_mutex> hold(m.debugTextMutex);
  return m.logLines.size();
}

// ---- tov::Instance ----------------------------------------------------------------------------

namespace tov {

namespace {
tovInstanceData* data(Instance* self) { return reinterpret_cast<tovInstanceData*>(self); }
}  // namespace

void Instance::setClearColor(const tovColor& c) {
  // r 255, g 128, b 0, a 255 packs to 0xFF0080FF; one atomic word keeps a reader from seeing half
  // of a change.
  const uint32_t packed = uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
  data(this)->m.clearColor.store(packed, std::memory_order_relaxed);
}

tovColor Instance::getClearColor() {
  const uint32_t v = data(this)->m.clearColor.load(std::memory_order_relaxed);
  return tovColor{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

void Instance::setSingleFrameStep() { data(this)->m.singleFrameStep.store(1, std::memory_order_relaxed); }

}  // namespace tov
