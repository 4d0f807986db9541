#pragma once

// The wrapper's module state (one per process), shared by the flat interface's source files.

#include "spark/spfxengine/src/engine/kit_calls.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"

namespace SPFXEngine {

struct Module {
  bool initialized = false;
  const KitCalls* kit = nullptr;
  const DeviceFactory* deviceFactory = nullptr;
  // Kept from the last initialize that built one; cleared only by finalize.
  sprite_particles::Device* device = nullptr;
  Listenner* light = nullptr;
  sprite_particles::JobProcessor* jobs = nullptr;
  bool simpleJobs = false;
  sprite_particles::EditorLinkRecord editorLink;
  void* hostCallbacks[5] = {};
  sprite_particles::InitializeParameter parameter;
};

Module& module();

}  // namespace SPFXEngine
