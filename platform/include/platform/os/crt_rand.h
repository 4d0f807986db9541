#pragma once

namespace platform::os {

// The C runtime's rand() as the game's code was written against it: a 15-bit generator (results 0 to
// kCrtRandMax) with the Windows runtime's sequence, so that seeded runs repeat the same numbers on
// every platform. As there, the state is per thread and starts as if seeded with 1.
constexpr int kCrtRandMax = 32767;

void crtSrand(unsigned int seed);
int crtRand();

}  // namespace platform::os
