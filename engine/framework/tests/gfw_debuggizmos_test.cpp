#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "zu/gfw/debuggizmos.h"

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

}  // namespace
