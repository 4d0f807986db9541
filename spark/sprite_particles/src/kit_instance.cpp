// The kit's instances: one playing (or idle) effect each, steered by the host.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "spark/sprite_particles/src/kit_core.h"

namespace sprite_particles {
namespace {

// Creates and destroys instances and carries out the host's steering calls on them. Most calls
// look up the handle and do nothing when it is stale; they only change the state that the next
// update reads, and simulate nothing themselves. Each instance holds a reference to its data and
// has one state per emitter of that data, kept in step by a refit after creation or a replacement.
// Random streams are seeded from the kit's seed, the creation number and the emitter's index, so
// they do not depend on slots or threads.
void seedEmitter(const KitCore& core, const KitInstance& instance, EmitterState& state, uint32_t index) {
  state.random.seed(core.parameter.seed, instance.creationNumber, index);
}

// The random stream is left alone, and so is the memory of the arrays, which a later play can fill
// again.
void resetEmitter(EmitterState& state) {
  state.phase = EmitterPhase::Waiting;
  state.elapsed = 0.0f;
  state.rateCarry = 0.0f;
  state.pendingSpawns = 0;
  state.particles.clear();
  state.sprites.clear();
}

// A play starts the emitters that wait for no trigger; the others wait for theirs.
void startForPlay(KitInstance& instance, uint32_t index) {
  const EmitterDescription& emitter = instance.data->effect.emitters[index];
  EmitterState& state = instance.emitters[index];
  if (emitter.startTriggers == 0) {
    startEmitter(state, emitter);
  } else if (state.phase == EmitterPhase::Emitting) {
    // An emitter left emitting by an earlier play goes back to waiting for its trigger. Its live
    // particles are not removed.
    state.phase = EmitterPhase::Waiting;
  }
}

void destroyInstanceRecord(KitCore& core, KitInstance* instance) {
  core.instanceSlots[instance->slot] = nullptr;
  --core.instanceCount;
  KitArray<KitInstance*>& order = core.instanceOrder;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] != instance) {
      // Closes the gap while keeping the others in order, since drawing, sound cues and the
      // sharing of the particle storage follow this list.
      order[kept++] = order[i];
    }
  }
  order.truncate(kept);
  if (instance->listener != nullptr) {
    instance->listener->release();
  }
  // The handle is built while the instance can still be read. The reference goes back last,
  // because it may be the final one and destroy the data.
  KitDataHandle dataHandle = (static_cast<uint64_t>(core.dataGenerations[instance->data->slot]) << 32) |
                             instance->data->slot;
  kitDelete(instance);
  releaseData(dataHandle);
}

}  // namespace

KitInstance* findInstance(KitInstanceHandle handle) {
  KitCore* core = kitCore();
  const uint32_t slot = static_cast<uint32_t>(handle);
  const uint32_t generation = static_cast<uint32_t>(handle >> 32);
  // A slot keeps its generation after a destroy, so an old handle reads a null slot until a new
  // instance moves in and raises the generation.
  if (core == nullptr || generation == 0 || slot >= core->instanceSlots.size() ||
      core->instanceGenerations[slot] != generation) {
    return nullptr;
  }
  return core->instanceSlots[slot];
}

void fitInstanceToData(KitInstance& instance) {
  const KitCore& core = *kitCore();
  const uint32_t wanted = static_cast<uint32_t>(instance.data->effect.emitters.size());
  // Loops over the emitters stop at the emitter count, so states beyond it must give up their
  // particles and memory now, or these would be held without being counted.
  for (uint32_t i = wanted; i < instance.emitterCount; ++i) {
    resetEmitter(instance.emitters[i]);
    instance.emitters[i].particles.release();
    instance.emitters[i].sprites.release();
  }
  // Going from 2 emitters to 4 resets and seeds only 2 and 3, while 0 and 1 carry on undisturbed.
  // A new instance has a count of 0, so all of its emitters are prepared here.
  for (uint32_t i = instance.emitterCount; i < wanted; ++i) {
    resetEmitter(instance.emitters[i]);
    seedEmitter(core, instance, instance.emitters[i], i);
  }
  const uint32_t previous = instance.emitterCount;
  instance.emitterCount = wanted;
  // Emitters added to an idle instance wait for the next play.
  if (instance.playing) {
    for (uint32_t i = previous; i < wanted; ++i) {
      startForPlay(instance, i);
    }
  }
}

KitInstanceHandle createInstance(KitDataHandle dataHandle, InstanceListener* listener) {
  KitCore* core = kitCore();
  KitData* data = findData(dataHandle);
  if (data == nullptr) {
    return 0;
  }
  uint32_t slot = 0;
  while (slot < core->instanceSlots.size() && core->instanceSlots[slot] != nullptr) {
    ++slot;
  }
  // Room in the order list is secured before anything is created, so the later push needs no
  // failure path and no reference has to be given back.
  if (slot == core->instanceSlots.size() || !core->instanceOrder.reserve(core->instanceOrder.size() + 1)) {
    return 0;
  }
  KitInstance* instance = kitNew<KitInstance>("KitInstance", __FILE__, __LINE__);
  if (instance == nullptr) {
    return 0;
  }
  instance->slot = slot;
  // Unlike the slot, this number is not reused after a destroy, so an instance that takes over a
  // slot gets a seed of its own.
  instance->creationNumber = core->instancesCreated++;
  instance->data = data;
  ++data->references;
  instance->listener = listener;
  if (listener != nullptr) {
    listener->addReference();
  }
  instance->simulateTask.instance = instance;
  instance->simulateTask.kind = InstanceTask::Simulate;
  instance->buildTask.instance = instance;
  instance->buildTask.kind = InstanceTask::BuildSprites;
  // Needs the data and the creation number set above, as it reads the emitters and seeds their
  // streams.
  fitInstanceToData(*instance);
  uint32_t& generation = core->instanceGenerations[slot];
  generation = generation == UINT32_MAX ? 1 : generation + 1;
  core->instanceSlots[slot] = instance;
  core->instanceOrder.push(instance);
  ++core->instanceCount;
  return (static_cast<uint64_t>(generation) << 32) | slot;
}

void destroyInstance(KitInstanceHandle handle) {
  if (KitInstance* instance = findInstance(handle)) {
    destroyInstanceRecord(*kitCore(), instance);
  }
}

void destroyAllInstances() {
  KitCore* core = kitCore();
  while (!core->instanceOrder.empty()) {
    // Taking the last one each time leaves nothing to move up in the order list.
    destroyInstanceRecord(*core, core->instanceOrder[core->instanceOrder.size() - 1]);
  }
}

// Works before a play too: the frames wait until an update finds the instance playing. Calls add
// up, so 30 and then 30 again skips 60 frames.
void startInstance(KitInstanceHandle handle, int32_t startPosition) {
  KitInstance* instance = findInstance(handle);
  if (instance != nullptr && startPosition > 0) {
    instance->extraFrames += static_cast<float>(startPosition);
  }
}

void playInstance(KitInstanceHandle handle, float speed, uint8_t /*flag*/) {
  KitInstance* instance = findInstance(handle);
  if (instance == nullptr) {
    return;
  }
  instance->playing = true;
  // Negative and NaN speeds become 0. The instance then still counts as playing, but only extra
  // frames move it.
  instance->speed = speed > 0.0f ? speed : 0.0f;
  for (uint32_t i = 0; i < instance->emitterCount; ++i) {
    startForPlay(*instance, i);
  }
}

// Particles and sprites vanish at once, so nothing of the instance is drawn even before the next
// update. A start position that was not yet used is dropped, so it cannot leak into a later play.
void stopInstance(KitInstanceHandle handle) {
  KitInstance* instance = findInstance(handle);
  if (instance == nullptr) {
    return;
  }
  instance->playing = false;
  instance->extraFrames = 0.0f;
  for (uint32_t i = 0; i < instance->emitterCount; ++i) {
    resetEmitter(instance->emitters[i]);
  }
  instance->soundCues.clear();
}

bool isInstancePlaying(KitInstanceHandle handle) {
  const KitInstance* instance = findInstance(handle);
  return instance != nullptr && instance->playing;
}

void setInstanceGroup(KitInstanceHandle handle, int32_t group) {
  KitInstance* instance = findInstance(handle);
  // The value -1 returns each emitter to its own layer. A value out of range leaves the previous
  // choice in place.
  if (instance != nullptr && group >= -1 && group < static_cast<int32_t>(kEffectDrawLayerCount)) {
    instance->drawLayer = group;
  }
}

void setInstanceTransform(KitInstanceHandle handle, const float matrix[16], const uint8_t /*flags*/[3]) {
  KitInstance* instance = findInstance(handle);
  if (instance != nullptr && matrix != nullptr) {
    std::memcpy(instance->transform, matrix, sizeof instance->transform);
  }
}

void setInstanceColor(KitInstanceHandle handle, const float rgba[4]) {
  KitInstance* instance = findInstance(handle);
  if (instance != nullptr && rgba != nullptr) {
    std::memcpy(instance->color, rgba, sizeof instance->color);
  }
}

// The kit's effects have no parameters, start byte, slots or ranges: these calls are taken for the
// host's sake and change nothing.
void setInstanceParameter(KitInstanceHandle, int32_t, float) {}
void setInstanceStartByte(KitInstanceHandle, uint8_t) {}
void setInstanceRange(KitInstanceHandle, int32_t, int32_t) {}
void setInstanceSlotSwitch(KitInstanceHandle, int32_t, bool) {}
void setInstanceSlotValue(KitInstanceHandle, int32_t) {}

void setInstanceSpeed(KitInstanceHandle handle, float speed) {
  if (KitInstance* instance = findInstance(handle)) {
    instance->speed = speed > 0.0f ? speed : 0.0f;
  }
}

void setInstanceHiddenMask(KitInstanceHandle handle, uint16_t mask) {
  if (KitInstance* instance = findInstance(handle)) {
    instance->hiddenMask = mask;
  }
}

void setInstanceFrameSkip(KitInstanceHandle handle, int32_t frames) {
  KitInstance* instance = findInstance(handle);
  // Unlike a start position, a skip is ignored while the instance is idle, so it cannot build up
  // for a later play.
  if (instance != nullptr && frames > 0 && instance->playing) {
    instance->extraFrames += static_cast<float>(frames);
  }
}

void sendInstanceEvent(KitInstanceHandle handle, uint8_t event) {
  KitInstance* instance = findInstance(handle);
  if (instance == nullptr || !instance->playing || event == 0 || event > 32) {
    return;
  }
  // Events 1 to 32 map to bits 0 to 31, so event 3 tests the value 4. The range check above keeps
  // the shift valid.
  const uint32_t bit = 1u << (event - 1);
  for (uint32_t i = 0; i < instance->emitterCount; ++i) {
    const EmitterDescription& emitter = instance->data->effect.emitters[i];
    EmitterState& state = instance->emitters[i];
    // The stop is handled before the start, so an event named in both masks restarts an emitting
    // emitter. An event that only stops drops the spawns still waiting but lets the live particles
    // finish.
    if ((emitter.stopTriggers & bit) != 0 && state.phase == EmitterPhase::Emitting) {
      state.phase = EmitterPhase::Done;
      state.pendingSpawns = 0;
    }
    // An emitter that is already emitting is not restarted by its trigger, while a waiting or
    // finished one is.
    if ((emitter.startTriggers & bit) != 0 && state.phase != EmitterPhase::Emitting) {
      startEmitter(state, emitter);
    }
  }
}

}  // namespace sprite_particles
