#pragma once

#include <cstdint>

namespace brisk::game {

// Vectors as scenario attributes write them: comma-separated floats.
struct AdvVec2 {
  float x = 0.0f, y = 0.0f;
  bool operator==(const AdvVec2&) const = default;
};
struct AdvVec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool operator==(const AdvVec3&) const = default;
};
struct AdvVec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  bool operator==(const AdvVec4&) const = default;
};

}  // namespace brisk::game
