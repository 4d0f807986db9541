#pragma once

// The job processor that runs every task on the calling thread: phase 0 in the order added, then
// phase 1.

#include "spark/spfxengine/src/engine/allocator.h"
#include "sprite_particles/jobs.h"

namespace SPFXEngine {

class SimpleJobProcessor final : public sprite_particles::JobProcessor, public KitObject {
public:
  SimpleJobProcessor();

  // Phase 0 or 1; anything else is refused with a line on standard error.
  void add(int32_t phase, sprite_particles::Task* task) override;
  void runOnCaller() override;
  // The same as runOnCaller.
  void run() override;

private:
  Vector<sprite_particles::Task*> phases_[2];
};

}  // namespace SPFXEngine
