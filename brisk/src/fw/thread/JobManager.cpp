#include "brisk/src/fw/thread/JobManager.h"

#include <chrono>
#include <limits>

#include "brisk/fw/util/stringutil.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace brisk::fw::thread {

namespace {

constexpr const char* kSource = "fw/thread/JobManager";

int64_t now() { return platform::os::performanceCounter(); }

}  // namespace

namespace {

// The functions go when the job does, as they would with the record: what they hold must not outlive
// the job.
template <class Job>
void resetRecord(Job& job, int64_t unset) {
  job.next = nullptr;
  job.body = nullptr;
  job.onFinished = nullptr;
  job.onCanceled = nullptr;
  job.onStopped = nullptr;
  job.finishedDetail = 0;
  job.canceled = false;
  job.stoppedDetail = 0;
  job.started = job.ended = job.delivered = unset;
  job.status.store(0, std::memory_order_relaxed);
}

}  // namespace

void JobManager::Recycle::operator()(Job* job) const {
  resetRecord(*job, kUnsetTime);
  job->manager->records_.release(job);
}

// The owner's thread: the whole chain goes back under one lock of the pool.
void JobManager::recycleChain(Job* first) {
  std::vector<Job*> batch;
  batch.swap(spareBatch_);  // a callback's nested update finds an empty spare, not this list
  for (Job* job = first; job;) {
    Job* following = job->next;
    resetRecord(*job, kUnsetTime);
    batch.push_back(job);
    job = following;
  }
  records_.release(batch.begin(), batch.end());
  batch.clear();
  if (spareBatch_.capacity() < batch.capacity()) spareBatch_.swap(batch);
}

JobManager::Job* JobManager::RunQueue::pop() {
  if (!first) first = posted.takeAll(&last);
  Job* job = first;
  if (job) {
    first = job->next;
    job->next = nullptr;
  }
  return job;
}

JobManager::Job* JobManager::RunQueue::takeAll() {
  Job* newest = nullptr;
  Job* taken = posted.takeAll(&newest);
  if (first) {
    last->next = taken;
    taken = first;
  }
  first = last = nullptr;
  return taken;
}

int JobManager::dropChain(Job* dropped) {
  int count = 0;
  for (Job* job = dropped; job; job = job->next) ++count;
  if (dropped) recycleChain(dropped);
  return count;
}

int JobManager::dropRunQueue() {
  Job* dropped;
  {
    std::lock_guard<std::mutex> lock(run_.mutex);
    dropped = run_.takeAll();
  }
  return dropChain(dropped);
}

int JobManager::drop(JobList& list) { return dropChain(list.takeAll()); }

JobManager::JobManager(std::string name) : name_(std::move(name)) {}

JobManager::~JobManager() {
  stop();
  {
    // Unlinks the entries of records still queued before they go back to the pool.
    std::lock_guard<std::mutex> lock(tableMutex_);
    table_.clear();
  }
  dropRunQueue();
  drop(finished_);
  drop(canceled_);
  drop(stopped_);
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
  Job* job = records_.acquire();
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
  run_.posted.push(job);
  // A worker that is looking takes the job; only when none is does a sleeping one need waking.
  if (run_.sleeping.load(std::memory_order_seq_cst) > 0 && run_.looking.load(std::memory_order_seq_cst) == 0) {
    { std::lock_guard<std::mutex> lock(run_.mutex); }  // a worker going to sleep is in its wait by then
    run_.wake.notify_one();
  }
  return id;
}

JobManager::JobPtr JobManager::nextJob() {
  run_.looking.fetch_add(1, std::memory_order_seq_cst);
  std::unique_lock<std::mutex> lock(run_.mutex);
  for (;;) {
    if (Job* job = run_.pop()) {
      run_.looking.fetch_sub(1, std::memory_order_seq_cst);
      // The last worker to stop looking while more jobs wait wakes a sleeping one to take them, so a
      // burst of posts spreads over the workers without each post waking one.
      if (run_.sleeping.load(std::memory_order_seq_cst) > 0 && run_.looking.load(std::memory_order_seq_cst) == 0 &&
          (run_.first || !run_.posted.empty()))
        run_.wake.notify_one();
      return JobPtr(job);
    }
    if (stopping_) {
      run_.looking.fetch_sub(1, std::memory_order_seq_cst);
      return nullptr;
    }
    // Announced before the last look, so a post after that look sees a sleeper and no one looking.
    run_.looking.fetch_sub(1, std::memory_order_seq_cst);
    run_.sleeping.fetch_add(1, std::memory_order_seq_cst);
    if (run_.posted.empty() && !stopping_) run_.wake.wait(lock);
    run_.sleeping.fetch_sub(1, std::memory_order_seq_cst);
    run_.looking.fetch_add(1, std::memory_order_seq_cst);
  }
}

void JobManager::workerLoop() {
  platform::os::setCurrentThreadName(name_.c_str());
  while (!stopping_) {
    JobPtr job = nextJob();
    if (!job) continue;
    // Queued becomes running unless a stop or cancel request came first; the request then decides.
    int32_t status = kQueued;
    if (job->status.compare_exchange_strong(status, kRunning)) status = kRunning;
    if (status == kCancelRequested) {
      job->canceled = true;
      canceled_.push(job.release());
      continue;
    }
    if (status == kStopRequested) {
      job->stoppedDetail = 1;
      stopped_.push(job.release());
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
      finished_.push(job.release());
    } else if (status == kStopRequested) {
      job->stoppedDetail = 2;
      stopped_.push(job.release());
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

void JobManager::deliver(JobList& list, int32_t status, Status delivered) {
  // Jobs that end while the callbacks run are delivered by the same call.
  while (Job* first = list.takeAll()) {
    for (Job* job = first; job; job = job->next) {
      job->delivered = now();
      const Callback& callback = status == kFinished ? job->onFinished : status == kCancelRequested ? job->onCanceled : job->onStopped;
      if (callback) {
        JobEndInfo info{this, job->id, status, 0, 0, 0, 0};
        info.detail = status == kFinished ? job->finishedDetail : status == kCancelRequested ? int32_t(job->canceled) : job->stoppedDetail;
        if (job->started != kUnsetTime)
          info.waitedNanoseconds = job->started - job->posted;
        else if (job->ended != kUnsetTime)
          info.waitedNanoseconds = job->ended - job->posted;
        if (job->started != kUnsetTime && job->ended != kUnsetTime) info.ranNanoseconds = job->ended - job->started;
        if (job->ended != kUnsetTime) info.deliveryDelayNanoseconds = job->delivered - job->ended;
        callback(info);
      }
      --outstanding_;
    }
    {
      std::lock_guard<std::mutex> lock(tableMutex_);
      for (Job* job = first; job; job = job->next) {
        JobStatusTable::Slot* entry = unlink(*job);
        // A stop asked for after the job ended does not change how it was delivered.
        if (entry && (entry->status == status || entry->status == kStopRequested)) {
          entry->status = delivered;
          delivered_.push_back(job->id);
        }
      }
    }
    recycleChain(first);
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
    // A delivered job waits in the table only to be forgotten at the next update: turned into a
    // stop request, it would never be delivered again, so never forgotten.
    table_.forEachSlot([](JobStatusTable::Slot& entry) {
      const int32_t status = entry.current();
      if (status != kFinishedDelivered && status != kCanceledDelivered && status != kStoppedDelivered)
        entry.set(kStopRequested);
    });
  }
  // Under the mutex, so a worker that has just found nothing to do is inside its wait by then.
  { std::lock_guard<std::mutex> lock(run_.mutex); }
  run_.wake.notify_all();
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
  outstanding_ -= dropRunQueue() + drop(finished_) + drop(canceled_) + drop(stopped_);
  delivered_.clear();
  return true;
}

}  // namespace brisk::fw::thread
