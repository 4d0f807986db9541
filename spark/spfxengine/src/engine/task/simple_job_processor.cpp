/*
 * Keeps task pointers in two lists and runs them on whichever thread calls run or runOnCaller,
 * with no sorting, no workers and no lock around the lists.
 */
#include "spark/spfxengine/src/engine/task/simple_job_processor.h"

#include <cstdio>
#include <new>

namespace SPFXEngine {

SimpleJobProcessor::SimpleJobProcessor() {
  // Room for a frame's tasks up front; without it the queues grow when tasks come.
  try {
    for (Vector<sprite_particles::Task*>& phase : phases_) phase.reserve(100);
  } catch (const std::bad_alloc&) {
  }
}

void SimpleJobProcessor::add(int32_t phase, sprite_particles::Task* task) {
  if (task == nullptr) return;
  if (phase != 0 && phase != 1) {
    std::fprintf(stderr, "SPFXEngine: SimpleJobProcessor: a task for phase %d refused\n", phase);
    return;
  }
  try {
    phases_[phase].push_back(task);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "SPFXEngine: SimpleJobProcessor: no memory to queue a task of phase %d; it does not run\n",
                 phase);
  }
}

void SimpleJobProcessor::runOnCaller() {
  for (Vector<sprite_particles::Task*>& phase : phases_) {
    // The index and the reread size let a running task add to its own phase; a range loop would
    // hold stale iterators once the list grew.
    for (size_t i = 0; i < phase.size(); ++i) phase[i]->run();
    phase.clear();
  }
}

void SimpleJobProcessor::run() { runOnCaller(); }

}  // namespace SPFXEngine
