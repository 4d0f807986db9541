#include "fw/thread/JobManager.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "brisk/fw/util/stringutil.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace brisk::fw::thread {

namespace {

constexpr const char* kSource = "fw/thread/JobManager";
constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

int64_t now() { return platform::os::performanceCounter(); }

}  // namespace

// What every step of a job touches comes first, in one cache line; the functions follow.
struct alignas(64) JobManager::Job {
  JobManager* manager = nullptr;
  uint64_t id = 0;
  int64_t posted = 0, started = kUnset, ended = kUnset, delivered = kUnset;
  // The job's status while this record exists. Its table entry is linked here, so the worker holding
  // the record moves it without the table mutex, and stopAll reaches it through the table.
  std::atomic<int32_t> status{0};
  int32_t finishedDetail = 0;
  int32_t stoppedDetail = 0;
  bool canceled = false;
  Body body;
  Callback onFinished, onCanceled, onStopped;
};

void JobManager::Recycle::operator()(Job* job) const {
  // The functions go now, as they would with the record: what they hold must not outlive the job.
  job->body = nullptr;
  job->onFinished = nullptr;
  job->onCanceled = nullptr;
  job->onStopped = nullptr;
  job->finishedDetail = 0;
  job->canceled = false;
  job->stoppedDetail = 0;
  job->started = job->ended = job->delivered = kUnset;
  job->status.store(0, std::memory_order_relaxed);
  job->manager->records_.release(job);
}

// All jobs have equal standing: the heap is kept in address order.
void JobManager::Queue::push(JobPtr job) {
  std::lock_guard<std::mutex> lock(mutex);
  heap.push_back(std::move(job));
  std::push_heap(heap.begin(), heap.end());
  filled.store(true, std::memory_order_release);
}

int JobManager::Queue::clear() {
  std::vector<JobPtr> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    dropped.swap(heap);
  }
  return static_cast<int>(dropped.size());
}

JobManager::JobManager(std::string name) : name_(std::move(name)) {}

JobManager::~JobManager() {
  stop();
  {
    // Unlinks the entries of records still queued before they go back to the pool.
    std::lock_guard<std::mutex> lock(tableMutex_);
    table_.clear();
  }
  run_.clear();
  finished_.clear();
  canceled_.clear();
  stopped_.clear();
}

void JobManager::start(int count) {
  workers_.clear();  // the previous workers were joined by stop
  stopping_ = false;
  for (int i = 0; i < count; ++i) {
    try {
      workers_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers_.empty()) reportAssertion(kSource, __LINE__, "num != 0", nullptr);
}

uint64_t JobManager::nextId() {
  uint64_t current = idCounter_.load();
  uint64_t next;
  do {
    next = current == std::numeric_limits<uint64_t>::max() ? 1 : current + 1;
  } while (!idCounter_.compare_exchange_weak(current, next));
  return next;
}

uint64_t JobManager::post(Body body, Callback onFinished, Callback onCanceled, Callback onStopped) {
  const uint64_t id = nextId();
  JobPtr job(records_.acquire());
  job->manager = this;
  job->id = id;
  job->body = std::move(body);
  job->onFinished = std::move(onFinished);
  job->onCanceled = std::move(onCanceled);
  job->onStopped = std::move(onStopped);
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    if (JobStatusTable::Slot* entry = table_.find(id)) {
      // An id still in the table keeps its entry (and its status); this record follows it.
      job->status.store(entry->current(), std::memory_order_relaxed);
    } else {
      job->status.store(kQueued, std::memory_order_relaxed);
      table_.insert(id, kQueued)->cell = &job->status;
    }
  }
  ++outstanding_;
  job->posted = now();
  {
    // The wake count lives under the run queue's mutex: one lock queues the job and signals it.
    std::lock_guard<std::mutex> lock(run_.mutex);
    run_.heap.push_back(std::move(job));
    std::push_heap(run_.heap.begin(), run_.heap.end());
    ++wakeCount_;
  }
  wake_.notify_one();
  return id;
}

void JobManager::workerLoop() {
  platform::os::setCurrentThreadName(name_.c_str());
  while (!stopping_) {
    JobPtr job;
    {
      std::unique_lock<std::mutex> lock(run_.mutex);
      wake_.wait(lock, [this] { return wakeCount_ > 0; });
      --wakeCount_;
      // One unit, one pop; the heap may be empty (a stop's units).
      if (!run_.heap.empty()) {
        std::pop_heap(run_.heap.begin(), run_.heap.end());
        job = std::move(run_.heap.back());
        run_.heap.pop_back();
      }
    }
    if (!job) continue;
    // Queued becomes running unless a stop or cancel request came first; the request then decides.
    int32_t status = kQueued;
    if (job->status.compare_exchange_strong(status, kRunning)) status = kRunning;
    if (status == kCancelRequested) {
      job->canceled = true;
      canceled_.push(std::move(job));
      continue;
    }
    if (status == kStopRequested) {
      job->stoppedDetail = 1;
      stopped_.push(std::move(job));
      continue;
    }
    if (status != kRunning) reportAssertion(kSource, __LINE__, "status == Status::RUN", nullptr);
    job->started = now();
    if (job->body) job->body(JobStartInfo{this, job->id, job->started - job->posted});
    job->ended = now();
    status = kRunning;
    if (job->status.compare_exchange_strong(status, kFinished)) status = kFinished;
    if (status == kFinished) {
      job->finishedDetail = 2;
      finished_.push(std::move(job));
    } else if (status == kStopRequested) {
      job->stoppedDetail = 2;
      stopped_.push(std::move(job));
    } else {
      reportAssertion(kSource, __LINE__, "false", nullptr);
      std::lock_guard<std::mutex> lock(tableMutex_);
      unlink(*job);
    }
  }
}

JobStatusTable::Slot* JobManager::unlink(Job& job) {
  JobStatusTable::Slot* entry = table_.find(job.id);
  if (!entry) return nullptr;
  if (entry->cell == &job.status) {
    entry->status = job.status.load();
    entry->cell = nullptr;
  } else if (entry->cell) {
    return nullptr;  // the entry follows another record under the same id
  }
  return entry;
}

void JobManager::deliver(Queue& queue, int32_t status, Status delivered) {
  // The queue is taken a batch at a time, so a worker pushing meanwhile waits for one swap, not for
  // every callback; a batch that ended while callbacks ran is delivered by the same call.
  std::vector<JobPtr> batch;
  for (;;) {
    if (!queue.filled.load(std::memory_order_acquire)) return;
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      batch.swap(queue.heap);
      queue.filled.store(false, std::memory_order_relaxed);
    }
    if (batch.empty()) return;
    for (JobPtr& job : batch) {
      job->delivered = now();
      const Callback& callback = status == kFinished ? job->onFinished : status == kCancelRequested ? job->onCanceled : job->onStopped;
      if (callback) {
        JobEndInfo info{this, job->id, status, 0, 0, 0, 0};
        info.detail = status == kFinished ? job->finishedDetail : status == kCancelRequested ? int32_t(job->canceled) : job->stoppedDetail;
        if (job->started != kUnset)
          info.waitedNanoseconds = job->started - job->posted;
        else if (job->ended != kUnset)
          info.waitedNanoseconds = job->ended - job->posted;
        if (job->started != kUnset && job->ended != kUnset) info.ranNanoseconds = job->ended - job->started;
        if (job->ended != kUnset) info.deliveryDelayNanoseconds = job->delivered - job->ended;
        callback(info);
      }
      --outstanding_;
    }
    {
      std::lock_guard<std::mutex> lock(tableMutex_);
      for (const JobPtr& job : batch) {
        JobStatusTable::Slot* entry = unlink(*job);
        if (entry && entry->status == status) {
          entry->status = delivered;
          delivered_.push_back(job->id);
        }
      }
    }
    batch.clear();
  }
}

void JobManager::update() {
  // Only delivery makes an entry 4, 6 or 8, so the delivered list names every entry to forget.
  if (!delivered_.empty()) {
    std::lock_guard<std::mutex> lock(tableMutex_);
    for (const uint64_t id : delivered_) {
      JobStatusTable::Slot* entry = table_.find(id);
      if (!entry) continue;
      const int32_t status = entry->current();
      if (status == kFinishedDelivered || status == kCanceledDelivered || status == kStoppedDelivered || status == 0)
        table_.erase(entry);
    }
    delivered_.clear();
  }
  deliver(finished_, kFinished, kFinishedDelivered);
  deliver(canceled_, kCancelRequested, kCanceledDelivered);
  deliver(stopped_, kStopRequested, kStoppedDelivered);
}

void JobManager::stopAll() {
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    table_.forEachSlot([](JobStatusTable::Slot& entry) {
      if (entry.current() != kStoppedDelivered) entry.set(kStopRequested);
    });
  }
  {
    std::lock_guard<std::mutex> lock(run_.mutex);
    wakeCount_ += static_cast<int64_t>(workers_.size());
  }
  wake_.notify_all();
}

void JobManager::waitAll() {
  while (outstanding_.load() != 0) {
    update();
    if (outstanding_.load() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool JobManager::stop() {
  stopping_ = true;
  if (workers_.empty()) return false;
  stopAll();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  deliver(stopped_, kStopRequested, kStoppedDelivered);
  {
    // Cleared before the records it links go back to the pool.
    std::lock_guard<std::mutex> lock(tableMutex_);
    table_.clear();
  }
  // Discarded jobs are no longer outstanding.
  outstanding_ -= run_.clear() + finished_.clear() + canceled_.clear() + stopped_.clear();
  delivered_.clear();
  return true;
}

}  // namespace brisk::fw::thread
