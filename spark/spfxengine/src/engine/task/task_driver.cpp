/*
 * Spreads queued tasks over worker threads and the calling thread. Tasks gather in two lists with
 * their sort key read at queue time; run publishes one list at a time, wakes the workers, and all
 * threads claim entries from one atomic counter until it passes the count. A second counter tells
 * the caller when the last worker has let go of the list, so that it may be cleared. Lists and
 * counters live in a record made by start and freed by stop, so start must come before add.
 */
#include "spark/spfxengine/src/engine/task/task_driver.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/common/delegate.h"
#include "platform/os/thread.h"
#include "spark/spfxengine/src/engine/task/task_pipeline.h"

namespace SPFXEngine {

// Of the driver's namespace, not the file-local one: the driver's record (a class of the header) holds
// its lists.
struct TaskEntry {
  uint32_t key;
  sprite_particles::Task* task;
};
// Four bytes of key, four of padding and an eight-byte pointer, which ties the driver to 64-bit
// targets.
static_assert(sizeof(TaskEntry) == 16);

namespace {

constexpr size_t kReservedTasks = 1024;

}  // namespace

struct TaskDriver::Record {
  Vector<TaskPipeline*> pipelines;
  Vector<TaskEntry> phases[2];
  // The phase and the task count are plain fields: the caller writes them before the wakes and the
  // workers read them after, so they must not change until remainingWorkers is back at 0.
  int32_t phase = 0;
  uint32_t taskCount = 0;
  std::atomic<uint32_t> nextTask{0};
  std::atomic<int32_t> remainingWorkers{0};
  std::atomic<uint64_t> workerDrains{0};
};

TaskDriver& TaskDriver::instance() {
  static TaskDriver driver;
  return driver;
}

TaskDriver::~TaskDriver() { stop(); }

// With 8 processors this gives 7 workers, the calling thread being the eighth; 2, 1 and 0 all give
// 1.
uint32_t TaskDriver::workerCountFor(uint32_t processors) { return processors > 2 ? processors - 1 : 1; }

uint32_t TaskDriver::defaultWorkerCount() {
  // The processors the process may use: a container's limit or taskset leaves fewer than the machine has.
  size_t processors = platform::os::allowedProcessors().size();
  if (processors == 0) processors = std::thread::hardware_concurrency();
  return workerCountFor(static_cast<uint32_t>(processors));
}

bool TaskDriver::start(uint32_t workerCount) {
  if (record_ != nullptr) return true;
  Record* record = createObject<Record>(SPFX_TAG("TaskDriver"));
  if (record == nullptr) return false;
  try {
    for (Vector<TaskEntry>& phase : record->phases) phase.reserve(kReservedTasks);
  } catch (const std::bad_alloc&) {
    destroyObject(record);
    return false;
  }
  record_ = record;

  if (workerCount == 0) workerCount = defaultWorkerCount();
  Delegate<void()>* job = makeMemberDelegate(this, &TaskDriver::workerJob);
  for (uint32_t i = 0; job != nullptr && i < workerCount; ++i) {
    auto* pipeline = new (SPFX_TAG("TaskPipeline")) TaskPipeline(job, i + 1);
    if (pipeline == nullptr) break;
    char name[32];
    std::snprintf(name, sizeof(name), "spfx task #%u", i + 1);
    bool kept = false;
    if (pipeline->start(name)) {
      try {
        record->pipelines.push_back(pipeline);
        kept = true;
      } catch (const std::bad_alloc&) {
      }
    }
    // Deleting the pipeline also ends its thread, if that had started and only the list had no
    // room for it.
    if (!kept) {
      delete pipeline;
      break;
    }
  }
  if (job != nullptr) job->release();  // the pipelines keep their references
  if (record->pipelines.size() < workerCount) {
    std::fprintf(stderr, "SPFXEngine: TaskDriver: %zu of %u workers started\n", record->pipelines.size(),
                 workerCount);
  }
  return true;
}

void TaskDriver::stop() {
  Record* record = record_;
  if (record == nullptr) return;
  // Workers are joined before the record goes, since workerJob reaches it through record_.
  for (TaskPipeline* pipeline : record->pipelines) {
    pipeline->stop();
    delete pipeline;
  }
  record->pipelines.clear();
  record->phases[0].clear();
  record->phases[1].clear();
  record_ = nullptr;
  destroyObject(record);
}

uint32_t TaskDriver::workerCount() const {
  return record_ != nullptr ? static_cast<uint32_t>(record_->pipelines.size()) : 0;
}

uint64_t TaskDriver::workerDrains() const {
  return record_ != nullptr ? record_->workerDrains.load(std::memory_order_acquire) : 0;
}

void TaskDriver::add(int32_t phase, sprite_particles::Task* task) {
  if (task == nullptr) return;
  if (record_ == nullptr || (phase != 0 && phase != 1)) {
    std::fprintf(stderr, "SPFXEngine: TaskDriver: a task for phase %d refused (%s)\n", phase,
                 record_ == nullptr ? "not started" : "no such phase");
    return;
  }
  try {
    record_->phases[phase].push_back(TaskEntry{task->sortKey(), task});
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "SPFXEngine: TaskDriver: no memory to queue a task of phase %d; it does not run\n", phase);
  }
}

void TaskDriver::drain() {
  Record& record = *record_;
  const TaskEntry* entries = record.phases[record.phase].data();
  for (;;) {
    uint32_t index = record.nextTask.fetch_add(1, std::memory_order_relaxed);
    // Each thread overshoots once: with 5 tasks and 3 threads the counter ends at 8, and it is
    // reset before the next phase.
    if (index >= record.taskCount) return;
    entries[index].task->run();
  }
}

void TaskDriver::workerJob() {
  drain();
  record_->workerDrains.fetch_add(1, std::memory_order_relaxed);
  // Must be the worker's last touch of the phase: at 0 the caller clears the list. The release
  // also makes the finished tasks' writes and the drain count visible to the caller.
  record_->remainingWorkers.fetch_sub(1, std::memory_order_acq_rel);
}

void TaskDriver::run() {
  if (record_ == nullptr) return;
  Record& record = *record_;
  for (int32_t phase = 0; phase < 2; ++phase) {
    Vector<TaskEntry>& entries = record.phases[phase];
    if (entries.empty()) continue;
    // Equal keys come out in no fixed order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const TaskEntry& a, const TaskEntry& b) { return a.key > b.key; });
    record.phase = phase;
    record.taskCount = static_cast<uint32_t>(entries.size());
    record.nextTask.store(0, std::memory_order_relaxed);
    // Set before the first wake; otherwise a quick worker could count down first, its decrement
    // would be overwritten and the wait below would never end.
    record.remainingWorkers.store(static_cast<int32_t>(record.pipelines.size()), std::memory_order_relaxed);
    // Each pipeline's mutex publishes the phase to its worker.
    for (TaskPipeline* pipeline : record.pipelines) pipeline->wake();
    drain();
    while (record.remainingWorkers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    entries.clear();
  }
}

// Wakes nobody and skips the sort, so tasks run in the order added; in an empty phase the first
// claim already fails.
void TaskDriver::runOnCaller() {
  if (record_ == nullptr) return;
  Record& record = *record_;
  for (int32_t phase = 0; phase < 2; ++phase) {
    record.phase = phase;
    record.taskCount = static_cast<uint32_t>(record.phases[phase].size());
    record.nextTask.store(0, std::memory_order_relaxed);
    record.remainingWorkers.store(0, std::memory_order_relaxed);
    drain();
    record.phases[phase].clear();
  }
}

}  // namespace SPFXEngine
