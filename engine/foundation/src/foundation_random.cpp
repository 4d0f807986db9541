#include "zu/foundation/random.h"

#include <ctime>

#include "zu/foundation/assert.h"

namespace {
constexpr int M = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
}  // namespace

zuRandom::zuRandom() {
  seed(5489u);
  seed(static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))));
}

zuRandom& zuRandom::global() {
  static zuRandom instance;
  return instance;
}

void zuRandom::seed(uint32_t s) {
  std::lock_guard<std::mutex> guard(lock_);
  state_[0] = s;
  for (int i = 1; i < N; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  index_ = N;
}

void zuRandom::twist() {
  for (int i = 0; i < N; ++i) {
    const uint32_t y = (state_[i] & kUpperMask) | (state_[(i + 1) % N] & kLowerMask);
    state_[i] = state_[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  index_ = 0;
}

uint32_t zuRandom::draw() {
  if (index_ >= N) twist();
  uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

int zuRandom::next(int n) {
  if (!zuASSERT(n >= -1)) return 0;
  if (n == 0) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  if (n == -1) return static_cast<int>(draw());
  const uint32_t m = static_cast<uint32_t>(n) + 1u;
  const uint32_t limit = UINT32_MAX / m;
  const bool partialTail = UINT32_MAX % m != m - 1;
  uint32_t x = draw();
  // Draws from the last, incomplete block of m values would favour the small results.
  while (partialTail && x / m >= limit) x = draw();
  return static_cast<int>(x % m);
}

float zuRandom::unitFromDraw(uint32_t draw) { return static_cast<float>(draw) / 4294967296.0f; }

float zuRandom::nextFloat(float lo, float hi) {
  uint32_t x;
  {
    std::lock_guard<std::mutex> guard(lock_);
    x = draw();
  }
  return unitFromDraw(x) * (hi - lo) + lo;
}
