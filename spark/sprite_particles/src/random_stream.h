#pragma once

// A small, fast, seedable random stream (a 32-bit permuted congruential generator). The kit gives
// every emitter of every instance its own stream, seeded from the set-up seed, the instance's
// creation number and the emitter's index, so a run is repeated exactly by the same seed and calls,
// whichever thread simulates which instance.

#include <cstdint>

namespace sprite_particles {

class RandomStream {
public:
  RandomStream() { seed(0, 0, 0); }

  void seed(int32_t kitSeed, uint64_t instanceNumber, uint32_t emitterIndex) {
    uint64_t mixed = mix(static_cast<uint64_t>(static_cast<uint32_t>(kitSeed)) ^ mix(instanceNumber + 1));
    mixed = mix(mixed ^ (static_cast<uint64_t>(emitterIndex) + 0x9E3779B97F4A7C15ull));
    state_ = 0;
    increment_ = (mixed << 1) | 1u;
    next();
    state_ += mix(mixed);
    next();
  }

  uint32_t next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + increment_;
    const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
    return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
  }

  // Uniform in [0, 1).
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  // Uniform in [low, high] (low when the range is empty).
  float range(float low, float high) { return high > low ? low + (high - low) * unit() : low; }

private:
  static uint64_t mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
  }

  uint64_t state_ = 0;
  uint64_t increment_ = 1;
};

}  // namespace sprite_particles
