#pragma once

// What the tests of the game's sounds read of the sound manager and its capture device: how many
// objects a category holds, and the loudest sample of the device's mix.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "mkmedia/soundmanager.h"

namespace brisk::game::testing {

class CategoryCount : public mk::sound::ISoundObjectWalker {
 public:
  void visit(std::shared_ptr<mk::sound::SoundObject>) override { ++count; }
  int count = 0;
};

inline int objectsIn(int category) {
  CategoryCount walker;
  mk::sound::SoundManager::getInstance()->walkObjects(static_cast<mk::sound::SoundCategory>(category), &walker);
  return walker.count;
}

// The largest magnitude of the device mix so far (16-bit samples).
inline int peakOf(const platform::audio::Capture& capture) {
  const std::vector<uint8_t>& bytes = capture.mixed();
  int peak = 0;
  for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
    int16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    peak = std::max(peak, std::abs(int(v)));
  }
  return peak;
}

}  // namespace brisk::game::testing
