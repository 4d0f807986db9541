#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "zu/gfw/debuggizmos.h"
#include "zu/gfx/lightmanager.h"

namespace {

using zu::gfw::zuDebugLineRecord;
using zu::gfw::zuDebugRenderer;
using zu::sg::zuMatrix;

struct P {
  float x, y, z;
};
P start(const zuDebugLineRecord& r) { return {r.a[0], r.a[1], r.a[2]}; }
P end(const zuDebugLineRecord& r) { return {r.b[0], r.b[1], r.b[2]}; }
float distance(P a, P b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

#define EXPECT_POINT(p, ex, ey, ez)  \
  do {                               \
    EXPECT_NEAR((p).x, (ex), 1e-5f); \
    EXPECT_NEAR((p).y, (ey), 1e-5f); \
    EXPECT_NEAR((p).z, (ez), 1e-5f); \
  } while (0)

// A view looking down -z from (0, 0, 5): its inverse places view space at the eye.
zuMatrix eyeAt(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

// 66 white lines at y = 0, eleven each way for sizes 10, 100 and 1000.
TEST(DebugGizmos, GridLinesLieOnTheGround) {
  zuDebugRenderer r;
  zu::gfw::zuDrawDebugGrid(r);
  ASSERT_EQ(r.lines().size(), 66u);
  std::set<float> extents;
  for (const zuDebugLineRecord& l : r.lines()) {
    EXPECT_EQ(l.kind, 3u);
    EXPECT_EQ(l.colour, 0xFFFFFFFFu);
    EXPECT_EQ(l.a[1], 0.0f);
    EXPECT_EQ(l.b[1], 0.0f);
    extents.insert(std::fabs(l.a[2]) > std::fabs(l.a[0]) ? std::fabs(l.a[2]) : std::fabs(l.a[0]));
  }
  EXPECT_EQ(extents, (std::set<float>{5, 50, 500}));
  EXPECT_POINT(start(r.lines()[0]), -5, 0, 5);
  EXPECT_POINT(end(r.lines()[0]), -5, 0, -5);
  EXPECT_POINT(start(r.lines()[65]), 500, 0, 500);
}

// The axes gizmo's origin in the lower left of the view for two aspects; its axes s = 0.16 t d long,
// halves dark then bright, a box of s / 8 at each tip.
TEST(DebugGizmos, AxesGizmoSitsInTheLowerLeftOfTheView) {
  const float fov = 1.0f, nearClip = 0.1f, t = std::tan(0.5f), d = 0.3f, s = 0.8f * t * d * 0.2f;
  for (float aspect : {16.0f / 9.0f, 4.0f / 3.0f}) {
    SCOPED_TRACE(aspect);
    zuDebugRenderer r;
    zu::gfw::zuDrawDebugAxesGizmo(r, eyeAt(0, 0, 5), fov, aspect, nearClip);
    ASSERT_EQ(r.lines().size(), 6u);
    ASSERT_EQ(r.boxes().size(), 3u);
    const P o{-0.8f * aspect * t * d, -0.8f * t * d, 5 - d};
    const uint32_t dark[3] = {0xFF000080u, 0xFF008000u, 0xFF800000u}, bright[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (int i = 0; i < 3; ++i) {
      const zuDebugLineRecord& first = r.lines()[2 * i];
      const zuDebugLineRecord& second = r.lines()[2 * i + 1];
      EXPECT_POINT(start(first), o.x, o.y, o.z);
      EXPECT_NEAR(distance(start(first), end(first)), 0.5f * s, 1e-6f);
      EXPECT_NEAR(distance(start(first), end(second)), s, 1e-6f);
      EXPECT_EQ(first.colour, dark[i]);
      EXPECT_EQ(second.colour, bright[i]);
      EXPECT_NEAR(r.boxes()[i].rows[0], s * 0.125f, 1e-7f);
      EXPECT_POINT((P{r.boxes()[i].rows[12], r.boxes()[i].rows[13], r.boxes()[i].rows[14]}), end(second).x,
                   end(second).y, end(second).z);
    }
  }
}

// Axis lines at the target of |target - eye| x t / 2 and a white cross of four ticks at the near clip
// plus 0.01 in front of the eye.
TEST(DebugGizmos, CameraTargetLinesAndCross) {
  zuDebugRenderer r;
  const float fov = 1.0f, t = std::tan(0.5f);
  zu::gfw::zuDrawDebugCameraTarget(r, {0, 0, 5}, {0, 0, -5}, eyeAt(0, 0, 5), fov, 0.1f);
  ASSERT_EQ(r.lines().size(), 7u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_POINT(start(r.lines()[i]), 0, 0, -5);
    EXPECT_NEAR(distance(start(r.lines()[i]), end(r.lines()[i])), 10 * t * 0.5f, 1e-5f);
  }
  const float u = 0.11f * t * 0.1f;
  EXPECT_POINT(start(r.lines()[3]), u, 0, 5 - 0.11f);
  EXPECT_POINT(end(r.lines()[3]), 0.5f * u, 0, 5 - 0.11f);
  EXPECT_POINT(start(r.lines()[6]), 0, -u, 5 - 0.11f);
  for (int i = 3; i < 7; ++i) EXPECT_EQ(r.lines()[i].colour, 0xFFFFFFFFu);
}

// Three arrows along the light's direction at h = 0.6, 0.62 and 0.64, in the gamma-encoded colour and
// its half; the middle one with a marker box.
TEST(DebugGizmos, LightDirectionArrows) {
  zuDebugRenderer r;
  const float colour[3] = {1.0f, 0.5f, 0.0f};
  const float fov = 1.0f, t = std::tan(0.5f), aspect = 16.0f / 9.0f, nearClip = 0.1f;
  zu::gfw::zuDrawDebugLightDirection(r, {0, -1, 0}, colour, eyeAt(0, 0, 0), fov, aspect, nearClip);
  ASSERT_EQ(r.lines().size(), 6u);
  ASSERT_EQ(r.boxes().size(), 2u);
  const uint32_t full = 0xFF00BAFFu, half = 0xFF005D80u;   // 255 x 0.5^0.4545 = 186, 128 x that = 93
  EXPECT_EQ(zu::gfw::zuGammaEncodedColour(colour), full);
  EXPECT_EQ(zu::gfw::zuGammaEncodedColour(colour, 128.0f), half);
  const float hs[3] = {0.6f, 0.62f, 0.64f};
  for (int i = 0; i < 3; ++i) {
    const float h = hs[i], l = 1 - h + nearClip;
    const P p{-aspect * t * l * h, -0.9f * t * l, -l};
    const float len = (1 - h) * 0.9f * t * l * 0.25f * (i == 1 ? 1.0f : 0.9f);
    const zuDebugLineRecord& back = r.lines()[2 * i];
    EXPECT_POINT(start(back), p.x, p.y + len, p.z);
    EXPECT_POINT(end(back), p.x, p.y - len, p.z);
    EXPECT_EQ(back.colour, half);
    EXPECT_EQ(r.lines()[2 * i + 1].colour, full);
    if (i == 1) {
      EXPECT_NEAR(r.boxes()[0].rows[0], len * 0.25f, 1e-7f);
      EXPECT_EQ(r.boxes()[0].shape[0], 7.0f);   // the marker
      EXPECT_NEAR(r.boxes()[1].rows[0], len * 0.125f, 1e-7f);
    }
  }
}

// The cone glyph: 8 spokes, 8 rim segments, two diameters and the axis, all opaque.
TEST(DebugGizmos, ConeGlyph) {
  struct Case {
    zuVector3 axis;
    float halfAngle, length;
  };
  for (const Case& c : {Case{{0, 0, -1}, 0.5f, 2.0f}, Case{{0, -1, 0}, 0.3f, 1.0f}}) {
    zuDebugRenderer r;
    zu::gfw::zuDrawDebugCone(r, {1, 2, 3}, c.axis, 0x0000FF00u, c.halfAngle, c.length);
    ASSERT_EQ(r.lines().size(), 19u);
    const float radius = std::tan(c.halfAngle) * c.length;
    const P base{1 + c.axis.x * c.length, 2 + c.axis.y * c.length, 3 + c.axis.z * c.length};
    for (int k = 0; k < 8; ++k) {
      const zuDebugLineRecord& spoke = r.lines()[k];
      EXPECT_POINT(start(spoke), 1, 2, 3);
      EXPECT_NEAR(distance(end(spoke), base), radius, 1e-5f);
      const zuDebugLineRecord& rim = r.lines()[8 + k];
      EXPECT_NEAR(distance(start(rim), end(rim)), 2 * radius * std::sin(0.3926991f), 1e-5f);
    }
    EXPECT_NEAR(distance(start(r.lines()[16]), end(r.lines()[16])), 2 * radius, 1e-5f);
    EXPECT_NEAR(distance(start(r.lines()[17]), end(r.lines()[17])), 2 * radius, 1e-5f);
    EXPECT_POINT(end(r.lines()[18]), base.x, base.y, base.z);
    for (const zuDebugLineRecord& l : r.lines()) EXPECT_EQ(l.colour, 0xFF00FF00u);
  }
}

P placedAt(const float rows[16]) { return {rows[12], rows[13], rows[14]}; }

// Seen from (0, 0, 10) towards the origin with fov 1 and gizmo scale 0.05, a light at the origin has
// gizmo size g = 10 x tan(0.5) x 0.05.
constexpr float kFov = 1.0f, kScale = 0.05f;
float gizmoAt(float distance) { return distance * std::tan(kFov / 2) * kScale; }

void drawLights(zuDebugRenderer& r, const zuLightManager& lights, float eyeZ = 10) {
  zu::gfw::zuDrawDebugLights(r, lights, {0, 0, eyeZ}, {0, 0, 0}, kFov, kScale);
}

constexpr uint32_t kAllLayers = ~0u;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Point records of 0, 1 and 201 lights: a marker of size g for each of at most 200 (the list keeps
// 200: the 201st finds no slot); a game point light's sphere across its radius; a hemisphere light's
// line of length g along its axis ending in a sphere of g / 4; a plain point light the marker alone.
TEST(DebugGizmos, PointLights) {
  enum Kind { POINT, GAME_POINT, HEMISPHERE };
  struct Case {
    const char* name;
    size_t count;
    Kind kind;
    size_t markers, spheres, lines;
  };
  const Case cases[] = {{"none", 0, POINT, 0, 0, 0},
                        {"game point of radius 2", 1, GAME_POINT, 1, 1, 0},
                        {"hemisphere along (0.6, 0, 0.8)", 1, HEMISPHERE, 1, 1, 1},
                        {"point", 1, POINT, 1, 0, 0},
                        {"201 points", 201, POINT, 200, 0, 0}};
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zuLightManager lights;
    for (size_t i = 0; i < c.count; ++i) {
      const float position[4] = {float(i) * 0.01f, 0, 0, 1};
      const float axis[4] = {0.6f, 0, 0.8f, 0};
      if (c.kind == POINT) lights.addPointLight(position, colour, 1, false, 5, kAllLayers);
      if (c.kind == GAME_POINT) lights.addGamePointLight(position, 2, 1, colour, 1, false, kAllLayers);
      if (c.kind == HEMISPHERE) lights.addHemiSphereLight(position, axis, colour, 1, false, 5, 3, kAllLayers);
    }
    zuDebugRenderer r;
    drawLights(r, lights);
    ASSERT_EQ(r.boxes().size(), c.markers);
    EXPECT_EQ(r.spheres().size(), c.spheres);
    EXPECT_EQ(r.lines().size(), c.lines);
    for (size_t i = 0; i < r.boxes().size(); ++i) {
      EXPECT_EQ(r.boxes()[i].shape[0], 7.0f);
      EXPECT_EQ(r.boxes()[i].colour, 0xFF00BAFFu);
      EXPECT_NEAR(r.boxes()[i].rows[0], gizmoAt(10), 1e-6f);
      EXPECT_NEAR(r.boxes()[i].rows[12], float(i) * 0.01f, 1e-6f);   // the last is light 199
    }
    const float g = gizmoAt(10);
    if (c.kind == GAME_POINT) {
      EXPECT_NEAR(r.spheres()[0].rows[0], 4.0f, 1e-5f);
    }
    if (c.kind == HEMISPHERE) {
      EXPECT_POINT(end(r.lines()[0]), 0.6f * g, 0, 0.8f * g);
      EXPECT_NEAR(r.spheres()[0].rows[0], g * 0.25f, 1e-6f);
      EXPECT_POINT(placedAt(r.spheres()[0].rows), 0.6f * g, 0, 0.8f * g);
    }
  }
}

// The gizmos keep their size on screen: twice as far, twice as large, for every kind.
TEST(DebugGizmos, LightGizmosGrowWithTheirDistance) {
  zuLightManager lights;
  const float origin[4] = {0, 0, 0, 1}, down[4] = {0, -1, 0, 0}, white[4] = {1, 1, 1, 1};
  lights.addPointLight(origin, white, 1, false, 5, kAllLayers);
  lights.addSpotLight(origin, down, 1.0f, white, 1, false, 5, false, kAllLayers);
  lights.addProjectiveSpotLight(kIdentity, 60.0f, white, nullptr, 1, false, 5, kAllLayers);
  lights.addIESLight(kIdentity, white, nullptr, 1, false, 5, kAllLayers);
  zuDebugRenderer near, far;
  drawLights(near, lights, 5);
  drawLights(far, lights, 10);
  ASSERT_EQ(near.boxes().size(), 1u);
  ASSERT_EQ(far.boxes().size(), 1u);
  EXPECT_NEAR(far.boxes()[0].rows[0], 2 * near.boxes()[0].rows[0], 1e-6f);
  ASSERT_EQ(near.lines().size(), 4u + 4u * 19u);
  ASSERT_EQ(near.lines().size(), far.lines().size());
  for (size_t i = 0; i < near.lines().size(); ++i)
    EXPECT_NEAR(distance(start(far.lines()[i]), end(far.lines()[i])),
                2 * distance(start(near.lines()[i]), end(near.lines()[i])), 1e-5f);
}

// Area lights (at most 8): a unit box, the outline through the four corners and a sphere across the
// distance limit when there is one; spot lights (at most 3) and projective spots (all): two cones of
// 15 g and 7.5 g, spots along their direction with half their cone in their colour, projective spots
// white along the negative Y axis of their transform with half their cone in degrees.
TEST(DebugGizmos, AreaSpotAndProjectiveLights) {
  zuLightManager lights;
  const float white[4] = {1, 1, 1, 1};
  for (int i = 0; i < 9; ++i) {
    // At (0, 2, 0): 2 wide along X, 1 high along Z.
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    const float size[2] = {2, 1};
    lights.addAreaLight(transform, size, white, 1, false, i == 0 ? 3.0f : 0.0f, kAllLayers);
  }
  zuDebugRenderer areas;
  drawLights(areas, lights);
  ASSERT_EQ(areas.boxes().size(), 8u);
  EXPECT_EQ(areas.boxes()[0].rows[0], 1.0f);
  EXPECT_EQ(areas.boxes()[0].shape[0], 1.0f);
  EXPECT_POINT(placedAt(areas.boxes()[0].rows), 0, 2, 0);
  ASSERT_EQ(areas.lines().size(), 32u);
  const P corners[4] = {{1, 2, 0.5f}, {1, 2, -0.5f}, {-1, 2, -0.5f}, {-1, 2, 0.5f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_POINT(start(areas.lines()[k]), corners[k].x, corners[k].y, corners[k].z);
    EXPECT_POINT(end(areas.lines()[k]), corners[(k + 1) % 4].x, corners[(k + 1) % 4].y, corners[(k + 1) % 4].z);
  }
  ASSERT_EQ(areas.spheres().size(), 1u);
  EXPECT_EQ(areas.spheres()[0].rows[0], 6.0f);

  lights.clearLights();
  const float red[4] = {1, 0, 0, 1}, origin[4] = {0, 0, 0, 1}, forward[4] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) lights.addSpotLight(origin, forward, 1.0f, red, 1, false, 5, false, kAllLayers);
  float projective[16];
  std::copy(kIdentity, kIdentity + 16, projective);
  projective[12] = 1;   // at (1, 0, 0), shining along -Y
  lights.addProjectiveSpotLight(projective, 90, white, nullptr, 1, false, 5, kAllLayers);
  zuDebugRenderer cones;
  drawLights(cones, lights);
  ASSERT_EQ(cones.lines().size(), 8u * 19u);   // three spots and one projective spot, two cones each
  const float g = gizmoAt(10);
  for (int i = 0; i < 6; ++i) {
    const zuDebugLineRecord& axis = cones.lines()[19 * i + 18];
    EXPECT_EQ(axis.colour, 0xFF0000FFu);
    EXPECT_POINT(end(axis), 0, 0, (i % 2 ? 7.5f : 15.0f) * g);
    // Half the cone angle: the base radius is tan(0.5) x length.
    EXPECT_NEAR(distance(end(cones.lines()[19 * i]), end(axis)), std::tan(0.5f) * (i % 2 ? 7.5f : 15.0f) * g, 1e-5f);
  }
  const float gp = gizmoAt(10);   // beside the target, as far along the view
  for (int i = 6; i < 8; ++i) {
    const zuDebugLineRecord& axis = cones.lines()[19 * i + 18];
    EXPECT_EQ(axis.colour, 0xFFFFFFFFu);
    EXPECT_POINT(start(axis), 1, 0, 0);
    EXPECT_POINT(end(axis), 1, -(i == 6 ? 15.0f : 7.5f) * gp, 0);
    EXPECT_NEAR(distance(end(cones.lines()[19 * i]), end(axis)), (i == 6 ? 15.0f : 7.5f) * gp, 1e-4f);   // tan 45°
  }
}

// IES lights (all of them): the outline of their quad, the transform's X and Y axes scaled by the
// gizmo size, in their colour.
TEST(DebugGizmos, IESLights) {
  zuLightManager lights;
  float transform[16];
  std::copy(kIdentity, kIdentity + 16, transform);
  transform[12] = 1;
  const float red[4] = {1, 0, 0, 1};
  lights.addIESLight(transform, red, nullptr, 1, false, 5, kAllLayers);
  zuDebugRenderer r;
  drawLights(r, lights);
  EXPECT_TRUE(r.spheres().empty());
  ASSERT_EQ(r.lines().size(), 4u);
  const float h = gizmoAt(10) * 0.5f;
  EXPECT_POINT(start(r.lines()[0]), 1 + h, h, 0);
  EXPECT_POINT(end(r.lines()[0]), 1 + h, -h, 0);
  EXPECT_POINT(start(r.lines()[2]), 1 - h, -h, 0);
  for (const zuDebugLineRecord& l : r.lines()) EXPECT_EQ(l.colour, 0xFF0000FFu);
}

// The rim lights' ring seen from the origin looking down -z: a cross of four lines as wide as the ring
// at its distance, and for switch 2 alone the light's point (0, 1, -5) with two cones aimed at the
// eye moved back by the look-at offset; nothing while the intensity is 0.01 or less.
TEST(DebugGizmos, RimLightRing) {
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.5f}, ring[4] = {1, 5, 2, 40};
  bool switches[8] = {};
  switches[2] = true;
  zuDebugRenderer r;
  zu::gfw::zuDrawDebugRimLightRing(r, colour, ring, switches, zuMatrix::identity(), kFov, kScale);
  ASSERT_EQ(r.lines().size(), 4u + 2u * 19u);
  const uint32_t linear = 0xFF007FFFu;   // 255 x 0.5 truncated: not gamma-encoded
  for (const zuDebugLineRecord& l : r.lines()) EXPECT_EQ(l.colour, linear);
  EXPECT_POINT(start(r.lines()[0]), -1, 0, -5);
  EXPECT_POINT(end(r.lines()[0]), 1, 0, -5);
  EXPECT_POINT(end(r.lines()[1]), 0, 1, -5);
  EXPECT_NEAR(distance(start(r.lines()[2]), end(r.lines()[2])), 2.0f, 1e-5f);
  const float g = gizmoAt(5);
  const zuDebugLineRecord& axis = r.lines()[4 + 18];
  EXPECT_POINT(start(axis), 0, 1, -5);
  // Along (0, -1, 7) towards (0, 0, 2), 3 g long.
  const float n = std::sqrt(50.0f);
  EXPECT_POINT(end(axis), 0, 1 - 3 * g / n, -5 + 3 * g * 7 / n);
  EXPECT_NEAR(distance(end(r.lines()[4]), end(axis)), std::tan(20 * 0.017453292f) * 3 * g, 1e-5f);

  const float faint[4] = {1.0f, 0.5f, 0.0f, 0.01f};
  zuDebugRenderer none;
  zu::gfw::zuDrawDebugRimLightRing(none, faint, ring, switches, zuMatrix::identity(), kFov, kScale);
  EXPECT_TRUE(none.lines().empty());
}

// A decal volume: its near face (extents along X and Y) 0.01 before the position, its far face 1.02
// further along Z with unscaled axes, the edges joining them, and its screen rectangle, in blue.
TEST(DebugGizmos, DecalVolumes) {
  zu::gfw::zuDebugDecal decal;
  decal.transform[12] = 1;
  decal.transform[13] = 2;
  decal.transform[14] = 3;
  decal.extent[0] = 0.5f;
  decal.extent[1] = 0.25f;
  decal.screenRect[0] = -0.5f;
  decal.screenRect[1] = -0.25f;
  decal.screenRect[2] = 0.5f;
  decal.screenRect[3] = 0.25f;
  zuDebugRenderer r;
  zu::gfw::zuDrawDebugDecals(r, {decal});
  ASSERT_EQ(r.lines().size(), 16u);
  for (const zuDebugLineRecord& l : r.lines()) EXPECT_EQ(l.colour, 0xFFFF0000u);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(r.lines()[k].kind, 3u);
  EXPECT_POINT(start(r.lines()[0]), 1.5f, 2.25f, 2.99f);
  EXPECT_POINT(start(r.lines()[1]), 2, 3, 4.01f);
  EXPECT_POINT(end(r.lines()[2]), 2, 3, 4.01f);
  EXPECT_POINT(start(r.lines()[9]), 0.5f, 2.25f, 2.99f);
  EXPECT_POINT(end(r.lines()[11]), 0, 3, 4.01f);
  for (int k = 12; k < 16; ++k) EXPECT_EQ(r.lines()[k].kind, 4u);
  EXPECT_EQ(r.lines()[12].a[0], -0.5f);
  EXPECT_EQ(r.lines()[12].b[0], 0.5f);
  EXPECT_EQ(r.lines()[12].a[1], -0.25f);
}

// A cascade's clip volume taken back into the world: an orthographic cascade over x 0 to 4, y -1 to 1,
// z -10 to -2 (looking down -z) gives a box spanning exactly that, in the cascade's colour.
TEST(DebugGizmos, ShadowCascadeBoxes) {
  // x' = (x - 2) / 2, y' = y, depth = (-z - 2) / 8: rows of the view-projection.
  const float viewProjection[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.125f, 0, -1, 0, -0.25f, 1};
  const uint32_t colours[4] = {0x80FFFFFFu, 0x800000FFu, 0x8000FF00u, 0x80FF0000u};
  for (uint32_t i = 0; i < 4; ++i) {
    zuDebugRenderer r;
    zu::gfw::zuDrawDebugShadowCascade(r, i, viewProjection);
    ASSERT_EQ(r.boxes().size(), 1u);
    const zu::gfw::zuDebugBoxInstance& box = r.boxes()[0];
    EXPECT_EQ(box.colour, colours[i]);
    EXPECT_EQ(box.shape[0], 1.0f);
    // The unit cube's corners (-0.5 and 0.5) land on the volume's.
    auto corner = [&](float x, float y, float z) {
      const float* m = box.rows;
      return P{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
               x * m[2] + y * m[6] + z * m[10] + m[14]};
    };
    EXPECT_POINT(corner(-0.5f, -0.5f, -0.5f), 0, -1, -2);
    EXPECT_POINT(corner(0.5f, 0.5f, 0.5f), 4, 1, -10);
  }
  zuDebugRenderer none;
  const float singular[16] = {};
  zu::gfw::zuDrawDebugShadowCascade(none, 0, singular);
  EXPECT_TRUE(none.boxes().empty());
}

// Scene bounds with two entries: the scene box in magenta, each entry's box placed by its matrix in
// dark magenta; an empty scene box (minimum above maximum) gives none.
TEST(DebugGizmos, SceneBoundsAndTheirEntries) {
  zu::amf::zuSceneBounds bounds{{-1, 0, -1, 1}, {1, 2, 1, 1}, {}};
  zu::amf::zuSceneBoundsEntry entry{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
  bounds.children.push_back(entry);
  entry.matrix[0] = 2;   // twice as wide, at the origin
  entry.matrix[12] = 0;
  bounds.children.push_back(entry);
  std::vector<zu::gfw::zuDebugBox> boxes = zu::gfw::zuDebugBoundsBoxes(bounds);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].colour, 0xFFFF00FFu);
  EXPECT_EQ(boxes[0].placement.at(0, 0), 2.0f);
  EXPECT_EQ(boxes[0].placement.at(1, 1), 2.0f);
  EXPECT_POINT((P{boxes[0].placement.at(3, 0), boxes[0].placement.at(3, 1), boxes[0].placement.at(3, 2)}), 0, 1, 0);
  EXPECT_EQ(boxes[1].colour, 0xFF800080u);
  EXPECT_POINT((P{boxes[1].placement.at(3, 0), boxes[1].placement.at(3, 1), boxes[1].placement.at(3, 2)}), 5.5f, 0.5f, 0.5f);
  EXPECT_EQ(boxes[2].placement.at(0, 0), 2.0f);
  EXPECT_POINT((P{boxes[2].placement.at(3, 0), boxes[2].placement.at(3, 1), boxes[2].placement.at(3, 2)}), 1, 0.5f, 0.5f);
  const float big = 3.4e38f;
  zu::amf::zuSceneBounds empty{{big, big, big, 1}, {-big, -big, -big, 1}, {}};
  EXPECT_TRUE(zu::gfw::zuDebugBoundsBoxes(empty).empty());
}

}  // namespace
