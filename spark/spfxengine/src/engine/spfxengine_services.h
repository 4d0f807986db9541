#pragma once

// What the set-up makes of the wrapper's other units: the job processor the kit runs its work on
// and the editor link's network side.

#include <cstdint>

#include "sprite_particles/jobs.h"
#include "sprite_particles/listeners.h"

namespace SPFXEngine {

// Simple: a processor that runs the kit's tasks on the caller; otherwise the task driver, started.
// Null when there is no room.
sprite_particles::JobProcessor* startJobProcessor(bool simple);
// Null is ignored.
void stopJobProcessor(sprite_particles::JobProcessor* processor, bool simple);

// The editor link's three server lines from the base port (one reference); null when there is no room.
sprite_particles::CommunicatorListener* createCommunicatorListener(uint16_t basePort);

}  // namespace SPFXEngine
