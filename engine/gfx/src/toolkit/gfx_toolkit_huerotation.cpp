/*
 * Builds a 4x4 colour matrix that turns hue by an angle in degrees, leaving the fourth row and
 * column as identity.
 */
#include "zu/gfx/huerotation.h"

#include <cmath>

namespace zu::gfx {

void hueRotationMatrix(float degrees, float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  // The matrix is already the exact identity here, with no cosine rounding.
  if (degrees == 0.0f || std::isnan(degrees)) return;
  const float a = degrees * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  const float r = 0.213f, g = 0.715f, b = 0.072f;
  // Each row sums to 1 whatever the angle, so greys keep their value.
  const float rows[3][3] = {
      {r + (1.0f - r) * c - r * s, g - g * c - g * s, b - b * c + (1.0f - b) * s},
      {r - r * c + 0.143f * s, g + (1.0f - g) * c + 0.140f * s, b - b * c - 0.283f * s},
      {r - r * c - (1.0f - r) * s, g - g * c + g * s, b + (1.0f - b) * c + b * s},
  };
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) out[row * 4 + column] = rows[row][column];
}

}  // namespace zu::gfx
