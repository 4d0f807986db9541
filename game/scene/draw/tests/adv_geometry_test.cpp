// The scene's vector and matrix helpers: placement matrices, the angle units, Bezier points and
// segments, and the extension swap.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/draw/adv_geometry.h"

namespace brisk::game {
namespace {

// Checks each axis on its own, so a failure says which component is off. The tolerance is
// absolute: at magnitudes such as 16384, where neighbouring floats lie about 0.002 apart, 1e-4
// amounts to exact equality.
void expectVec(const AdvVec3& actual, const AdvVec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Sets w to 1 so that the translation row takes effect, and drops the resulting w without dividing
// by it. That suits affine placements only; the perspective test calls mat4TransformVec4 directly
// because it needs w.
AdvVec3 transformPoint(const AdvMat4& m, const AdvVec3& p) {
  const AdvVec4 out = mat4TransformVec4(m, {p.x, p.y, p.z, 1.0f});
  return {out.x, out.y, out.z};
}

TEST(AdvGeometry, PlacementMatrixCarriesTheTranslationInRowThree) {
  const AdvMat4 m = mat4FromScaleRotateTranslate({1, 1, 1}, {0, 0, 0}, {1, 2, 3});
  EXPECT_EQ(m.m[3][0], 1.0f);
  EXPECT_EQ(m.m[3][1], 2.0f);
  EXPECT_EQ(m.m[3][2], 3.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
}

// The order in which each builder moves a point, checked on one point and one placement.
TEST(AdvGeometry, BuildersApplyTheirStepsInOrder) {
  // A quarter turn, a scale of 2 and a move along x give a different result for each order of
  // steps, so a builder that swapped two of them would fail here.
  const AdvVec3 scale{2, 2, 2}, angles{0, 0, 90}, move{10, 0, 0}, point{1, 0, 0};
  // Rotation about z by 90 degrees (row vectors): (1, 0, 0) goes to (0, 1, 0).
  expectVec(transformPoint(mat4EulerDegrees(angles), point), {0, 1, 0});
  // Scaled to (2, 0, 0), rotated to (0, 2, 0), moved to (10, 2, 0).
  expectVec(transformPoint(mat4FromScaleRotateTranslate(scale, angles, move), point), {10, 2, 0});
  // Scaled to (2, 0, 0), moved to (12, 0, 0), rotated to (0, 12, 0).
  expectVec(transformPoint(mat4FromScaleTranslateRotate(scale, angles, move), point), {0, 12, 0});
  // mat4Multiply(A, B) transforms by B first.
  const AdvMat4 both = mat4Multiply(mat4EulerDegrees(angles), mat4Translate(AdvMat4{}, move));
  // The point moves to (11, 0, 0) and then turns to (0, 11, 0); turning first would have given
  // (10, 1, 0).
  expectVec(transformPoint(both, point), {0, 11, 0});
  // mat4Scale puts its scale before the matrix it is given: 1 * 3 + 10 = 13, where scaling after
  // the move would give 33.
  expectVec(transformPoint(mat4Scale(mat4Translate(AdvMat4{}, move), {3, 1, 1}), point), {13, 0, 0});
}

TEST(AdvGeometry, PerspectiveMapsNearAndFarOntoTheDepthRange) {
  const AdvMat4 p = mat4PerspectiveFocal(720.0f, 1024.0f, 600.0f);
  EXPECT_FLOAT_EQ(p.m[0][0], 1440.0f / 1024.0f);
  EXPECT_FLOAT_EQ(p.m[1][1], 1440.0f / 600.0f);
  for (const auto& [z, depth] : std::vector<std::pair<float, float>>{{-0.01f, -1.0f}, {-100000.0f, 1.0f}}) {
    const AdvVec4 clip = mat4TransformVec4(p, {0, 0, z, 1});
    EXPECT_NEAR(clip.z / clip.w, depth, 1e-3f) << z;
  }
}

// The conversions also exchange axes: degrees about y land negated in x, and degrees about x land
// in y. A quarter turn is 4096 / 4 = 1024 or 65536 / 4 = 16384 units.
TEST(AdvGeometry, AngleUnitsConvertBothWays) {
  expectVec(degreesToAngle4096({0, 90, 0}), {-1024, 0, 0});
  expectVec(degreesToAngle65536({90, 0, 0}), {0, 16384, 0});
  expectVec(angle4096ToDegrees({1024, 0, 0}), {0, -90, 0});
  // The round trips show that values are neither wrapped nor rounded: 720 comes back as 720 rather
  // than 0, and 10 degrees, about 113.78 of the 4096 units, keeps its fraction.
  for (const AdvVec3& degrees : {AdvVec3{10, 20, 30}, AdvVec3{-45, 180, 359}, AdvVec3{0.5f, -0.25f, 720}}) {
    expectVec(angle65536ToDegrees(degreesToAngle65536(degrees)), degrees);
    expectVec(angle4096ToDegrees(degreesToAngle4096(degrees)), degrees);
  }
}

TEST(AdvGeometry, FactorialAndBernstein) {
  // Negative arguments give 1, just as 0 does.
  EXPECT_EQ(factorial(-3), 1.0f);
  EXPECT_EQ(factorial(0), 1.0f);
  EXPECT_EQ(factorial(5), 120.0f);
  EXPECT_FLOAT_EQ(factorial(10), 3628800.0f);
  EXPECT_FLOAT_EQ(factorial(12), 479001600.0f);
  // The arguments are t, the degree and the index: 3 * 0.5 * 0.25 = 0.375. The last case, at t = 0
  // with index 0, needs zero to the power zero to count as 1, otherwise a curve would lose its
  // first point.
  EXPECT_FLOAT_EQ(bernstein(0.5f, 3, 1), 0.375f);
  EXPECT_FLOAT_EQ(bernstein(0.25f, 2, 2), 0.0625f);
  EXPECT_FLOAT_EQ(bernstein(0.0f, 3, 0), 1.0f);
}

TEST(AdvGeometry, BezierPointOfOneAndTwoControlPoints) {
  const std::vector<AdvVec3> one{{4, 5, 6}};
  const std::vector<AdvVec3> two{{0, 0, 0}, {10, -20, 4}};
  for (float t : {0.0f, 0.3f, 1.0f}) {
    expectVec(bezierPoint(one, t), {4, 5, 6});
    expectVec(bezierPoint(two, t), {10 * t, -20 * t, 4 * t});
  }
  // At t = 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8, so x = 3/8 + 1/8 = 0.5 and y = 3/8 +
  // 3/8 = 0.75.
  const std::vector<AdvVec3> cubic{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  expectVec(bezierPoint(cubic, 0.5f), {0.5f, 0.75f, 0});
}

// The first handle is p1 + a * (p2 - p0), here 0.25 * (2, 0, 0), and the second is p2 - a * (p3 -
// p1), here (1, 0, 0) - 0.25 * (2, 3, 0). A missing neighbour, passed as null, leaves its handle
// on the end point. With both missing the path is straight but not evenly paced: t = 0.4 gives x =
// 0.352.
TEST(AdvGeometry, BezierSegmentHandlesLeanTowardsItsNeighbours) {
  const AdvVec3 p0{-1, 0, 0}, p1{0, 0, 0}, p2{1, 0, 0}, p3{2, 3, 0};
  struct Row {
    const char* name;
    const AdvVec3* previous;
    const AdvVec3* afterNext;
    std::vector<AdvVec3> controls;  // the cubic expected in its place
  };
  const float a = 0.25f;
  const std::vector<Row> rows{
      {"no neighbours: a straight line", nullptr, nullptr, {p1, p1, p2, p2}},
      {"previous only", &p0, nullptr, {p1, {0.5f, 0, 0}, p2, p2}},
      {"after-next only", nullptr, &p3, {p1, p1, {0.5f, -0.75f, 0}, p2}},
      {"both", &p0, &p3, {p1, {a * 2, 0, 0}, {1 - a * 2, -a * 3, 0}, p2}},
  };
  for (const Row& row : rows) {
    // The ends pin the curve to p1 and p2, and the off-centre 0.4 weights the two handles
    // differently, so exchanging them would show.
    for (float t : {0.0f, 0.4f, 1.0f}) {
      SCOPED_TRACE(row.name);
      expectVec(bezierSegment(row.previous, &p1, p2, row.afterNext, a, t), bezierPoint(row.controls, t));
    }
  }
}

// A null current point is tolerated: the result is the next point even halfway along, and exactly
// one message is logged at level 400. The capture is created before the call so that it can see
// that message.
TEST(AdvGeometry, BezierSegmentWithoutItsCurrentPointLogsAndStartsAtNext) {
  brisk::game::testing::AdvLogCapture log;
  const AdvVec3 next{3, 4, 5};
  expectVec(bezierSegment(nullptr, nullptr, next, nullptr, 0.5f, 0.5f), next);
  EXPECT_EQ(log.count(400, "ベジェ曲線を構成するためのノードが不足しています."), 1);
}

// The scene's side files are found through the player's extension swap.
TEST(AdvGeometry, ReplaceExtensionCutsAtTheLastDot) {
  // Only a dot after the last slash counts, so the one in "scene.v2/plane" stays and the suffix is
  // appended. The suffix brings its own dot, and an empty one just strips the extension.
  const std::vector<std::array<std::string, 3>> rows{
      {"bg/room.png", ".xml", "bg/room.xml"},
      {"chr/mio.base.webp", ".xml", "chr/mio.base.xml"},
      {"model/plane", ".xml", "model/plane.xml"},
      {"scene.v2/plane", ".xml", "scene.v2/plane.xml"},
      {"", ".png", ".png"},
      {"a.b", "", "a"},
  };
  for (const auto& [path, suffix, expected] : rows) EXPECT_EQ(replaceExtension(path, suffix), expected) << path;
}

}  // namespace
}  // namespace brisk::game
