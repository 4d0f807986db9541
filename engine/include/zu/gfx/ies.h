#pragma once

// Light profiles: how a light's intensity varies with direction. A profile named "x.ies" is read from
// the pack "x.ies.zpk" (converted ahead of time from the photometric file); zuIES samples it at any
// pair of angles, and createIESTexture bakes it into the square single-channel float texture that
// profiled lights sample.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zu/foundation/reference.h"
#include "zu/gfx/texture.h"

class zuDevice;

class zuIES {
public:
  // Reads the profile of the ".ies" path from its ".zpk" companion; false (logged) when the file is
  // missing, is not a profile pack, or its counts and lists disagree.
  bool load(const char* path);
  // The same from the bytes of a ".ies.zpk" image; `path` names it in the log lines.
  bool loadImage(const void* data, size_t size, const char* path);

  // Radiance for angle a along the texture's 360-degree axis and b along its 180-degree axis, times
  // the profile's maximum radiance.
  float sample(float a, float b) const;
  // size x size samples, row r at a = 360 r / size, column c at b = 180 c / size.
  void bake(float* texels, uint32_t size) const;

  int32_t type() const { return type_; }
  int32_t verticalAngleCount() const { return verticalCount_; }
  int32_t horizontalAngleCount() const { return horizontalCount_; }
  float maxVerticalAngle() const { return maxVerticalAngle_; }

private:
  std::vector<float> verticalAngles_;
  std::vector<float> horizontalAngles_;
  std::vector<std::vector<float>> radiance_;   // one row per horizontal angle
  int32_t verticalCount_ = 0;
  int32_t horizontalCount_ = 0;
  float maxRadiance_ = 0;
  float maxVerticalAngle_ = 0;
  int32_t type_ = 3;
  bool horizontalAscending_ = false;   // the lists are searched by halving when ascending
  bool verticalAscending_ = false;
};

// A size x size R32_FLOAT texture of the baked profile named `path`; a 1 x 1 texture holding 0 when
// the profile cannot be read (logged). Null only when the GPU refuses the texture.
zuGrab<zuTexture> createIESTexture(zuDevice* device, const char* path, uint32_t size);
