#pragma once

// Bullet as the physics world uses it (double precision), and the conversions between the engine's
// float matrices and vectors and Bullet's values.

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "zu/foundation/vector.h"
#include "zu/sg/transformpiece.h"

static_assert(sizeof(btScalar) == sizeof(double), "the physics world links Bullet's double-precision build");

namespace zu::phy {

using zu::sg::zuMatrix;

inline btVector3 toBullet(const zuVector& v) { return btVector3(double(v.x), double(v.y), double(v.z)); }
inline btVector3 toBullet(const zuVector3& v) { return btVector3(double(v.x), double(v.y), double(v.z)); }
inline zuVector fromBullet(const btVector3& v) {
  return zuVector{float(v.x()), float(v.y()), float(v.z()), 1.0f};
}

// Rows 0 to 2, each normalised (which drops any scale), become the columns of the basis; row 3 the
// origin. A zero row stays zero.
inline btTransform toBullet(const zuMatrix& m) {
  double rows[3][3];
  for (int r = 0; r < 3; ++r) {
    double x = m.at(r, 0), y = m.at(r, 1), z = m.at(r, 2);
    double length = std::sqrt(x * x + y * y + z * z);
    double scale = length > 0 ? 1.0 / length : 0.0;
    rows[r][0] = x * scale;
    rows[r][1] = y * scale;
    rows[r][2] = z * scale;
  }
  btMatrix3x3 basis(rows[0][0], rows[1][0], rows[2][0],
                    rows[0][1], rows[1][1], rows[2][1],
                    rows[0][2], rows[1][2], rows[2][2]);
  return btTransform(basis, btVector3(m.at(3, 0), m.at(3, 1), m.at(3, 2)));
}

// Through the basis's rotation: scale and shear are lost. Each row normalised, w 0; row 3 the origin.
inline zuMatrix fromBullet(const btTransform& t) {
  btQuaternion q;
  t.getBasis().getRotation(q);
  btMatrix3x3 basis(q);
  zuMatrix m = zuMatrix::identity();
  for (int r = 0; r < 3; ++r) {
    btVector3 row = basis.getColumn(r);
    double length = row.length();
    if (length > 0) row /= length;
    m.at(r, 0) = float(row.x());
    m.at(r, 1) = float(row.y());
    m.at(r, 2) = float(row.z());
    m.at(r, 3) = 0.0f;
  }
  const btVector3& o = t.getOrigin();
  m.at(3, 0) = float(o.x());
  m.at(3, 1) = float(o.y());
  m.at(3, 2) = float(o.z());
  m.at(3, 3) = 1.0f;
  return m;
}

}  // namespace zu::phy
