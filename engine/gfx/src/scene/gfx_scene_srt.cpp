#include "zu/gfx/srt.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"

namespace zu::gfx::scene {

namespace {

void multiply3(const float a[3][3], const float b[3][3], float out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

void rotationX(float a, float r[3][3]) {
  const float c = std::cos(a), s = std::sin(a);
  const float m[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
  std::memcpy(r, m, sizeof m);
}
void rotationY(float a, float r[3][3]) {
  const float c = std::cos(a), s = std::sin(a);
  const float m[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
  std::memcpy(r, m, sizeof m);
}
void rotationZ(float a, float r[3][3]) {
  const float c = std::cos(a), s = std::sin(a);
  const float m[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
  std::memcpy(r, m, sizeof m);
}

bool quaternionMode(uint8_t order) { return order == zuRotationOrder::QUATERNION; }
bool eulerOtherThanXYZ(uint8_t order) { return order >= 1 && order <= 5; }

void rowsOf(const zuMatrix& m, float rows[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = m.at(i, j);
}

}  // namespace

void zuSRT::eulerToMatrix(float x, float y, float z, uint8_t order, float out[3][3]) {
  float rx[3][3], ry[3][3], rz[3][3], t[3][3];
  rotationX(x, rx);
  rotationY(y, ry);
  rotationZ(z, rz);
  const float(*first)[3] = rx;
  const float(*second)[3] = ry;
  const float(*third)[3] = rz;
  switch (order) {
    case zuRotationOrder::XZY: first = rx, second = rz, third = ry; break;
    case zuRotationOrder::YZX: first = ry, second = rz, third = rx; break;
    case zuRotationOrder::YXZ: first = ry, second = rx, third = rz; break;
    case zuRotationOrder::ZXY: first = rz, second = rx, third = ry; break;
    case zuRotationOrder::ZYX: first = rz, second = ry, third = rx; break;
    default: break;   // XYZ (0, 6, 7 and anything a damaged file brings)
  }
  multiply3(first, second, t);
  multiply3(t, third, out);
}

void zuSRT::quaternionToMatrix(const zuQuat& q, float r[3][3]) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  if (x * x + y * y + z * z + w * w == 0.0f) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) zuLogWarn("<zuSRT> a zero-length quaternion is taken as the identity rotation");
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(r, identity, sizeof identity);
    return;
  }
  const float m[3][3] = {{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w},
                         {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w},
                         {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y}};
  for (int i = 0; i < 3; ++i) {
    const float length = std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    for (int j = 0; j < 3; ++j) r[i][j] = length > 0.0f ? m[i][j] / length : (i == j ? 1.0f : 0.0f);
  }
}

zuQuat zuSRT::eulerToQuaternion(float x, float y, float z) {
  const float sa = std::sin(x * 0.5f), ca = std::cos(x * 0.5f);
  const float sb = std::sin(y * 0.5f), cb = std::cos(y * 0.5f);
  const float sc = std::sin(z * 0.5f), cc = std::cos(z * 0.5f);
  return {cb * sa * cc - sb * ca * sc, cb * sa * sc + sb * ca * cc, cb * ca * sc - sb * sa * cc,
          sb * sa * sc + cb * ca * cc};
}

void zuSRT::matrixToEulerXYZ(const float r[3][3], float out[3]) {
  const float k = r[2][2] >= 0.0f ? 1.0f : -1.0f;
  const float y = std::atan2(-r[0][2], k * std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1]));
  const float z = std::atan2(k * r[0][1], k * r[0][0]);
  const float v[3] = {std::sin(y) * std::cos(z), std::sin(y) * std::sin(z), std::cos(y)};
  const float x = std::atan2(r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2],
                             r[2][0] * v[0] + r[2][1] * v[1] + r[2][2] * v[2]);
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

zuQuat zuSRT::matrixToQuaternion(const float in[3][3]) {
  float r[3][3];
  std::memcpy(r, in, sizeof r);
  const bool n = r[0][0] + r[1][1] + r[2][2] < 0.0f;
  const bool a = n && !(r[2][2] > r[0][0] && r[2][2] > r[1][1]);
  const bool b = n && (r[1][1] > r[0][0] || r[2][2] > r[0][0]);
  const bool c = n && (r[2][2] > r[1][1] || !(r[1][1] > r[0][0]));
  if (a) r[2][2] = -r[2][2], r[1][0] = -r[1][0];
  if (b) r[0][0] = -r[0][0], r[2][1] = -r[2][1];
  if (c) r[1][1] = -r[1][1], r[0][2] = -r[0][2];
  const float t = r[0][0] + r[1][1] + r[2][2] + 1.0f;
  const float s = 0.5f / std::sqrt(t);
  zuQuat q{(r[1][2] - r[2][1]) * s, (r[2][0] - r[0][2]) * s, (r[0][1] - r[1][0]) * s, t * s};
  if (a) q = {q.w, q.z, q.y, q.x};
  if (b) q = {q.y, q.x, q.w, q.z};
  return q;
}

zuMatrix zuSRT::computeMatrix() {
  if (pivotsDirty) {
    float rjo[3][3];
    eulerToMatrix(jointOrient[0], jointOrient[1], jointOrient[2], rotationOrder, rjo);
    orientMatrix = zuMatrix::identity();
    pivotMatrix = zuMatrix::identity();
    scalePivotMatrix = zuMatrix::identity();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) orientMatrix.at(i, j) = rjo[i][j];
      orientMatrix.at(3, i) = rotatePivot[i] + rotateOffset[i];
      pivotMatrix.at(3, i) = scalePivot[i] + scaleOffset[i] - rotatePivot[i];
      scalePivotMatrix.at(3, i) = -scalePivot[i];
    }
    pivotsDirty = false;
  }
  float r[3][3], rjo[3][3], rr[3][3];
  if (quaternionMode(rotationOrder)) {
    quaternionToMatrix({rotation[0], rotation[1], rotation[2], rotation[3]}, r);
  } else {
    eulerToMatrix(rotation[0], rotation[1], rotation[2], rotationOrder, r);
  }
  rowsOf(orientMatrix, rjo);
  multiply3(r, rjo, rr);
  // T(-sp) S T(sp + so - rp) is S with the translation (-sp) S + (sp + so - rp); times R Rjo T(rp + ro)
  // and T(t) the rows of R Rjo are scaled and the translation carried through.
  zuMatrix out;
  float a[3];
  for (int j = 0; j < 3; ++j) a[j] = scalePivotMatrix.at(3, j) * scale[j] + pivotMatrix.at(3, j);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.at(i, j) = scale[i] * rr[i][j];
    out.at(i, 3) = 0.0f;
  }
  for (int j = 0; j < 3; ++j)
    out.at(3, j) = a[0] * rr[0][j] + a[1] * rr[1][j] + a[2] * rr[2][j] + orientMatrix.at(3, j) + translation[j];
  out.at(3, 3) = 1.0f;
  return out;
}

zuQuat zuSRT::getRotationQuaternion() const {
  if (quaternionMode(rotationOrder)) return {rotation[0], rotation[1], rotation[2], rotation[3]};
  return eulerToQuaternion(rotation[0], rotation[1], rotation[2]);
}

namespace {
float eulerOfQuaternion(const float* rotation, int axis) {
  float r[3][3], e[3];
  zuSRT::quaternionToMatrix({rotation[0], rotation[1], rotation[2], rotation[3]}, r);
  zuSRT::matrixToEulerXYZ(r, e);
  return e[axis];
}
}  // namespace

float zuSRT::getRotationX() const { return quaternionMode(rotationOrder) ? eulerOfQuaternion(rotation, 0) : rotation[0]; }
float zuSRT::getRotationY() const { return quaternionMode(rotationOrder) ? eulerOfQuaternion(rotation, 1) : rotation[1]; }
float zuSRT::getRotationZ() const { return quaternionMode(rotationOrder) ? eulerOfQuaternion(rotation, 2) : rotation[2]; }

void zuSRT::setRotationQuaternion(const zuQuat& q) {
  if (rotationOrder == zuRotationOrder::XYZ || rotationOrder == 6) rotationOrder = zuRotationOrder::QUATERNION;
  if (quaternionMode(rotationOrder)) {
    rotation[0] = q.x, rotation[1] = q.y, rotation[2] = q.z, rotation[3] = q.w;
    return;
  }
  float r[3][3], e[3];
  quaternionToMatrix(q, r);
  matrixToEulerXYZ(r, e);
  rotation[0] = e[0], rotation[1] = e[1], rotation[2] = e[2], rotation[3] = kEulerMark;
  if (eulerOtherThanXYZ(rotationOrder)) {
    // The angles are XYZ angles: composed in another order they would turn the node elsewhere.
    rotationOrder = zuRotationOrder::XYZ;
    pivotsDirty = true;
  }
}

void zuSRT::setRotationEuler(float x, float y, float z) {
  if (quaternionMode(rotationOrder)) {
    float r[3][3];
    eulerToMatrix(x, y, z, zuRotationOrder::XYZ, r);
    const zuQuat q = matrixToQuaternion(r);
    rotation[0] = q.x, rotation[1] = q.y, rotation[2] = q.z, rotation[3] = q.w;
    return;
  }
  rotation[0] = x, rotation[1] = y, rotation[2] = z, rotation[3] = kEulerMark;
}

void zuSRT::toEulerFromQuaternion_() {
  float e[3], r[3][3];
  quaternionToMatrix({rotation[0], rotation[1], rotation[2], rotation[3]}, r);
  matrixToEulerXYZ(r, e);
  rotation[0] = e[0], rotation[1] = e[1], rotation[2] = e[2], rotation[3] = kEulerMark;
  rotationOrder = zuRotationOrder::XYZ;
}

void zuSRT::setRotationX(float v) {
  if (quaternionMode(rotationOrder)) toEulerFromQuaternion_();
  rotation[0] = v;
}
void zuSRT::setRotationY(float v) {
  if (quaternionMode(rotationOrder)) toEulerFromQuaternion_();
  rotation[1] = v;
}
void zuSRT::setRotationZ(float v) {
  if (quaternionMode(rotationOrder)) toEulerFromQuaternion_();
  rotation[2] = v;
}

void zuSRT::setFromMatrix(const zuMatrix& m) {
  float r[3][3];
  for (int i = 0; i < 3; ++i) {
    const float length =
        std::sqrt(m.at(i, 0) * m.at(i, 0) + m.at(i, 1) * m.at(i, 1) + m.at(i, 2) * m.at(i, 2));
    scale[i] = std::max(length, 1.1754944e-38f);
    for (int j = 0; j < 3; ++j) r[i][j] = m.at(i, j) / scale[i];
  }
  if (quaternionMode(rotationOrder)) {
    const zuQuat q = matrixToQuaternion(r);
    rotation[0] = q.x, rotation[1] = q.y, rotation[2] = q.z, rotation[3] = q.w;
  } else {
    float e[3];
    matrixToEulerXYZ(r, e);
    rotation[0] = e[0], rotation[1] = e[1], rotation[2] = e[2], rotation[3] = kEulerMark;
    if (eulerOtherThanXYZ(rotationOrder)) {
      rotationOrder = zuRotationOrder::XYZ;
      pivotsDirty = true;
    }
  }
  for (int j = 0; j < 3; ++j) translation[j] = m.at(3, j);
}

}  // namespace zu::gfx::scene
