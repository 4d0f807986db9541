// The adventure camera: its two view-projections for a view size and a field of view, the rotation
// shift a background asks for, the copy, and the rotation channels it takes over.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/scene/objects/adv_camera.h"

namespace brisk::game {
namespace {

AdvVec4 clip(const AdvMat4& m, const AdvVec3& p) { return mat4TransformVec4(m, {p.x, p.y, p.z, 1.0f}); }

bool sameBytes(const AdvMat4& a, const AdvMat4& b) { return std::memcmp(&a, &b, sizeof(AdvMat4)) == 0; }

TEST(AdvCamera, OrthographicViewMapsTheViewCornersOntoClipSpace) {
  AdvCamera camera;
  EXPECT_EQ(camera.viewWidth(), 1024.0f);
  EXPECT_EQ(camera.viewHeight(), 600.0f);
  EXPECT_EQ(camera.distance(), 720.0f);
  const struct {
    AdvVec3 point;
    float x, y;
  } rows[] = {{{512, 300, 0}, 1, 1}, {{-512, -300, 0}, -1, -1}, {{0, 0, 0}, 0, 0}, {{256, -150, 0}, 0.5f, -0.5f}};
  for (const auto& row : rows) {
    const AdvVec4 out = clip(camera.orthographicViewProjection(), row.point);
    EXPECT_NEAR(out.x, row.x, 1e-6f) << row.point.x;
    EXPECT_NEAR(out.y, row.y, 1e-6f) << row.point.y;
    EXPECT_NEAR(out.w, 1.0f, 1e-6f);
  }
}

TEST(AdvCamera, ViewSizeGivesAFortyFiveDegreePerspective) {
  AdvCamera camera;
  camera.setViewSize(1024, 600);
  const AdvMat4& m = camera.perspectiveViewProjection();
  EXPECT_NEAR(m.m[0][0], 1.4146f, 1e-4f);
  EXPECT_NEAR(m.m[1][1], 2.4142f, 1e-4f);
  // A point on the view axis in front of the eye keeps the centre; farther points shrink.
  const AdvVec4 near = clip(m, {100, 0, 0});
  const AdvVec4 far = clip(m, {100, 0, -1000});
  EXPECT_GT(near.x / near.w, far.x / far.w);
  EXPECT_GT(far.x / far.w, 0.0f);
}

TEST(AdvCamera, FieldOfViewIsTheHorizontalAngle) {
  AdvCamera camera;
  camera.setFieldOfView(90);
  const AdvMat4& m = camera.perspectiveViewProjection();
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[1][1], 1024.0f / 600.0f, 1e-5f);
  EXPECT_EQ(m.m[2][3], -1.0f);
  EXPECT_EQ(camera.viewWidth(), 1024.0f);
  // The orthographic one is rebuilt for the same view.
  EXPECT_NEAR(clip(camera.orthographicViewProjection(), {512, 300, 0}).x, 1.0f, 1e-6f);
}

TEST(AdvCamera, FieldOfViewWithoutAViewWidthChangesNothing) {
  AdvCamera camera;
  camera.setViewSize(0, 600);
  const AdvMat4 perspective = camera.perspectiveViewProjection();
  const AdvMat4 orthographic = camera.orthographicViewProjection();
  camera.setFieldOfView(90);
  EXPECT_TRUE(sameBytes(camera.perspectiveViewProjection(), perspective));
  EXPECT_TRUE(sameBytes(camera.orthographicViewProjection(), orthographic));
  EXPECT_EQ(camera.viewWidth(), 0.0f);
}

TEST(AdvCamera, RequestedShiftReachesTheRotationAtTheNextUpdate) {
  AdvCamera camera;
  camera.setBaseRotation({10, 20, 5});
  camera.update(0.0f, false);
  camera.setShift(2, -3);
  EXPECT_EQ(camera.appliedShift(), (AdvVec2{0, 0}));
  EXPECT_EQ(camera.requestedShift(), (AdvVec2{2, -3}));
  camera.update(1.0f / 30, false);
  EXPECT_EQ(camera.currentRotation(), (AdvVec3{12, 17, 5}));
  EXPECT_EQ(camera.appliedShift(), (AdvVec2{2, -3}));
  // The shift is not added to the base: a later update gives the same rotation.
  camera.setBasePosition({1, 1, 1});
  camera.update(1.0f / 30, false);
  EXPECT_EQ(camera.currentRotation(), (AdvVec3{12, 17, 5}));
  camera.resetShift();
  EXPECT_EQ(camera.appliedShift(), (AdvVec2{0, 0}));
  camera.update(1.0f / 30, false);
  EXPECT_EQ(camera.currentRotation(), (AdvVec3{10, 20, 5}));
}

TEST(AdvCamera, CopyTakesTheRolledMatricesButNotTheRoll) {
  AdvCamera rolled;
  rolled.setRoll(0.5f);
  rolled.setViewSize(1024, 600);
  rolled.setDistance(900);
  rolled.setExposure(0.25f);
  rolled.setBasePosition({1, 2, 3});
  rolled.setShift(4, 5);
  rolled.update(0.0f, false);
  // The roll turns the view about its axis: the top-right corner leaves (1, 1).
  const AdvVec4 corner = clip(rolled.orthographicViewProjection(), {512, 300, 0});
  EXPECT_GT(std::fabs(corner.x - 1.0f), 0.1f);
  AdvCamera plain;
  plain.setViewSize(800, 480);
  plain = rolled;
  EXPECT_EQ(plain.roll(), 0.0f);
  EXPECT_EQ(plain.perspectiveViewProjection(), rolled.perspectiveViewProjection());
  EXPECT_EQ(plain.orthographicViewProjection(), rolled.orthographicViewProjection());
  EXPECT_EQ(plain.viewWidth(), 1024.0f);
  EXPECT_EQ(plain.distance(), 900.0f);
  EXPECT_EQ(plain.exposure(), 0.25f);
  EXPECT_EQ(plain.basePosition(), (AdvVec3{1, 2, 3}));
  EXPECT_EQ(plain.appliedShift(), (AdvVec2{4, 5}));
  EXPECT_EQ(plain.requestedShift(), (AdvVec2{4, 5}));
  EXPECT_TRUE(plain.isDirty());
  // Rebuilding on the copy drops the roll it never had.
  plain.setViewSize(1024, 600);
  EXPECT_NEAR(clip(plain.orthographicViewProjection(), {512, 300, 0}).x, 1.0f, 1e-6f);
}

// The view size given again rebuilds what changed since: a field of view, a roll, another size; the
// matrices are always those a camera given only the last size (and roll) has.
TEST(AdvCamera, TheSameViewSizeGivenAgainKeepsTheMatricesOfThatSizeAndRoll) {
  const struct {
    const char* what;
    void (*between)(AdvCamera&);
    float roll;
  } rows[] = {{"nothing", [](AdvCamera&) {}, 0.0f},
              {"a field of view", [](AdvCamera& c) { c.setFieldOfView(90); }, 0.0f},
              {"a roll", [](AdvCamera& c) { c.setRoll(0.5f); }, 0.5f},
              {"another size", [](AdvCamera& c) { c.setViewSize(800, 480); }, 0.0f},
              {"a negative zero roll", [](AdvCamera& c) { c.setRoll(-0.0f); }, -0.0f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    AdvCamera camera;
    camera.setViewSize(1280, 720);
    row.between(camera);
    camera.setViewSize(1280, 720);
    AdvCamera fresh;
    fresh.setRoll(row.roll);
    fresh.setViewSize(1280, 720);
    EXPECT_TRUE(sameBytes(camera.perspectiveViewProjection(), fresh.perspectiveViewProjection()));
    EXPECT_TRUE(sameBytes(camera.orthographicViewProjection(), fresh.orthographicViewProjection()));
    EXPECT_EQ(camera.viewWidth(), 1280.0f);
  }
}

TEST(AdvCamera, RotationChannelsAreNegatedInTiltAndAddedToTheBaseWhenRelative) {
  AdvCamera camera;
  const struct {
    const char* channel;
    int32_t mode;
    bool handled;
    AdvVec3 out;
  } rows[] = {{"rotation", 0, true, {-1 + 10, 2 + 20, 3 + 30}},
              {"classic_rotation", 1, true, {-1, 2, 3}},
              {"position", 0, false, {1, 2, 3}}};
  for (const auto& row : rows) {
    AdvVec3 value{1, 2, 3};
    EXPECT_EQ(camera.propertyHook(value, row.channel, {10, 20, 30}, row.mode), row.handled) << row.channel;
    EXPECT_EQ(value, row.out) << row.channel;
  }
}

}  // namespace
}  // namespace brisk::game
