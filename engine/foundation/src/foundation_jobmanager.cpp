#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "zu/foundation/assert.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/thread.h"

std::atomic<zuJobManager*> zuJobManager::instance_s{nullptr};

namespace {

// The manager whose job the calling thread is running, so nested code can keep that pool moving.
thread_local zuJobManager* currentJobManager_t = nullptr;

class CurrentManagerScope {
public:
  explicit CurrentManagerScope(zuJobManager* manager) : previous_(currentJobManager_t) {
    currentJobManager_t = manager;
  }
  ~CurrentManagerScope() { currentJobManager_t = previous_; }

private:
  zuJobManager* previous_;
};

// Fires its action when the last copy is destroyed: after the wrapped job has run, or when a stopped
// manager discards it unrun. Either way a waiter must stop waiting.
class CompletionToken {
public:
  explicit CompletionToken(std::function<void()> onDone) : onDone_(std::move(onDone)) {}
  ~CompletionToken() { onDone_(); }
  CompletionToken(const CompletionToken&) = delete;
  CompletionToken& operator=(const CompletionToken&) = delete;

private:
  std::function<void()> onDone_;
};

}  // namespace

zuJobManager::zuJobManager() : owner_(std::this_thread::get_id()) {}

zuJobManager::~zuJobManager() { stop(); }

void zuJobManager::initialize(const char* name, int capacity, int workerCount) {
  if (!zuASSERT(capacity > 0)) return;
  if (workerCount < 0) workerCount = zuThread::hardwareConcurrency();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!zuASSERT(!running_ && workers_.empty())) return;
    capacity_ = capacity;
    ring_.clear();
    ring_.resize(static_cast<size_t>(capacity));
    workers_.reserve(static_cast<size_t>(workerCount > 0 ? workerCount : 0));
    {
      std::lock_guard<std::mutex> busyLock(busyMutex_);
      busy_ = 0;
      read_ = 0;
      write_ = 0;
    }
    running_ = true;
    std::snprintf(name_, sizeof name_, "%.34s", name ? name : "");
  }
  const bool pin = workerCount == zuThread::hardwareConcurrency();
  // Held while starting: a worker takes no job before it is listed, so isWorkerThread holds from its
  // first job on. The start handshake does not need this lock.
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (int i = 0; i < workerCount; ++i) {
    void* block = zuMemoryAllocate(sizeof(std::thread), 0);
    if (!block) throw std::bad_alloc();
    auto* thread = new (block) std::thread;
    try {
      zuThread::start(*thread, [this, i, pin] { workerLoop(i, pin); });
    } catch (...) {
      thread->~thread();
      zuMemoryRelease(thread);
      throw;
    }
    workers_.push_back(thread);
  }
}

void zuJobManager::workerLoop(int index, bool pin) {
  if (zuThreadContext* context = zuThread::current()) {
    char threadName[256];
    std::snprintf(threadName, sizeof threadName, "%s [%d] <zuJobManager>", name_, index);
    zuThread::setName(context, threadName);
    // Worker i goes to the i-th processor the process may use (processor i on an unlimited machine);
    // the 32-bit mask reaches processors 0 to 31 only, and a worker meant for another stays unpinned.
    const int processor = pin ? zuThread::hardwareThreadProcessor(index) : -1;
    if (processor >= 0 && processor < 32) zuThread::setAffinity(context, 1u << processor);
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      work_.wait(lock, [this] { return !running_ || read_ < write_; });
      if (!running_) return;
    }
    runOne();
  }
}

bool zuJobManager::tryEnqueue(zuJobFunction& function, void* data) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!running_) return false;
    if (write_ - read_ == capacity_) grow();
    zuJob& slot = ring_[static_cast<size_t>(write_ % capacity_)];
    slot.function = std::move(function);
    slot.data = data;
    ++write_;
    work_.notify_one();
  }
  // A freshly queued job tends to start at once when the queuing thread steps aside.
  zuThread::yield();
  return true;
}

void zuJobManager::enqueue(zuJobFunction function, void* data) { tryEnqueue(function, data); }

void zuJobManager::grow() {
  // The counts never restart, so each queued job keeps its count and only moves to its new slot.
  const int newCapacity = capacity_ + (capacity_ + 1) / 2;
  std::vector<zuJob> grown(static_cast<size_t>(newCapacity));
  for (int64_t c = read_; c < write_; ++c) {
    grown[static_cast<size_t>(c % newCapacity)] = std::move(ring_[static_cast<size_t>(c % capacity_)]);
  }
  ring_.swap(grown);
  capacity_ = newCapacity;
}

void zuJobManager::notifyIdle() {
  std::lock_guard<std::mutex> lock(busyMutex_);
  if (--busy_ == 0) idle_.notify_all();
}

bool zuJobManager::takeAndRun() {
  zuJob job;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!running_ || read_ == write_) return false;
    zuJob& slot = ring_[static_cast<size_t>(read_ % capacity_)];
    job.function = std::move(slot.function);
    slot.function = nullptr;
    job.data = slot.data;
    slot.data = nullptr;
    // Taken and counted busy in one step, so join never sees the job in neither place.
    std::lock_guard<std::mutex> busyLock(busyMutex_);
    ++read_;
    ++busy_;
  }
  struct BusyRelease {
    zuJobManager* manager;
    ~BusyRelease() { manager->notifyIdle(); }
  } release{this};
  if (job.function) job.function(job.data);
  return true;
}

bool zuJobManager::runOne() {
  CurrentManagerScope scope(this);
  return takeAndRun();
}

bool zuJobManager::runPending() {
  int64_t pendingUpTo;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    pendingUpTo = write_;
  }
  CurrentManagerScope scope(this);
  while (read_ < pendingUpTo) {
    if (!takeAndRun()) break;
  }
  std::lock_guard<std::mutex> lock(queueMutex_);
  return write_ != pendingUpTo;
}

void zuJobManager::invokeAndWait(zuJobFunction function, void* data) {
  // Queues the job wrapped so that `onDone` runs once it has run or been discarded unrun; false (with
  // `onDone` run already) when the manager is stopped.
  auto enqueueNotifying = [&](std::function<void()> onDone) {
    auto token = std::make_shared<CompletionToken>(std::move(onDone));
    zuJobFunction wrapper = [function = std::move(function), token](void* d) { function(d); };
    token.reset();
    return tryEnqueue(wrapper, data);
  };
  if (isWorkerThread()) {
    // Waiting here would block the worker that may be needed to run the job, so keep running jobs.
    std::atomic<bool> pending{true};
    if (!enqueueNotifying([&pending] { pending.store(false); })) return;
    while (pending.load()) {
      if (!runOne()) zuThread::yield();
    }
    return;
  }
  std::mutex mutex;
  std::condition_variable doneCv;
  bool done = false;
  const bool queued = enqueueNotifying([&] {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    doneCv.notify_all();
  });
  if (!queued) return;
  std::unique_lock<std::mutex> lock(mutex);
  doneCv.wait(lock, [&] { return done; });
}

void zuJobManager::join() {
  if (isWorkerThread()) {
    zuASSERT(!"<zuJobManager> ワーカースレッドからjoinは呼べない");
    return;
  }
  std::unique_lock<std::mutex> lock(busyMutex_);
  idle_.wait(lock, [this] { return !running_ || (read_ >= write_ && busy_ == 0); });
}

bool zuJobManager::waitForWork(std::chrono::steady_clock::time_point deadline) {
  zuASSERT(workers_.empty());  // a worker could be handed the notification meant for the owner
  std::unique_lock<std::mutex> lock(queueMutex_);
  const bool ready = work_.wait_until(lock, deadline, [this] { return !running_ || read_ < write_ || woken_; });
  woken_ = false;
  return ready;
}

void zuJobManager::wake() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  woken_ = true;
  work_.notify_all();
}

bool zuJobManager::isWorkerThread() const {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (workers_.empty()) return self == owner_;
  for (const std::thread* worker : workers_) {
    if (worker->get_id() == self) return true;
  }
  return false;
}

int zuJobManager::capacity() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return capacity_;
}

int zuJobManager::workerCount() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return static_cast<int>(workers_.size());
}

void zuJobManager::stop() {
  zuArray<std::thread*, 8> workers;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!running_) return;
    running_ = false;
    work_.notify_all();
    workers = std::move(workers_);
    workers_.clear();
  }
  {
    // A join in progress re-checks and returns.
    std::lock_guard<std::mutex> lock(busyMutex_);
    idle_.notify_all();
  }
  const std::thread::id self = std::this_thread::get_id();
  for (std::thread* worker : workers) {
    // A job that stops its own manager cannot wait for its own thread; that worker ends on return.
    if (worker->get_id() == self)
      worker->detach();
    else
      worker->join();
    worker->~thread();
    zuMemoryRelease(worker);
  }
  std::vector<zuJob> discarded;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    discarded.swap(ring_);
    read_ = write_.load();
    capacity_ = 0;
  }
  // Destroyed outside the lock: a discarded invokeAndWait wrapper wakes its waiter from here.
  discarded.clear();
}

void zuJobManager::destroy() { stop(); }

void zuJobManager::yieldCurrent() {
  if (zuJobManager* manager = currentJobManager_t) manager->runOne();
  zuThread::yield();
}

void zuJobManager::createGlobal(int capacity, int workerCount) {
  zuJobManager* expected = nullptr;
  if (!zuASSERT(nullptr == instance_s)) return;
  if (!instance_s.compare_exchange_strong(expected, this)) return;
  initialize("global job", capacity, workerCount);
}

void zuJobManager::destroyGlobal() {
  if (!zuASSERT(this == instance_s)) return;
  instance_s.store(nullptr);
  stop();
}

void zuJobGroup::post(zuJobFunction function, void* data) {
  count_.fetch_add(1);
  zuJobManager* manager = manager_ ? manager_ : zuJobManager::global();
  if (!manager) {
    function(data);
    return;
  }
  // A stopped manager drops the job; it will never call finishOne, so it must not stay counted.
  if (!manager->tryEnqueue(function, data)) finishOne();
}

void zuJobGroup::finishOne() {
  if (count_.fetch_sub(1) == 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.notify_all();
  }
}

void zuJobGroup::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return count_.load() == 0; });
}
