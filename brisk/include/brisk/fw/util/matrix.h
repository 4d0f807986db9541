#pragma once

#include <array>

namespace brisk::fw::util {

// Column-major 4 x 4 matrices of the 2-D drawers.
struct Matrix {
  // The orthographic projection: 2/(right-left), 2/(top-bottom) and -2/(far-near) on the diagonal,
  // the translations in the last column. (0, width, height, 0, 1, -1) gives screen pixels with the
  // origin at the top left.
  static std::array<float, 16> makeOrthographic(float left, float right, float bottom, float top, float nearZ,
                                                float farZ) {
    std::array<float, 16> m{};
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (farZ - nearZ);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farZ + nearZ) / (farZ - nearZ);
    m[15] = 1.0f;
    return m;
  }
};

// out = x * column 0 + y * column 1 + z * column 2 + w * column 3.
inline void multiplyMatrixVector(const float* matrix, float* out, const float* vector) {
  for (int row = 0; row < 4; ++row)
    out[row] = matrix[row] * vector[0] + matrix[4 + row] * vector[1] + matrix[8 + row] * vector[2] +
               matrix[12 + row] * vector[3];
}

}  // namespace brisk::fw::util
