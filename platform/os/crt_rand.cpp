#include "platform/os/crt_rand.h"

#include <cstdint>

namespace platform::os {

namespace {

thread_local uint32_t crtRandState = 1;

}  // namespace

void crtSrand(unsigned int seed) {
  crtRandState = seed;
}

int crtRand() {
  crtRandState = crtRandState * 214013u + 2531011u;
  return int((crtRandState >> 16) & 0x7FFFu);
}

}  // namespace platform::os
