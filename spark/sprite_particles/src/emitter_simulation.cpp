/*
 * Simulates the particles of one emitter and turns them into sprites. startEmitter queues the
 * burst; stepEmitter then moves and ages the living particles, drops the dead, adds the rate's
 * share to the queue and spawns what fits; buildEmitterSprites reads the result without changing
 * the particles. Everything that lasts between calls sits in the EmitterState: the queue, the
 * fraction of a particle still owed, the elapsed time, the phase and the random stream. The
 * description is only read.
 */
#include "spark/sprite_particles/src/emitter_simulation.h"

#include <algorithm>
#include <cmath>

namespace sprite_particles {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// A zero vector is left as it is, so no division by zero puts NaN into positions or velocities.
void normalise(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A direction drawn uniformly over the cap of half-angle `coneAngle` around `axis`.
void coneDirection(RandomStream& random, const float axisIn[3], float coneAngle, float out[3]) {
  float axis[3] = {axisIn[0], axisIn[1], axisIn[2]};
  normalise(axis);
  // Drawing the cosine evenly, not the angle, spreads directions evenly over the cap's area; an
  // even angle would crowd them around the axis. A cone angle of 0 always gives the axis, and pi
  // covers the whole sphere.
  const float cosTheta = 1.0f - random.unit() * (1.0f - std::cos(coneAngle));
  const float phi = kTwoPi * random.unit();
  // Rounding can push the difference slightly below 0, where the root would be NaN.
  const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
  // The helper must not be parallel to the axis, or the cross product vanishes. X serves unless
  // the axis itself is close to x, then y does. For axis (0, 1, 0), u becomes (0, 0, -1) and w
  // (-1, 0, 0); w needs no normalising, as axis and u are perpendicular unit vectors.
  const float helper[3] = {std::fabs(axis[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(axis[0]) < 0.9f ? 0.0f : 1.0f, 0.0f};
  float u[3];
  cross(axis, helper, u);
  normalise(u);
  float w[3];
  cross(axis, u, w);
  for (int i = 0; i < 3; ++i) {
    out[i] = axis[i] * cosTheta + (u[i] * std::cos(phi) + w[i] * std::sin(phi)) * sinTheta;
  }
}

// Spawns the smallest of the queue, the free room and the caller's allowance. With 10 queued, 60
// of 64 alive and an allowance of 3, three are spawned and 7 stay queued. If the reserve fails,
// both the queue and the allowance stay untouched.
void spawnParticles(EmitterState& state, const EmitterDescription& emitter, EmitterStepContext& context) {
  const uint32_t live = state.particles.size();
  const uint32_t room = emitter.maxCount > live ? emitter.maxCount - live : 0;
  uint32_t count = std::min(state.pendingSpawns, room);
  if (context.spawnAllowance != nullptr) {
    count = std::min(count, *context.spawnAllowance);
  }
  if (count == 0 || !state.particles.reserve(live + count)) {
    return;
  }
  const float* m = context.transform;
  for (uint32_t i = 0; i < count; ++i) {
    Particle particle;
    // Life, speed and cone draw from one stream in this order; reordering them changes the
    // particles a given stream yields.
    particle.life = state.random.range(emitter.lifeMin, emitter.lifeMax);
    const float speed = state.random.range(emitter.speedMin, emitter.speedMax);
    float local[3];
    coneDirection(state.random, emitter.direction, emitter.coneAngle, local);
    // The transform places and turns the emitter; its scale (a joint's carries its model's unit)
    // changes no speed, as it changes no size and no gravity.
    float direction[3];
    for (int axis = 0; axis < 3; ++axis) {
      // The matrix keeps its translation in elements 12-14 and its axes in columns. It is applied
      // at birth only, so a later move of the emitter leaves living particles where they are.
      particle.position[axis] = m[12 + axis];
      direction[axis] = local[0] * m[axis] + local[1] * m[4 + axis] + local[2] * m[8 + axis];
    }
    normalise(direction);
    for (int axis = 0; axis < 3; ++axis) {
      particle.velocity[axis] = speed * direction[axis];
    }
    particle.age = 0.0f;
    state.particles.push(particle);
    if (context.soundCues != nullptr && !emitter.soundCue.empty()) {
      SoundCue cue{context.emitterIndex, {particle.position[0], particle.position[1], particle.position[2]}};
      context.soundCues->push(cue);
    }
  }
  state.pendingSpawns -= count;
  if (context.spawnAllowance != nullptr) {
    *context.spawnAllowance -= count;
  }
}

// Moves a bouncing particle's step through the host: a hit leaves it at the hit with its velocity
// mirrored about the normal and scaled by the restitution.
void bounce(Particle& particle, const float start[3], const EmitterDescription& emitter,
            EmitterStepContext& context) {
  if (context.listener == nullptr || (start[0] == particle.position[0] && start[1] == particle.position[1] &&
                                      start[2] == particle.position[2])) {
    return;
  }
  CollisionQuery query;
  query.emitterId = context.emitterIndex;
  query.mask = emitter.collisionMask;
  for (int axis = 0; axis < 3; ++axis) {
    query.start[axis] = start[axis];
    query.end[axis] = particle.position[axis];
  }
  CollisionResult* first = nullptr;
  CollisionResult* second = nullptr;
  // The answer may come back as the return value or through `first`. Without an answered hit the
  // particle keeps the free move it has already made.
  CollisionResult* answer = context.listener->collisionQuery(query, &first, &second);
  if (answer == nullptr) {
    answer = first;
  }
  if (answer == nullptr || answer->state != CollisionResult::kAnswered || answer->hit != 1) {
    return;
  }
  float normal[3] = {answer->normal[0], answer->normal[1], answer->normal[2]};
  normalise(normal);
  // Taken before the loop, which overwrites the velocity. Velocity (3, -4, 0) on normal (0, 1, 0)
  // has along = -4 and mirrors to (3, 4, 0); restitution 0.5 makes it (1.5, 2, 0), so sliding
  // speed is damped as well.
  const float along = particle.velocity[0] * normal[0] + particle.velocity[1] * normal[1] +
                      particle.velocity[2] * normal[2];
  for (int axis = 0; axis < 3; ++axis) {
    particle.position[axis] = answer->position[axis];
    particle.velocity[axis] = (particle.velocity[axis] - 2.0f * along * normal[axis]) * emitter.restitution;
  }
}

}  // namespace

// Living particles and spawns still queued survive a restart; only the clock and the carried
// fraction begin again. A burst of 100 with maxCount 64 queues 64.
void startEmitter(EmitterState& state, const EmitterDescription& emitter) {
  state.phase = EmitterPhase::Emitting;
  state.elapsed = 0.0f;
  state.rateCarry = 0.0f;
  state.pendingSpawns = std::min(state.pendingSpawns + emitter.burstCount, emitter.maxCount);
}

void stepEmitter(EmitterState& state, const EmitterDescription& emitter, float seconds, EmitterStepContext& context) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(seconds > 0.0f)) {
    return;
  }
  // Motion under constant gravity, in closed form over the step, then ageing.
  const float halfSquare = 0.5f * seconds * seconds;
  // Survivors are packed to the front in their old order. `kept` never passes `i`, so no particle
  // is overwritten before it is read.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < state.particles.size(); ++i) {
    Particle particle = state.particles[i];
    const float start[3] = {particle.position[0], particle.position[1], particle.position[2]};
    for (int axis = 0; axis < 3; ++axis) {
      // The position must use the velocity from before the step. From rest under gravity -10, a
      // step of 0.1 moves -0.05, and so do two steps of 0.05.
      particle.position[axis] += particle.velocity[axis] * seconds + emitter.gravity[axis] * halfSquare;
      particle.velocity[axis] += emitter.gravity[axis] * seconds;
    }
    if (emitter.bounce) {
      bounce(particle, start, emitter, context);
    }
    particle.age += seconds;
    if (particle.age < particle.life) {
      state.particles[kept++] = particle;
    }
  }
  // Done before spawning, so the room of particles that died is free again in the same step.
  state.particles.truncate(kept);

  if (state.phase == EmitterPhase::Emitting) {
    float emitting = seconds;
    if (emitter.duration > 0.0f) {
      // Only the part of the step inside the duration emits: duration 1 with 0.9 elapsed and a
      // step of 0.25 leaves 0.1 seconds.
      emitting = std::clamp(emitter.duration - state.elapsed, 0.0f, seconds);
    }
    state.rateCarry += emitter.ratePerSecond * emitting;
    // The fraction waits for later steps. A rate of 30 at 0.016 seconds adds 0.48 a step: nothing
    // for two steps, then 1.44 gives one particle and leaves 0.44.
    const float whole = std::floor(state.rateCarry);
    state.rateCarry -= whole;
    const uint64_t pending = static_cast<uint64_t>(state.pendingSpawns) + static_cast<uint64_t>(whole);
    state.pendingSpawns = static_cast<uint32_t>(std::min<uint64_t>(pending, emitter.maxCount));
    state.elapsed += seconds;
    if (emitter.duration > 0.0f && state.elapsed >= emitter.duration) {
      state.phase = EmitterPhase::Done;
    }
  }
  // Comes after the motion, so newborns show at the emitter with age 0, and before the queue is
  // cleared below, so an emitter's last step still spawns.
  spawnParticles(state, emitter, context);
  if (state.phase == EmitterPhase::Emitting && !(emitter.ratePerSecond > 0.0f) && state.pendingSpawns == 0) {
    // A burst-only emitter is done once its burst is out.
    state.phase = EmitterPhase::Done;
  }
  if (state.phase != EmitterPhase::Emitting) {
    // What was still waiting for room when the emitter stopped is never spawned.
    state.pendingSpawns = 0;
  }
}

// Relies on ascending keys. Keys (0, 1) and (0.5, 3) give 2 at time 0.25. Two keys at the same
// time make a jump: the first counts at that time, the second right after it.
float sizeAt(const EmitterDescription& emitter, float time) {
  const auto& keys = emitter.sizeKeys;
  if (keys.empty()) {
    return 1.0f;
  }
  if (time <= keys.front().time) {
    return keys.front().size;
  }
  for (size_t i = 1; i < keys.size(); ++i) {
    if (time <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float t = span > 0.0f ? (time - keys[i - 1].time) / span : 1.0f;
      return keys[i - 1].size + (keys[i].size - keys[i - 1].size) * t;
    }
  }
  return keys.back().size;
}

void colorAt(const EmitterDescription& emitter, float time, float rgba[4]) {
  const auto& keys = emitter.colorKeys;
  if (keys.empty()) {
    std::fill(rgba, rgba + 4, 1.0f);
    return;
  }
  // Starts out holding the last key, which is what remains when no segment below contains `time`.
  const float* from = keys.back().rgba;
  const float* to = from;
  float t = 0.0f;
  if (time <= keys.front().time) {
    from = to = keys.front().rgba;
  } else {
    for (size_t i = 1; i < keys.size(); ++i) {
      if (time <= keys[i].time) {
        const float span = keys[i].time - keys[i - 1].time;
        from = keys[i - 1].rgba;
        to = keys[i].rgba;
        t = span > 0.0f ? (time - keys[i - 1].time) / span : 1.0f;
        break;
      }
    }
  }
  for (int c = 0; c < 4; ++c) {
    rgba[c] = from[c] + (to[c] - from[c]) * t;
  }
}

// Rebuilds the list from nothing each time; with no particles or a failed reserve it stays empty.
void buildEmitterSprites(EmitterState& state, const EmitterDescription& emitter, const float instanceColor[4]) {
  state.sprites.clear();
  const uint32_t count = state.particles.size();
  if (count == 0 || !state.sprites.reserve(count)) {
    return;
  }
  // At least 1, so that `cells - 1` below can't wrap around.
  const uint32_t cells = std::max<uint32_t>(1, uint32_t{emitter.flipbookColumns} * emitter.flipbookRows);
  for (uint32_t i = 0; i < count; ++i) {
    const Particle& particle = state.particles[i];
    const float time = particle.life > 0.0f ? std::min(1.0f, particle.age / particle.life) : 1.0f;
    Sprite sprite;
    sprite.center[0] = particle.position[0];
    sprite.center[1] = particle.position[1];
    sprite.center[2] = particle.position[2];
    sprite.size = sizeAt(emitter, time);
    colorAt(emitter, time, sprite.color);
    for (int c = 0; c < 3; ++c) {
      sprite.color[c] *= instanceColor[c];
    }
    sprite.color[3] *= instanceColor[3];
    sprite.rotation = 0.0f;
    // On a 4 by 4 grid, time 0.5 shows frame 8; time 1 would give 16 and is held at 15.
    sprite.frame = std::min(cells - 1, static_cast<uint32_t>(time * static_cast<float>(cells)));
    state.sprites.push(sprite);
  }
}

}  // namespace sprite_particles
