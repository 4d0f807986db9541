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
