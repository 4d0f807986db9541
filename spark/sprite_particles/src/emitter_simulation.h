#pragma once

// The simulation of one emitter of one instance: its emission clock (start, burst, rate, duration,
// stop), its live particles moved in world space under gravity, bouncing off what the host's
// collision query answers, and the sprites built from them. Everything here touches only the
// emitter's own state and the context it is given, so instances can be simulated side by side.

#include <cstdint>

#include "spark/sprite_particles/src/effect_file.h"
#include "spark/sprite_particles/src/kit_memory.h"
#include "spark/sprite_particles/src/random_stream.h"
#include "spark/sprite_particles/src/sprite_batch.h"
#include "sprite_particles/listeners.h"

namespace sprite_particles {

// One live particle (the unit of the kit's particle storage).
struct Particle {
  float position[3];  // world space
  float velocity[3];  // world units per second
  float age;          // seconds
  float life;         // seconds
};
static_assert(sizeof(Particle) == 32);

enum class EmitterPhase : uint8_t {
  Waiting = 0,   // for a start trigger (or a play)
  Emitting = 1,
  Done = 2,      // emitted all it will; its particles live on
};

// A sound cue of a spawn, played by the kit on the host's thread after the step.
struct SoundCue {
  uint32_t emitter;
  float position[3];
};

struct EmitterState {
  EmitterPhase phase = EmitterPhase::Waiting;
  float elapsed = 0.0f;        // seconds since the emitter started
  float rateCarry = 0.0f;      // part of a spawn the rate has built up
  uint32_t pendingSpawns = 0;  // whole spawns waiting for room
  RandomStream random;
  KitArray<Particle> particles{"Particle"};
  KitArray<Sprite> sprites{"Sprite"};
};

// What one instance's step gives its emitters.
struct EmitterStepContext {
  const float* transform = nullptr;  // 16 floats, row-major, rows X, Y, Z, translation
  InstanceListener* listener = nullptr;
  // Spawns the kit's particle storage still allows this update (shared by the instance's emitters).
  uint32_t* spawnAllowance = nullptr;
  // Sound cues of the step's spawns; null: none are kept.
  KitArray<SoundCue>* soundCues = nullptr;
  uint32_t emitterIndex = 0;
};

// The emitter starts (again): its clock runs from 0 and its burst waits to spawn.
void startEmitter(EmitterState& state, const EmitterDescription& emitter);

// Advances the emitter by `seconds`: moves and ages the live particles (those past their life go),
// runs the emission clock and spawns what the rate, the burst, the emitter's bound and the
// allowance let it.
void stepEmitter(EmitterState& state, const EmitterDescription& emitter, float seconds, EmitterStepContext& context);

// The emitter's sprites for the frame: size and colour from the keys over each particle's life, the
// colour multiplied by the instance colour (the view's light and fog are the drawing's), the flipbook
// frame by life.
void buildEmitterSprites(EmitterState& state, const EmitterDescription& emitter, const float instanceColor[4]);

// A key list's value at `time` (0-1 over a particle's life).
float sizeAt(const EmitterDescription& emitter, float time);
void colorAt(const EmitterDescription& emitter, float time, float rgba[4]);

}  // namespace sprite_particles
