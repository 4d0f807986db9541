/*
 * Holds the settings of a directional blur and packs them into a block of shader constants. The
 * setters only change members, so writeConstants has to run after them for the block to show the
 * new values.
 */
#include "zu/gfx/directionalblur.h"

#include <cmath>
#include <cstring>

#include "zu/foundation/singleton.h"
#include "zu/foundation/stringutil.h"
#include "zu/gfw/textureloader.h"

namespace zu::gfx::scene {

void zuDirectionalBlurParameters::setParameters(const float uvOffsetScale[4], float dirX, float dirY, float scale,
                                                uint32_t width, uint32_t height) {
  // One component of 0.01 or more is enough to give a direction; (3, 4) has length 5 and becomes
  // (0.6, 0.8).
  if (std::fabs(dirX) >= 0.01f || std::fabs(dirY) >= 0.01f) {
    const float length = std::sqrt(dirX * dirX + dirY * dirY);
    direction_[0] = dirX / length;
    direction_[1] = dirY / length;
    active_ = true;
  } else {
    direction_[0] = direction_[1] = 0;
    active_ = false;
  }
  if (scale < 0.1f) active_ = false;
  // The factor is 1/1024, so a scale of 16 gives 0.015625.
  strength_ = scale * 0.0009765625f;
  std::memcpy(uvOffsetScale_, uvOffsetScale, sizeof uvOffsetScale_);
  // Recomputed only when the size changes. For 4 by 3 the diagonal is sqrt(1/16 + 1/9) = 0.4167
  // and its inverse 2.4.
  if (width != width_ || height != height_) {
    const float h = 1.0f / float(height), w = 1.0f / float(width);
    texelDiagonal_ = std::sqrt(h * h + w * w);
    texelDiagonalInverse_ = 1.0f / texelDiagonal_;
    width_ = width;
    height_ = height;
  }
}

void zuDirectionalBlurParameters::setMaskTexture(const char* name) {
  const std::string text = name ? name : "";
  if (text == maskName_) return;
  // A name of four characters or fewer, such as a bare ".txb", removes the mask.
  if (text.size() <= 4) {
    mask_ = nullptr;
    maskName_.clear();
    return;
  }
  std::string file = text;
  if (!zuStringEndsWithNoCase(file, ".txb")) file += ".txb";
  zuGrab<zuTexture> loaded;
  if (zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().checked()) loaded = loader->loadTexture(file.c_str());
  mask_ = loaded;
  // The name is stored as given, before any added extension, so that the comparison at the top
  // matches when the same name comes again.
  maskName_ = text;
}

void zuDirectionalBlurParameters::writeConstants() {
  std::memcpy(constants_ + kDirection, direction_, 8);
  std::memcpy(constants_ + kStrength, &strength_, 4);
  std::memcpy(constants_ + kUVOffsetScale, uvOffsetScale_, 16);
  std::memcpy(constants_ + kTexelDiagonal, &texelDiagonal_, 4);
  std::memcpy(constants_ + kTexelDiagonalInverse, &texelDiagonalInverse_, 4);
}

}  // namespace zu::gfx::scene
