/*
 * Starts and stops the job processor that set-up hands to the kit, and creates the editor link's
 * listener, so that set-up sees only the kit's interfaces.
 */
#include "spark/spfxengine/src/engine/spfxengine_services.h"

#include "spark/spfxengine/src/engine/listenner/communicator_listenner.h"
#include "spark/spfxengine/src/engine/task/simple_job_processor.h"
#include "spark/spfxengine/src/engine/task/task_driver.h"

namespace SPFXEngine {

sprite_particles::JobProcessor* startJobProcessor(bool simple) {
  if (simple) return new (SPFX_TAG("SimpleJobProcessor")) SimpleJobProcessor();
  TaskDriver& driver = TaskDriver::instance();
  // The driver is a shared instance that is started and stopped, never deleted here.
  return driver.start() ? &driver : nullptr;
}

// The flag must be the one given to startJobProcessor, because it alone decides which type the
// pointer is cast to.
void stopJobProcessor(sprite_particles::JobProcessor* processor, bool simple) {
  if (!processor) return;
  if (simple)
    delete static_cast<SimpleJobProcessor*>(processor);
  else
    static_cast<TaskDriver*>(processor)->stop();
}

sprite_particles::CommunicatorListener* createCommunicatorListener(uint16_t basePort) {
  return CommunicatorListenner::create(basePort);
}

}  // namespace SPFXEngine
