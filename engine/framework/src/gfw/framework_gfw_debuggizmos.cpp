// The renderer's debug gizmos.
#include "zu/gfw/debuggizmos.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "zu/foundation/vectormath.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"

namespace zu::gfw {

namespace {


// A view-space point in the world.
zuVector3 toWorld(const zu::sg::zuMatrix& m, zuVector3 p) {
  // The point is a row vector: rows 0 to 2 are the view's axes and row 3 the eye. (0, 0, -1) lands
  // at row 3 minus row 2, one unit in front of the eye.
  return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0),
          p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1),
          p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2)};
}
// Of an inverse view matrix, row 0 is the right vector, 1 up, 2 backward and 3 the eye's position.
zuVector3 matrixRow(const zu::sg::zuMatrix& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2)}; }

void line(zuDebugRenderer& out, zuVector3 a, zuVector3 b, uint32_t colour) {
  const float pa[4] = {a.x, a.y, a.z, 1}, pb[4] = {b.x, b.y, b.z, 1};
  out.addLineSegment(pa, pb, colour);
}

// A uniform scale at a point, as the rows of a placement.
void placement(float out[16], zuVector3 at, float scale) {
  for (int i = 0; i < 16; ++i) out[i] = 0;
  // The scale is the whole width of the shape, not half of it, so callers pass twice the radius
  // for a sphere.
  out[0] = out[5] = out[10] = scale;
  out[12] = at.x;
  out[13] = at.y;
  out[14] = at.z;
  out[15] = 1;
}

// A point given as four floats (its fourth ignored).
zuVector3 of4(const float* p) { return {p[0], p[1], p[2]}; }

// The inverse of a general 4 x 4 matrix (Gauss-Jordan with partial pivoting); false when singular.
bool inverse(const float in[16], float out[16]) {
  // The input on the left and the identity on the right, in double precision. The row steps that
  // turn the left half into the identity turn the right half into the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? double(in[r * 4 + c]) : (c - 4 == r ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    // The largest remaining entry of the column becomes the pivot, which keeps the division below
    // away from tiny values and copes with a zero on the diagonal.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // No usable pivot means a singular matrix; the output has not been written at this point.
    if (std::fabs(a[pivot][c]) < 1e-30) return false;
    if (pivot != c)
      for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double scale = 1.0 / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= scale;
    // Clears the column in the other rows, above as well as below the pivot, so no back
    // substitution is needed afterwards.
    for (int r = 0; r < 4; ++r) {
      if (r == c || a[r][c] == 0.0) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = float(a[r][c + 4]);
  return true;
}

// The unit cube (-0.5 to 0.5) stretched over a box from min to max.
zu::sg::zuMatrix spanning(const float* min, const float* max) {
  zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
  for (int i = 0; i < 3; ++i) {
    // The cube is one unit wide, so the scale is the box's full size and the translation its
    // centre. From (-1, -1, 0) to (1, 1, 1) this gives scales 2, 2, 1 and the centre (0, 0, 0.5).
    m.at(i, i) = max[i] - min[i];
    m.at(3, i) = (min[i] + max[i]) * 0.5f;
  }
  return m;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// A round point light's stored axis components (a hemisphere light's axis is a unit vector).
constexpr float kRoundPointLightAxis = 4.0f;
// Red is the lowest byte, so x is red, y green and z blue; kDark holds the same hues at about half
// brightness.
constexpr uint32_t kBright[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
constexpr uint32_t kDark[3] = {0xFF000080u, 0xFF008000u, 0xFF800000u};
constexpr zuVector3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

// Applies a gamma of 1/2.2 to a linear colour and packs it with red lowest and full alpha. The
// scale is the byte that a linear 1 becomes: with 255 a component of 0.5 gives about 0.73 x 255,
// cut to 186, while 128 gives a dimmer version of the same hue.
uint32_t zuGammaEncodedColour(const float linear[3], float scale) {
  uint32_t colour = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    // Negative components and NaN become 0 here, so the conversion to an integer below stays
    // defined.
    const float c = linear[i] > 0 ? linear[i] : 0.0f;
    float v = scale * std::pow(c, 0.45454544f);
    // Linear values above 1 would otherwise spill into the next channel's byte.
    if (v > 255.0f) v = 255.0f;
    colour |= uint32_t(v) << (8 * i);
  }
  return colour;
}

void zuDrawDebugGrid(zuDebugRenderer& out) {
  // Exactly 3 sizes x 11 positions x 2 directions; another size or a finer step needs a larger
  // array.
  float pairs[66][2][4];
  int n = 0;
  for (float size : {10.0f, 100.0f, 1000.0f}) {
    for (int i = 0; i <= 10; ++i) {
      // Runs from minus half the size to plus half in ten steps: -5 to 5 by 1 for size 10, -50 to
      // 50 by 10 for size 100.
      const float e = float(i - 5) * size * 0.1f;
      const float lines[2][2][3] = {{{e, 0, size / 2}, {e, 0, -size / 2}}, {{size / 2, 0, e}, {-size / 2, 0, e}}};
      for (const auto& l : lines) {
        for (int k = 0; k < 2; ++k) {
          pairs[n][k][0] = l[k][0];
          pairs[n][k][1] = l[k][1];
          pairs[n][k][2] = l[k][2];
          pairs[n][k][3] = 1;
        }
        ++n;
      }
    }
  }
  out.addLineSegments(pairs, uint32_t(n), kWhite);
}

// Draws the world's axes in the lower left of the picture. At distance d the view is t * d high
// from its middle to its edge, so both the position and the length are fractions of that and stay
// the same on screen whatever the field of view.
void zuDrawDebugAxesGizmo(zuDebugRenderer& out, const zu::sg::zuMatrix& inverseView, float fov, float aspect,
                          float nearClip) {
  // Slightly beyond the near plane, so that the gizmo is not clipped.
  const float d = nearClip + 0.2f, t = std::tan(fov / 2);
  // The view looks along its negative z, hence -d; the origin sits at 80 percent of the way to the
  // left and lower edges.
  const zuVector3 o = toWorld(inverseView, {-0.8f * aspect * t * d, -0.8f * t * d, -d});
  const float s = 0.8f * t * d * 0.2f;
  for (int i = 0; i < 3; ++i) {
    const zuVector3 half = o + kAxes[i] * (0.5f * s), tip = o + kAxes[i] * s;
    // The inner half of each axis is dark and the outer half bright, with a small box at the
    // positive end.
    line(out, o, half, kDark[i]);
    line(out, half, tip, kBright[i]);
    float box[16];
    placement(box, tip, s * 0.125f);
    out.addBox(box, kBright[i]);
  }
}

void zuDrawDebugCameraTarget(zuDebugRenderer& out, const zuVector3& eyeIn, const zuVector3& targetIn,
                             const zu::sg::zuMatrix& inverseView, float fov, float nearClip) {
  const zuVector3 eye = eyeIn, target = targetIn;
  const float t = std::tan(fov / 2);
  // Half of the distance from the view's middle to its edge at the target's depth, so the axes
  // keep their size on screen as the camera moves away.
  const float l = zuLength(target - eye) * t * 0.5f;
  for (int i = 0; i < 3; ++i) line(out, target, target + kAxes[i] * l, kBright[i]);
  // The cross lies in the view plane at the near clip plus 0.01.
  const float at = nearClip + 0.01f, u = at * t * 0.1f;
  const zuVector3 centre = eye + zuNormalized(target - eye) * at;
  const zuVector3 right = zuNormalized(matrixRow(inverseView, 0)), up = zuNormalized(matrixRow(inverseView, 1));
  // Each arm runs from u inwards to half of u, which leaves the middle of the cross open.
  for (zuVector3 dir : {right, right * -1.0f, up, up * -1.0f}) line(out, centre + dir * u, centre + dir * (0.5f * u), kWhite);
}

// Draws three parallel arrows near the lower left of the view, along the light's direction. All
// are placed in view space and scaled by t, so they follow the camera; only their direction
// belongs to the world.
void zuDrawDebugLightDirection(zuDebugRenderer& out, const zuVector3& directionIn, const float linearColour[3],
                               const zu::sg::zuMatrix& inverseView, float fov, float aspect, float nearClip) {
  const uint32_t full = zuGammaEncodedColour(linearColour, 255.0f);
  const uint32_t half = zuGammaEncodedColour(linearColour, 128.0f);
  const zuVector3 direction = directionIn;
  const float t = std::tan(fov / 2);
  for (float h : {0.6f, 0.62f, 0.64f}) {
    // An exact comparison works here because h is taken from the very same literal.
    const bool middle = h == 0.62f;
    // The distance grows from the near clip and so stays beyond it: with a near clip of 0.1 the
    // three lie at 0.5, 0.48 and 0.46.
    const float l = 1 - h + nearClip;
    const zuVector3 p = toWorld(inverseView, {-aspect * t * l * h, -0.9f * t * l, -l});
    float len = (1 - h) * 0.9f * t * l * 0.25f;
    if (!middle) len *= 0.9f;
    // The dim part reaches one len to either side of p and the bright part goes on from there to
    // twice len, so the bright end shows where the light is heading.
    line(out, p - direction * len, p + direction * len, half);
    line(out, p + direction * len, p + direction * (2 * len), full);
    if (middle) {
      float marker[16], box[16];
      placement(marker, p, len * 0.25f);
      placement(box, p, len * 0.125f);
      out.addRoundBox(marker, full);
      out.addBox(box, half);
    }
  }
}

void zuDrawDebugCone(zuDebugRenderer& out, const zuVector3& apexIn, const zuVector3& axisIn, uint32_t colour,
                     float halfAngle, float coneLength) {
  // The axis carries the length, so a negative one turns the cone round; the radius is made
  // positive separately.
  const zuVector3 apex = apexIn, axis = zuNormalized(axisIn) * coneLength;
  const float radius = std::fabs(std::tan(halfAngle) * coneLength);
  // Two radius vectors across the axis, from the world's up (its x axis when the cone points up).
  zuVector3 across = zuCross(axis, zuVector3{0, 1, 0});
  // The cross product shrinks to nothing when the axis is parallel to y, and could then give no
  // direction. The threshold is relative to the length, so short cones are not mistaken for
  // vertical ones.
  if (zuLength(across) < 1e-6f * (coneLength != 0 ? std::fabs(coneLength) : 1.0f)) across = zuCross(axis, zuVector3{1, 0, 0});
  // The second vector is perpendicular to both the axis and the first; with equal lengths the two
  // span a circle.
  const zuVector3 u = zuNormalized(across) * radius, v = zuNormalized(zuCross(axis, across)) * radius;
  const zuVector3 base = apex + axis;
  const uint32_t colour32 = colour | 0xFF000000u;
  zuVector3 rim[8];
  for (int k = 0; k < 8; ++k) {
    // Steps of a quarter of pi: eight rim points, 45 degrees apart.
    const float a = float(k) * 0.785398163f;
    rim[k] = base + u * std::cos(a) + v * std::sin(a);
  }
  for (int k = 0; k < 8; ++k) line(out, apex, rim[k], colour32);
  // The remainder joins the last rim point to the first.
  for (int k = 0; k < 8; ++k) line(out, rim[k], rim[(k + 1) % 8], colour32);
  // Points four apart lie opposite each other, so these two lines are diameters crossing at the
  // base's centre.
  line(out, rim[0], rim[4], colour32);
  line(out, rim[2], rim[6], colour32);
  line(out, apex, base, colour32);
}

namespace {

// A cone of the length and one of half of it, from the apex along the axis.
void conePair(zuDebugRenderer& out, zuVector3 apex, zuVector3 axis, uint32_t colour, float halfAngle, float length) {
  const zuVector3 a{apex.x, apex.y, apex.z}, d{axis.x, axis.y, axis.z};
  zuDrawDebugCone(out, a, d, colour, halfAngle, length);
  // With the same angle and half the length, the second rim lies halfway along the first cone and
  // has half its radius.
  zuDrawDebugCone(out, a, d, colour, halfAngle, length * 0.5f);
}

}  // namespace

// Adds gizmos for each kind of light in the manager. Marker sizes follow the depth along the view
// direction, so they look equally large near and far, whereas the spheres show real distances in
// the world.
void zuDrawDebugLights(zuDebugRenderer& out, const zuLightManager& lights, const zuVector3& eyeIn,
                       const zuVector3& targetIn, float fov, float gizmoScale) {
  const zuVector3 eye = eyeIn, forward = zuNormalized(targetIn - eye);
  const float t = std::tan(fov / 2);
  // The absolute value keeps the size positive for lights behind the eye.
  auto gizmoSize = [&](zuVector3 at) { return std::fabs(zuDot(forward, eye - at)) * t * gizmoScale; };
  // One scratch matrix for all the shapes: the add calls copy its sixteen floats at once.
  float m[16];

  // Point records: a game point light's radius is the inverse of its stored one; a hemisphere light
  // has an axis, the round ones (4, 4, 4).
  const zuLightManager::PointBuffer& points = lights.pointLights();
  // Lights beyond the limit get no gizmo.
  const uint32_t pointCount = std::min<uint32_t>(lights.getPointLightCount(), kMaxPointLightGizmos);
  for (uint32_t i = 0; i < pointCount; ++i) {
    const zuLightManager::PointRecord& light = points.records[i];
    const zuVector3 at = of4(light.position);
    const float g = gizmoSize(at);
    const uint32_t colour = zuGammaEncodedColour(light.color);
    placement(m, at, g);
    out.addRoundBox(m, colour);
    // An inverse of zero stands for no finite radius: no sphere is drawn, and the division below
    // is avoided. An inverse of 0.1 gives a sphere 20 across.
    if (light.inverseRadius > FLT_MIN) {
      placement(m, at, 2 / light.inverseRadius);
      out.addSphere(m, colour);
    }
    // The components of a unit axis do not exceed 1, so testing the first against 4 is enough to
    // tell the two sorts apart.
    if (light.axis[0] < kRoundPointLightAxis) {
      const zuVector3 end = at + zuNormalized(of4(light.axis)) * g;
      line(out, at, end, colour);
      placement(m, end, g * 0.25f);
      out.addSphere(m, colour);
    }
  }

  const uint32_t iesCount = lights.getIESLightCount();
  const zuLightManager::ExLight* ies = lights.getIESLights();
  for (uint32_t i = 0; i < iesCount; ++i) {
    const float* transform = ies[i].data;
    // The record starts with a matrix: its fourth row is the position, and the first two rows span
    // the square drawn here.
    const zuVector3 at = of4(transform + 12);
    const float g = gizmoSize(at);
    const zuVector3 x = of4(transform) * (0.5f * g), y = of4(transform + 4) * (0.5f * g);
    // In order round the edge, so that joining each corner to the next draws four sides and no
    // diagonal.
    const zuVector3 corners[4] = {at + x + y, at + x - y, at - x - y, at - x + y};
    const uint32_t colour = zuGammaEncodedColour(transform + zuLightManager::kExColor);
    for (int k = 0; k < 4; ++k) line(out, corners[k], corners[(k + 1) % 4], colour);
  }

  // Area records: the width and height vectors span the whole rectangle.
  const zuLightManager::AreaBuffer& areas = lights.areaLights();
  const uint32_t areaCount = std::min<uint32_t>(lights.getAreaLightCount(), kMaxRectLightGizmos);
  for (uint32_t i = 0; i < areaCount; ++i) {
    const zuLightManager::AreaRecord& light = areas.records[i];
    const zuVector3 at = of4(light.position), a = of4(light.width) * 0.5f, b = of4(light.height) * 0.5f;
    const uint32_t colour = zuGammaEncodedColour(light.color);
    // This marker is one world unit wide and does not grow with depth, unlike those of the other
    // lights.
    placement(m, at, 1.0f);
    out.addBox(m, colour);
    const zuVector3 corners[4] = {at + a + b, at + a - b, at - a - b, at - a + b};
    for (int k = 0; k < 4; ++k) line(out, corners[k], corners[(k + 1) % 4], colour);
    // A limit of zero or less draws no sphere.
    if (light.distanceLimit > 0) {
      placement(m, at, 2 * light.distanceLimit);
      out.addSphere(m, colour);
    }
  }

  const zuLightManager::SpotBuffer& spots = lights.spotLights();
  const uint32_t spotCount = std::min<uint32_t>(lights.getSpotLightCount(), kMaxSpotLightGizmos);
  for (uint32_t i = 0; i < spotCount; ++i) {
    const zuLightManager::SpotRecord& light = spots.records[i];
    const zuVector3 at = of4(light.position);
    const float g = gizmoSize(at);
    const uint32_t colour = zuGammaEncodedColour(light.color);
    // Rounding can push the stored cosine just past 1, for which acos would give NaN.
    const float halfCone = std::acos(std::clamp(light.cosHalfCone, -1.0f, 1.0f));
    // The length comes from the marker size, not from the light's reach; only the direction and
    // the angle describe the light.
    conePair(out, at, of4(light.direction), colour, halfCone, g * 15);
  }

  const uint32_t projectiveCount = lights.getProjectiveSpotLightCount();
  const zuLightManager::ExLight* projectives = lights.getProjectiveSpotLights();
  for (uint32_t i = 0; i < projectiveCount; ++i) {
    const float* transform = projectives[i].data;
    const zuVector3 at = of4(transform + 12);
    const float g = gizmoSize(at);
    const float coneDegrees = transform[zuLightManager::kExParams];
    // These lights shine along the negative second row. The stored angle is the full cone in
    // degrees: 60 becomes 30 degrees, about 0.524 radians.
    conePair(out, at, of4(transform + 4) * -1.0f, kWhite, coneDegrees * 0.017453292f * 0.5f, g * 15);
  }
}

void zuDrawDebugRimLightRing(zuDebugRenderer& out, const float colour[4], const float ring[4], const bool switches[8],
                             const zu::sg::zuMatrix& inverseView, float fov, float gizmoScale) {
  // Written as a negated comparison so that NaN returns as well; a ring whose fourth colour value
  // is 0.01 or less is not drawn.
  if (!(colour[3] > 0.01f)) return;
  uint32_t linear = 0xFF000000u;
  // Scaled without the gamma step of the other gizmos: 0.5 becomes 127. The clamp keeps each value
  // within its byte.
  for (int i = 0; i < 3; ++i) linear |= uint32_t(std::clamp(colour[i], 0.0f, 1.0f) * 255.0f) << (8 * i);
  const zuVector3 right = zuNormalized(matrixRow(inverseView, 0)), up = zuNormalized(matrixRow(inverseView, 1));
  const zuVector3 back = zuNormalized(matrixRow(inverseView, 2)), eye = matrixRow(inverseView, 3);
  const float radius = ring[0], t = std::tan(fov / 2);
  // For positive distances the ring lies in front of the eye by ring[1], and the point its cones
  // aim at lies behind the eye by ring[2].
  const zuVector3 centre = eye - back * ring[1], target = eye + back * ring[2];
  const zuVector3 across[4] = {right, up, zuNormalized(right + up), zuNormalized(right - up)};
  for (const zuVector3& d : across) line(out, centre - d * radius, centre + d * radius, linear);
  // The order is right, left, up, down and then the two diagonals with their opposites. It must
  // match the switches, which are indexed the same way below.
  const zuVector3 points[8] = {across[0], across[0] * -1.0f, across[1], across[1] * -1.0f,
                        across[2], across[2] * -1.0f, across[3], across[3] * -1.0f};
  const float halfAngle = ring[3] * 0.017453292f * 0.5f;
  for (int i = 0; i < 8; ++i) {
    if (!switches[i]) continue;
    const zuVector3 at = centre + points[i] * radius;
    const float g = std::fabs(zuDot(back * -1.0f, eye - at)) * t * gizmoScale;
    conePair(out, at, target - at, linear, halfAngle, g * 3);
  }
}

void zuDrawDebugDecals(zuDebugRenderer& out, const std::vector<zuDebugDecal>& decals) {
  constexpr uint32_t kBlue = 0xFFFF0000u;
  for (const zuDebugDecal& decal : decals) {
    const zuVector3 x = of4(decal.transform), y = of4(decal.transform + 4), z = of4(decal.transform + 8);
    // The box reaches 1 percent of z beyond either end: from -0.01 to -0.01 + 1.02 = 1.01.
    const zuVector3 near = of4(decal.transform + 12) - z * 0.01f, far = near + z * 1.02f;
    // The extents scale only the near face; the far one keeps the full x and y, so the outline
    // tapers when they are not 1.
    const zuVector3 nx = x * decal.extent[0], ny = y * decal.extent[1];
    const zuVector3 n[4] = {near + nx + ny, near + nx - ny, near - nx - ny, near - nx + ny};
    const zuVector3 f[4] = {far + x + y, far + x - y, far - x - y, far - x + y};
    for (int k = 0; k < 4; ++k) {
      line(out, n[k], n[(k + 1) % 4], kBlue);
      line(out, f[k], f[(k + 1) % 4], kBlue);
      line(out, n[k], f[k], kBlue);
    }
    out.addScreenRectangle(decal.screenRect[0], decal.screenRect[1], decal.screenRect[2], decal.screenRect[3], kBlue);
  }
}

void zuDrawDebugShadowCascade(zuDebugRenderer& out, uint32_t index, const float viewProjection[16]) {
  // The alpha of 0x80 makes the boxes about half transparent, so cascades can be seen through one
  // another.
  static constexpr uint32_t kColours[4] = {0x80FFFFFFu, 0x800000FFu, 0x8000FF00u, 0x80FF0000u};
  zu::sg::zuMatrix world;
  // A null or singular matrix draws nothing.
  if (!viewProjection || !inverse(viewProjection, world.m)) return;
  // The unit cube over the clip volume, then into the world (homogeneous: a perspective cascade
  // keeps its w for the shader's own projection).
  const float clipMin[3] = {-1, -1, 0}, clipMax[3] = {1, 1, 1};
  // The stretch is applied first and the inverse second, which carries the clip volume back to
  // where the cascade lies in the world.
  const zu::sg::zuMatrix box = zu::sg::zuMatrixMultiply(spanning(clipMin, clipMax), world);
  // The colours repeat after four cascades: index 4 is white again.
  out.addBox(box.m, kColours[index & 3]);
}

std::vector<zuDebugBox> zuDebugBoundsBoxes(const zu::amf::zuSceneBounds& bounds) {
  constexpr uint32_t kScene = 0xFFFF00FFu, kEntry = 0xFF800080u;
  // The negated test counts NaN limits as empty too. A flat box, with min equal to max on an axis,
  // is not empty and is kept.
  auto empty = [](const float* min, const float* max) {
    return !(min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]);
  };
  std::vector<zuDebugBox> boxes;
  if (!empty(bounds.min, bounds.max)) boxes.push_back({spanning(bounds.min, bounds.max), kScene});
  for (const zu::amf::zuSceneBoundsEntry& entry : bounds.children) {
    if (empty(entry.min, entry.max)) continue;
    zu::sg::zuMatrix placed;
    std::copy(entry.matrix, entry.matrix + 16, placed.m);
    // An entry's limits are in its own space, so its matrix follows the stretch; the scene's
    // limits above are used as they are.
    boxes.push_back({zu::sg::zuMatrixMultiply(spanning(entry.min, entry.max), placed), kEntry});
  }
  return boxes;
}

std::vector<zuDebugBox> zuDebugMeshBoundsBoxes(const zu::gfx::scene::zuModel& model) {
  constexpr uint32_t kMagenta = 0xFFFF00FFu;
  std::vector<zuDebugBox> boxes;
  for (uint32_t i = 0; i < model.getMeshCount(); ++i) {
    const zu::gfx::scene::zuMesh* mesh = model.getMesh(i);
    // Meshes of hidden nodes are left out; a mesh without a node is always included.
    if (mesh->node() && !mesh->node()->isVisible()) continue;
    zu::gfx::scene::zuAABBCollector collector;
    mesh->collectBounds(collector, false, false);
    for (const zu::gfx::scene::zuAABBCollector::Entry& e : collector.entries()) {
      // The result is aligned to the world's axes, so around a rotated mesh it can be larger than
      // the mesh's own box.
      const zuAABB world = zu::gfx::scene::zuAABBCollector::transformAABB(e.box, e.matrix);
      boxes.push_back({spanning(&world.min.x, &world.max.x), kMagenta});
    }
  }
  return boxes;
}

void zuDrawDebugNodeAxes(zuDebugRenderer& out, const zu::gfx::scene::zuModel& model, float axisLength) {
  // The nodes' matrices are the model's own space; the model's matrix (with its uniform scale, as
  // the meshes are placed) takes them into the world.
  zu::sg::zuMatrix placed = model.modelMatrix();
  // The first twelve floats are the three axis rows; the translation in the last four must not be
  // scaled.
  for (int i = 0; i < 12; ++i) placed.m[i] *= model.uniformScale();
  for (uint32_t i = 0; i < model.getHierarchyNodeCount(); ++i) {
    const zu::sg::zuMatrix world = zu::sg::zuMatrixMultiply(model.getHierarchyNode(i)->worldMatrix(), placed);
    const zuVector3 origin = matrixRow(world, 3);
    for (int axis = 0; axis < 3; ++axis) {
      const zuVector3 direction = matrixRow(world, axis);
      const float l = zuLength(direction);
      // Skips axes of zero, infinite or NaN length, which cannot be normalised.
      if (!(l > 0) || !std::isfinite(l)) continue;
      // Dividing by the row's length makes each axis axisLength long whatever the scale of the
      // node or the model.
      line(out, origin, origin + direction * (axisLength / l), kBright[axis]);
    }
  }
}

}  // namespace zu::gfw
