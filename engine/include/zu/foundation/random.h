#pragma once

#include <cstdint>
#include <mutex>

// 32-bit Mersenne twister (MT19937). Draws are serialised by the generator's own lock, so the
// process-wide generator may be shared by any number of threads; a single thread sees exactly the
// published sequence for the seed.
class zuRandom {
public:
  // Seeded from the calendar time in seconds: processes started in the same second draw alike.
  zuRandom();
  zuRandom(const zuRandom&) = delete;
  zuRandom& operator=(const zuRandom&) = delete;

  // The process-wide generator, made on first use.
  static zuRandom& global();

  // The standard MT19937 initialisation from one seed.
  void seed(uint32_t s);

  // n = -1: one raw 32-bit draw in the int's bits. n >= 0: an integer uniform in 0..n inclusive
  // (0 without a draw for n = 0). Any other n is refused and gives 0.
  int next(int n = -1);

  // Uniform float u * (hi - lo) + lo with u = draw / 2^32 in single precision.
  float nextFloat(float lo, float hi);

  // The u of nextFloat for a raw draw; the largest draws round up to 1.
  static float unitFromDraw(uint32_t draw);

private:
  uint32_t draw();  // caller holds lock_
  void twist();

  static constexpr int N = 624;
  uint32_t state_[N];
  int index_ = N;
  std::mutex lock_;
};
