#include "spark/spfxengine/src/engine/allocator.h"

#include "spfxengine/spfxengine.h"

namespace SPFXEngine {

sprite_particles::MemoryRecord memoryRecordFor(const Config& config) {
  sprite_particles::MemoryRecord record;
  if (config.memoryMode == 0) {
    record.buffer = config.buffer;
    record.bufferSize = config.bufferSize & ~uint32_t(15);
  } else if (config.memoryMode == 1) {
    record.allocate = config.allocate;
    record.release = config.release;
  }
  return record;
}

}  // namespace SPFXEngine
