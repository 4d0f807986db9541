#pragma once

// The wrapper's process-wide state behind the flat interface, and the few places where a row may
// put its own piece in: the kit table, the device factory and the seed. Each override holds until it
// is set back to null.

#include <cstdint>

#include "spark/spfxengine/src/engine/kit_calls.h"
#include "spfxengine/spfxengine.h"

namespace SPFXEngine {

class Listenner;

// Builds the kit device over the host's device; `endFrame` is the device's pass over resources whose
// release waits for the frames that may still use them.
struct DeviceFactory {
  sprite_particles::Device* (*create)(const DeviceDescription& description, uint8_t deviceFlag);
  void (*endFrame)(sprite_particles::Device* device);
};

// The kit device's own factory.
const DeviceFactory& kitDeviceFactory();

void useKitCallsForTesting(const KitCalls* kit);
void useDeviceFactoryForTesting(const DeviceFactory* factory);
// The seed every later initialize hands the kit, in place of the calendar time; null: the time.
void fixSeedForTesting(const int32_t* seed);

// What the module holds now.
bool isInitialized();
sprite_particles::Device* keptDevice();
Listenner* lightListener();
sprite_particles::JobProcessor* jobProcessor();
bool hasCommunicatorListener();
// The config's five host callbacks as the last initialize copied them.
void* const* hostCallbacks();

}  // namespace SPFXEngine
