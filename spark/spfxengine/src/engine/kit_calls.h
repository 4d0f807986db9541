#pragma once

// The calls the wrapper makes of the sprite particle kit, gathered in one table. The wrapper reaches
// the kit only through the table that SPFXEngine::initialize hands the holders (the kit's own
// functions, kitFunctions()), so that the holders' bookkeeping can be driven by a recording table
// as well.

#include <cstdint>

#include "sprite_particles/kit.h"

namespace SPFXEngine {

struct KitCalls {
  using Data = sprite_particles::KitDataHandle;
  using Instance = sprite_particles::KitInstanceHandle;

  // --- set-up and the frame ---
  bool (*setUpAllocator)(const sprite_particles::MemoryRecord& record);
  void (*releaseAllocator)();
  bool (*initialize)(const sprite_particles::InitializeParameter& parameter);
  void (*finalize)();
  void (*update)(const sprite_particles::UpdateRecord& record);
  void (*setUpRender)(int32_t group, const sprite_particles::RenderRecord& record);
  void (*drawGroups)(uint16_t layerMask, int32_t argument);
  bool (*hasVisibleInstances)(int32_t group, uint16_t layerMask, int32_t argument);
  void (*endFrame)();
  void (*compactCache)();
  void (*getStatistics)(sprite_particles::Statistics* statistics, sprite_particles::PeakStatistics* peaks);
  bool (*startCommunicator)(const sprite_particles::EditorLinkRecord& record);

  // --- data ---
  Data (*createData)(const void* effect, uint32_t effectSize, const void* texture, uint32_t textureSize,
                     sprite_particles::DataListener* listener);
  void (*addDataReference)(Data data);
  void (*releaseData)(Data data);
  uint32_t (*dataTriggerMask)(Data data);

  // --- instances ---
  Instance (*createInstance)(Data data, sprite_particles::InstanceListener* listener);
  void (*destroyInstance)(Instance instance);
  void (*startInstance)(Instance instance, int32_t startPosition);
  void (*playInstance)(Instance instance, float speed, uint8_t flag);
  void (*stopInstance)(Instance instance);
  bool (*isInstancePlaying)(Instance instance);
  void (*setInstanceGroup)(Instance instance, int32_t group);
  void (*setInstanceTransform)(Instance instance, const float matrix[16], const uint8_t flags[3]);
  void (*setInstanceColor)(Instance instance, const float rgba[4]);
  void (*setInstanceParameter)(Instance instance, int32_t index, float value);
  void (*setInstanceStartByte)(Instance instance, uint8_t value);
  void (*setInstanceRange)(Instance instance, int32_t first, int32_t second);
  void (*setInstanceSpeed)(Instance instance, float speed);
  void (*setInstanceSlotSwitch)(Instance instance, int32_t slot, bool on);
  void (*setInstanceSlotValue)(Instance instance, int32_t value);
  void (*setInstanceHiddenMask)(Instance instance, uint16_t mask);
  void (*setInstanceFrameSkip)(Instance instance, int32_t frames);
  void (*sendInstanceEvent)(Instance instance, uint8_t event);
};

// The sprite particle kit's own functions.
const KitCalls& kitFunctions();

}  // namespace SPFXEngine
