#pragma once

// The parameter side of the directional-blur modifier: the direction, strength, the mask's UV offset
// and scale, the texel term of the screen size and the mask texture, which a camera parameter names
// and which loads as a ".txb" texture. The renderer hands them over once per frame while the blur is
// enabled; the modifier copies them into its constant block before it draws.

#include <cstdint>
#include <string>

#include "zu/foundation/reference.h"
#include "zu/gfx/texture.h"

namespace zu::gfx::scene {

class zuDirectionalBlurParameters {
public:
  static constexpr size_t kConstantsSize = 48;
  // Byte offsets in the constant block.
  static constexpr size_t kDirection = 0, kStrength = 8, kUVOffsetScale = 16, kTexelDiagonal = 36,
                          kTexelDiagonalInverse = 40;

  // Direction (normalised, or none below 0.01 on both axes), strength (scale / 1024, none below a
  // scale of 0.1), the mask's UV offset x, y and scale x, y, and the screen size.
  void setParameters(const float uvOffsetScale[4], float dirX, float dirY, float scale, uint32_t width,
                     uint32_t height);
  // The mask by name: "" (or 4 characters or fewer) releases it; ".txb" is added when missing. A name
  // that fails to load is still kept, so it is not tried again until it changes.
  void setMaskTexture(const char* name);
  void writeConstants();

  const float* uvOffsetScale() const { return uvOffsetScale_; }
  float strength() const { return strength_; }
  const float* direction() const { return direction_; }
  float texelDiagonal() const { return texelDiagonal_; }
  float texelDiagonalInverse() const { return texelDiagonalInverse_; }
  const std::string& maskName() const { return maskName_; }
  zuTexture* mask() const { return mask_.get(); }
  bool active() const { return active_; }
  const uint8_t* constants() const { return constants_; }

private:
  float uvOffsetScale_[4] = {0, 0, 1, 1};
  float strength_ = 0;
  float direction_[2] = {0, 0};
  float texelDiagonal_ = 0, texelDiagonalInverse_ = 0;
  uint32_t width_ = 0, height_ = 0;
  std::string maskName_;
  zuGrab<zuTexture> mask_;
  bool active_ = false;
  uint8_t constants_[kConstantsSize] = {};
};

}  // namespace zu::gfx::scene
