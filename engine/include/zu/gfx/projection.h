#pragma once

// Perspective projections of the deferred pass (row vectors, right-handed: the camera looks along -z).
// c = tan((pi - field of view) / 2), the cotangent of half the vertical field of view.

#include "zu/sg/transformpiece.h"

// Depth 0 at the near plane and 1 at the far plane: rows (c/aspect, 0, 0, 0), (0, c, 0, 0),
// (0, 0, far/(near - far), -1), (0, 0, near*far/(near - far), 0).
void zuMakePerspective(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear, float zFar);
// The scaled-depth projection with its y scale negated: rows (c/aspect, 0, 0, 0), (0, -c, 0, 0),
// (0, 0, 1/(near - far), -1), (0, 0, near/(near - far), 0).
void zuMakePerspectiveScaledDepth(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear, float zFar);
// The same with a positive y scale.
void zuMakePerspectiveScaledDepthUpright(zu::sg::zuMatrix* out, float fieldOfView, float aspect, float zNear,
                                         float zFar);

// The right-handed look-at view from `eye` towards `aim` (x, y, z of each): f = normalize(aim - eye),
// s = normalize(f x up), t = s x f; rows (s.x, t.x, -f.x, 0), (s.y, t.y, -f.y, 0), (s.z, t.z, -f.z, 0),
// (-s.eye, -t.eye, f.eye, 1). A direction of no length normalizes to zero.
void zuMakeLookAt(zu::sg::zuMatrix* out, const float eye[3], const float aim[3], const float up[3]);
