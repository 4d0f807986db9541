#pragma once

// The job processor that spreads each frame's kit work over one worker thread per spare processor.
// Tasks are queued in two phases; `run` sorts a phase by key (largest first), wakes every worker,
// works through the phase on the calling thread too, and waits (yielding) until every worker is
// done before it starts the next phase. One driver per process; its state exists between start
// and stop.

#include <atomic>
#include <cstdint>

#include "sprite_particles/jobs.h"

namespace SPFXEngine {

class TaskDriver final : public sprite_particles::JobProcessor {
public:
  static TaskDriver& instance();

  // Workers for a machine with `processors` processors: all but one, at least one.
  static uint32_t workerCountFor(uint32_t processors);
  // For the processors this process may run on.
  static uint32_t defaultWorkerCount();

  // Starts `workerCount` workers (0: defaultWorkerCount()) named "spfx task #1" onwards. False only
  // when the driver's state cannot be allocated; a worker that cannot start is left out (the caller
  // still works through every phase). True with nothing changed when the driver runs already.
  bool start(uint32_t workerCount = 0);
  // Ends and joins every worker and frees the driver's state. Nothing when not started.
  void stop();
  bool started() const { return record_ != nullptr; }
  uint32_t workerCount() const;

  // Phase 0 or 1. Refused with a line on standard error before start or for another phase.
  void add(int32_t phase, sprite_particles::Task* task) override;
  void runOnCaller() override;
  void run() override;

  // How many times a worker has worked through a phase since start.
  uint64_t workerDrains() const;

  TaskDriver(const TaskDriver&) = delete;
  TaskDriver& operator=(const TaskDriver&) = delete;

private:
  struct Record;

  TaskDriver() = default;
  ~TaskDriver() override;

  // Takes tasks of the current phase until none is left.
  void drain();
  // What every worker runs when woken.
  void workerJob();

  Record* record_ = nullptr;
};

}  // namespace SPFXEngine
