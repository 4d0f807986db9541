#pragma once

// How the kit hands its per-frame work to the host: tasks queued in two phases (every task of phase 0
// finishes before any task of phase 1 starts), run by a job processor the host supplies.

#include <cstdint>

namespace sprite_particles {

class Task {
public:
  virtual ~Task() = default;
  // Larger keys are worth starting first (a processor that spreads work may sort by it). Read once,
  // when the task is added.
  virtual uint32_t sortKey() const = 0;
  virtual void run() = 0;
};

class JobProcessor {
public:
  virtual ~JobProcessor() = default;
  // Phase 0 or 1. The task must stay alive until the run that executes it returns.
  virtual void add(int32_t phase, Task* task) = 0;
  // Runs every queued task of phase 0, then of phase 1, on the calling thread, in queue order.
  virtual void runOnCaller() = 0;
  // Runs phase 0 and then phase 1 as fast as the processor can; returns when all have run.
  virtual void run() = 0;
};

}  // namespace sprite_particles
