#pragma once

// The renderer's debug gizmos as shapes for the debug shape renderer: the ground grid, the world-axes
// gizmo in the lower left of the view, the camera-target cross, the main-light direction gizmo and
// the cone glyph of spot lights, and the boxes and node axes of a model. Points are world space; a view's inverse matrix takes view space
// (x right, y up, looking down -z) to the world.

#include <cstdint>

#include <vector>

#include "zu/amf/scenegraphpiece.h"
#include "zu/foundation/vector.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfx/lightmanager.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfx::scene {
class zuModel;
}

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

// The light gizmos of the light manager's lists as the adds left them, each kept the same size on
// screen: g = |forward . (eye - light)| x tan(fov / 2) x gizmoScale, forward the unit direction from
// the eye to the target.
// - point records (the first kMaxPointLightGizmos): a marker of scale g; a game point light also a
//   sphere of twice its radius; a hemisphere light a line of length g along its axis ending in a
//   sphere of g / 4;
// - IES lights (all): the outline of the light's quad (its transform's X and Y axes) scaled by g;
// - area lights (the first 8): a unit box at the light, the rectangle's outline, and a sphere of
//   twice its distance limit when it has one;
// - spot lights (the first 3): cones of lengths 15 g and 7.5 g along the direction;
// - projective spot lights (all): white cones along the negative Y axis of the light's transform.
// Colours are the lights' colours gamma-encoded.
constexpr uint32_t kMaxPointLightGizmos = 200;
constexpr uint32_t kMaxRectLightGizmos = 8;
constexpr uint32_t kMaxSpotLightGizmos = 3;
void zuDrawDebugLights(zuDebugRenderer& out, const zuLightManager& lights, const zuVector3& eye,
                       const zuVector3& target, float fov, float gizmoScale);

// The rim lights' ring, while the rim light's intensity (its colour's fourth value) passes 0.01: four
// lines across the ring's centre (the ring distance in front of the eye) along the view's right, up
// and the two diagonals, as long as the ring is wide; and at each point of the ring whose switch is on
// (right, left, up, down, then the diagonals, as the lights are placed) two cones aimed at the eye
// moved back by the look-at offset, of half the ring angle and lengths 3 g and 1.5 g. Colours are the
// rim colour as it is, not gamma-encoded. ring: radius, distance, look-at offset, angle in degrees.
void zuDrawDebugRimLightRing(zuDebugRenderer& out, const float colour[4], const float ring[4], const bool switches[8],
                             const zu::sg::zuMatrix& inverseView, float fov, float gizmoScale);

// A decal volume as its gizmo reads it.
struct zuDebugDecal {
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // projects along +Z
  float extent[2] = {1, 1};             // the near face's half width and height along X and Y
  float screenRect[4] = {0, 0, 0, 0};   // left, top, right, bottom in normalised device coordinates
};

// Each decal volume in blue: its near face (the extents along X and Y, just before the position), its
// far face 1.02 further along Z (unscaled axes), the four edges joining them, and the decal's
// rectangle on the screen.
void zuDrawDebugDecals(zuDebugRenderer& out, const std::vector<zuDebugDecal>& decals);

// A shadow cascade's clip volume (x and y from -1 to 1, depth 0 to 1) as a translucent box in the
// world: white, red, green, blue for cascades 0 to 3.
void zuDrawDebugShadowCascade(zuDebugRenderer& out, uint32_t index, const float viewProjection[16]);

// The boxes of a scene's bounds record: the scene box in magenta, then each entry's box placed by its
// matrix in dark magenta; each as a placement of the unit cube (-0.5 to 0.5). A box whose minimum
// lies above its maximum (an empty scene) gives none.
struct zuDebugBox {
  zu::sg::zuMatrix placement;
  uint32_t colour;
};
std::vector<zuDebugBox> zuDebugBoundsBoxes(const zu::amf::zuSceneBounds& bounds);

// The world box (axis aligned) of every mesh of the model whose hierarchy node is absent or visible,
// in magenta, each as a placement of the unit cube; a mesh without geometry gives none.
std::vector<zuDebugBox> zuDebugMeshBoundsBoxes(const zu::gfx::scene::zuModel& model);

// From the world position of each of the model's hierarchy nodes, its X, Y and Z axes (each
// normalised, then `length` long) in red, green and blue; an axis of no length is left out.
void zuDrawDebugNodeAxes(zuDebugRenderer& out, const zu::gfx::scene::zuModel& model, float length);

}  // namespace zu::gfw
