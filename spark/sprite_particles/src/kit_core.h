#pragma once

// The kit core's records: the data objects and instances behind the handles of kit.h, in tables
// sized by the set-up's capacities, and the lookups every call of kit.h goes through. A handle is the
// record's slot in the low 32 bits and the slot's generation (never 0) in the high 32 bits, so a
// handle of a destroyed record is seen as stale.

#include <cstdint>

#include "spark/sprite_particles/src/effect_file.h"
#include "spark/sprite_particles/src/emitter_simulation.h"
#include "spark/sprite_particles/src/kit_memory.h"
#include "sprite_particles/kit.h"

namespace sprite_particles {

struct KitData {
  uint32_t slot = 0;
  int32_t references = 1;
  EffectDescription effect;
  KitArray<uint8_t> dds{"TextureBytes"};
  Texture* texture = nullptr;
  bool textureTried = false;  // the device is asked once
  DataListener* listener = nullptr;
};

struct KitInstance;

// The instance's work in one update, queued on the job processor.
class InstanceTask final : public Task {
public:
  enum Kind : uint8_t { Simulate = 0, BuildSprites = 1 };
  KitInstance* instance = nullptr;
  Kind kind = Simulate;
  uint32_t key = 0;
  uint32_t sortKey() const override { return key; }
  void run() override;
};

struct KitInstance {
  uint32_t slot = 0;
  uint64_t creationNumber = 0;
  KitData* data = nullptr;  // one reference held
  InstanceListener* listener = nullptr;
  bool playing = false;  // from a play until it ends or stops
  float speed = 1.0f;
  int32_t drawLayer = -1;  // -1: each emitter's own
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint16_t hiddenMask = 0;
  // Frames the next update simulates beyond the frame's own (a start position, a frame skip).
  float extraFrames = 0.0f;
  // This update's share of the particle storage, and the frames it simulates.
  uint32_t spawnAllowance = 0;
  float updateFrames = 0.0f;
  uint32_t emitterCount = 0;
  EmitterState emitters[kEffectMaxEmitters];
  KitArray<SoundCue> soundCues{"SoundCue"};
  InstanceTask simulateTask;
  InstanceTask buildTask;
};

// Set-up, tables and frame-wide values of the kit; one per process.
struct KitCore {
  InitializeParameter parameter;
  uint32_t unitMaxCount = 0;  // particles the unit memory holds
  uint64_t instancesCreated = 0;
  KitArray<KitData*> dataSlots{"DataSlot"};
  KitArray<uint32_t> dataGenerations{"DataSlot"};
  KitArray<KitInstance*> instanceSlots{"InstanceSlot"};
  KitArray<uint32_t> instanceGenerations{"InstanceSlot"};
  // Live instances in creation order (the order of drawing and of the host's callbacks).
  KitArray<KitInstance*> instanceOrder{"InstanceOrder"};
  uint32_t dataCount = 0;
  uint32_t instanceCount = 0;
};

// The kit while it is set up; null otherwise.
KitCore* kitCore();

KitData* findData(KitDataHandle handle);
KitInstance* findInstance(KitInstanceHandle handle);

// Destroys every instance and data object (at finalize).
void destroyAllInstances();
void destroyAllData();

// Gives the instance's emitter states the shape of its data's emitters (after a make or a
// replacement): new emitters of a playing instance start as a play would start them, removed ones
// lose their particles.
void fitInstanceToData(KitInstance& instance);

// Replaces the description of the data named `name` (every instance of it keeps playing with the
// new emitters). False when no data has that name or the description breaks the file format's bounds.
bool replaceDataDescription(const char* name, const EffectDescription& effect);

// Sends a set-up message through the host's callback (nothing when it has none).
void kitMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sprite_particles
