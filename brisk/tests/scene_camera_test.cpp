#include "brisk/fw/world/scene/scenecamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisk/fw/world/world.h"
#include "brisk/tests/recording_game_engine.h"

namespace brisk::fw::world::scene {
namespace {

constexpr float kPi = 3.14159265f;
const float kHalfRoot = std::sqrt(0.5f);

void expectVector(const float* got, std::initializer_list<float> expected, float tolerance = 1e-5f) {
  int i = 0;
  for (float value : expected) {
    EXPECT_NEAR(got[i], value, tolerance) << "component " << i;
    ++i;
  }
}

void expectMatrix(const Matrix4& got, const float (&expected)[4][4]) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(got.m[row][column], expected[row][column], 1e-5f) << row << "," << column;
}

TEST(SceneMath, LookAtRotationAndProductAgainstWorkedValues) {
  const float eye[4] = {1.0f, 2.0f, 3.0f, 1.0f}, target[4] = {1.0f, 2.0f, 0.0f, 1.0f}, up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  expectMatrix(lookAtMatrix(eye, target, up), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}});
  // Looking down +X from the origin: s = f x up = (0, 0, 1), v = s x f = (0, 1, 0).
  const float origin[4] = {0, 0, 0, 1}, alongX[4] = {5, 0, 0, 1};
  expectMatrix(lookAtMatrix(origin, alongX, up), {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}});

  // A quarter turn about +Z takes +X to +Y and +Y to -X (right-hand rule, row vectors).
  const float zAxis[4] = {0, 0, 1, 0};
  const Matrix4 quarter = rotationAboutAxis(zAxis, kPi / 2);
  expectMatrix(quarter, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  const float axis[4] = {kHalfRoot, 0.0f, kHalfRoot, 0.0f}, v[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float turned[4];
  transformRow(v, rotationAboutAxis(axis, kPi), turned);
  expectVector(turned, {0.0f, -1.0f, 0.0f, 0.0f});

  // multiplyMatrix(a, b) is b * a: the rows of the scale turned by the quarter turn.
  Matrix4 scale = Matrix4::identity();
  scale.m[0][0] = 2.0f;
  scale.m[3][0] = 7.0f;
  expectMatrix(multiplyMatrix(quarter, scale), {{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 7, 0, 1}});
}

class CameraTest : public ::testing::Test {
protected:
  testing::RecordingGameEngine engine;
  World world{&engine, [](int& w, int& h) { w = h = 0; }};
  SceneDebugCamera camera{&world};
};

TEST_F(CameraTest, ConstructorAndFactoryValues) {
  EXPECT_EQ(camera.getFov(), 60.0f);
  EXPECT_EQ(camera.getNear(), 2.0f);
  EXPECT_EQ(camera.getFar(), 100000.0f);
  expectVector(camera.getUp(), {0.0f, kHalfRoot, kHalfRoot, 0.0f});
  // The transform waits for the first basis rebuild.
  expectVector(camera.getTransformPtr() + 12, {0, 0, 0, 1});

  world.factory()->create(kSceneCamera, nutmeg::NmQID("cam"), "", "", 0, 0);
  SceneCamera* made = world.factory()->container()->find(nutmeg::NmQID("cam"))->asCamera();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getFov(), 60.0f);
  EXPECT_EQ(made->getNear(), 1.0f);
  EXPECT_EQ(made->getFar(), 10000.0f);
}

TEST_F(CameraTest, RebuildBasisRows) {
  camera.rebuildBasis();
  const float* m = camera.getTransformPtr();
  expectVector(m, {1, 0, 0, 0});
  expectVector(m + 4, {0, kHalfRoot, kHalfRoot, 0});
  expectVector(m + 8, {0, -kHalfRoot, kHalfRoot, 0});
  expectVector(m + 12, {0, 5, -5, 1});
}

// Equal movements pitch (about the right row); a pitch that would look almost straight down is
// refused but still moves the remembered position.
TEST_F(CameraTest, OrbitPitchesOnEqualMovesAndStopsShortOfVertical) {
  const int xs[1] = {10}, ys[1] = {10};
  camera.drag(xs, ys, 1);
  const float elevation = 51.0f * kPi / 180.0f, distance = std::sqrt(50.0f);
  expectVector(camera.getEye(), {0.0f, distance * std::sin(elevation), -distance * std::cos(elevation), 1.0f}, 1e-4f);

  SceneDebugCamera fresh(&world);
  const int x0[1] = {0}, y75[1] = {75}, y65[1] = {65};
  fresh.drag(x0, y75, 1);  // 45 degrees up from 45: straight down, refused
  expectVector(fresh.getEye(), {0, 5, -5, 1});
  expectVector(fresh.getUp(), {0, kHalfRoot, kHalfRoot, 0});
  fresh.drag(x0, y65, 1);  // measured from 75: 6 degrees back down
  const float lower = 39.0f * kPi / 180.0f;
  expectVector(fresh.getEye(), {0.0f, distance * std::sin(lower), -distance * std::cos(lower), 1.0f}, 1e-4f);
}

TEST_F(CameraTest, PanAndDollyMoveEyeAndTargetTogether) {
  camera.rebuildBasis();
  const int xs[2] = {5, 15}, ys[2] = {0, 0};
  camera.drag(xs, ys, 2);  // mean 10 from 0: 0.4 along the right row
  expectVector(camera.getEye(), {0.4f, 5.0f, -5.0f, 1.0f});
  expectVector(camera.getTarget(), {0.4f, 0.0f, 0.0f, 1.0f});
  camera.drag(xs, ys, 2);  // same mean: no movement
  expectVector(camera.getEye(), {0.4f, 5.0f, -5.0f, 1.0f});

  camera.dolly(10.0f);  // 1.5 along the view
  expectVector(camera.getEye(), {0.4f, 5.0f - 1.5f * kHalfRoot, -5.0f + 1.5f * kHalfRoot, 1.0f});
  expectVector(camera.getTarget(), {0.4f, -1.5f * kHalfRoot, 1.5f * kHalfRoot, 1.0f});
  expectVector(camera.getTransformPtr() + 12, {0.4f, 5.0f - 1.5f * kHalfRoot, -5.0f + 1.5f * kHalfRoot, 1.0f});

  const int three[3] = {1, 2, 3};
  camera.drag(three, three, 3);  // other counts do nothing
  expectVector(camera.getEye(), {0.4f, 5.0f - 1.5f * kHalfRoot, -5.0f + 1.5f * kHalfRoot, 1.0f});
}

TEST_F(CameraTest, SetTransformKeepsTheDistanceToTheTarget) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 7};
  camera.setTransform(m);
  expectVector(camera.getEye(), {1, 2, 3, 1});
  expectVector(camera.getTarget(), {1.0f, 2.0f, 3.0f + std::sqrt(50.0f), 1.0f}, 1e-4f);
  expectVector(camera.getUp(), {0, 1, 0, 0});
  expectVector(camera.getTransformPtr() + 8, {0, 0, 1, 0});
  expectVector(camera.getTransformPtr(), {1, 0, 0, 0});
}

TEST_F(CameraTest, IdentifiersDifferInAnyByte) {
  nutmeg::NmQID id("camera-one");
  camera.setId(id);
  for (int at = 0; at < 16; ++at) {
    nutmeg::NmQID other = id;
    other.text[at] ^= 1;
    EXPECT_FALSE(camera.hasId(other)) << at;
  }
  EXPECT_TRUE(camera.hasId(id));
  nutmeg::NmQID copy;
  camera.getId(copy);
  EXPECT_EQ(copy, id);
}

}  // namespace
}  // namespace brisk::fw::world::scene
