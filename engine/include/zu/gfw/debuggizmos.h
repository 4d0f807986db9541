#pragma once

// The renderer's debug gizmos as shapes for the debug shape renderer: the ground grid, the world-axes
// gizmo in the lower left of the view, the camera-target cross, the main-light direction gizmo and
// the cone glyph of spot lights. Points are world space; a view's inverse matrix takes view space
// (x right, y up, looking down -z) to the world.

#include <cstdint>

#include "zu/foundation/vector.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfw {

// A linear colour (0 to 1 per channel) gamma-encoded as 0xAABBGGRR, each channel 255 x c^(1/2.2)
// truncated (or `scale` in place of 255), alpha 255.
uint32_t zuGammaEncodedColour(const float linear[3], float scale = 255.0f);

// 66 white lines at y = 0: for sizes 10, 100 and 1000, eleven lines along z and eleven along x.
void zuDrawDebugGrid(zuDebugRenderer& out);

// The world's X, Y and Z axes from a point in the lower left of the view, at the near clip plus 0.2,
// each a dark half, a bright half and a small box at its tip.
void zuDrawDebugAxesGizmo(zuDebugRenderer& out, const zu::sg::zuMatrix& inverseView, float fov, float aspect,
                          float nearClip);

// Lines along the world axes at the camera's target, and a white cross just beyond the near clip.
void zuDrawDebugCameraTarget(zuDebugRenderer& out, const zuVector3& eye, const zuVector3& target,
                             const zu::sg::zuMatrix& inverseView, float fov, float nearClip);

// The main light's direction as three arrows in the lower left of the view (h = 0.6, 0.62, 0.64),
// the middle one with a marker box.
void zuDrawDebugLightDirection(zuDebugRenderer& out, const zuVector3& direction, const float linearColour[3],
                               const zu::sg::zuMatrix& inverseView, float fov, float aspect, float nearClip);

// A cone from the apex along the axis: 8 spokes to the rim, the 8 rim segments, two base diameters
// and the axis line. The half angle is in radians.
void zuDrawDebugCone(zuDebugRenderer& out, const zuVector3& apex, const zuVector3& axis, uint32_t colour,
                     float halfAngle, float length);

}  // namespace zu::gfw
