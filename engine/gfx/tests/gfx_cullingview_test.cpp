#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "zu/gfx/renderqueue.h"

namespace {

using gfx::testing::perspective;
using zu::sg::zuMatrix;

struct Sphere {
  float x, y, z, radius;
};

// Eye at the origin looking down -z: 90 degrees, square, depth 1 to 100 (at depth d the view spans
// -d to d across).
zuCullingView cameraView(uint32_t layerMask = 0xFFFFFFFFu) {
  zuCullingView view;
  const float eye[3] = {0, 0, 0}, aim[3] = {0, 0, -5};
  view.set(perspective(1.5707964f, 1.0f, 1.0f, 100.0f), eye, aim, layerMask);
  return view;
}

TEST(CullingView, ConstructionAndSet) {
  zuCullingView view;
  EXPECT_FALSE(view.enabled());
  EXPECT_EQ(view.layerMask(), 0xFFFFFFFFu);
  const float behind[3] = {0, 0, 10};
  EXPECT_FALSE(view.isCulled(behind, 1.0f, false, 0));   // disabled: nothing is culled
  const float eye[3] = {1, 2, 3}, aim[3] = {1, 2, -1};
  view.set(zuMatrix::identity(), eye, aim, 0x5u);
  EXPECT_TRUE(view.enabled());
  EXPECT_EQ(view.layerMask(), 0x5u);
  EXPECT_FLOAT_EQ(view.position()[2], 3.0f);
  EXPECT_FLOAT_EQ(view.direction()[0], 0.0f);
  EXPECT_FLOAT_EQ(view.direction()[2], -1.0f);
  view.set(zuMatrix::identity(), eye, eye, 0x5u);   // an aim on the eye gives no direction
  EXPECT_EQ(view.direction()[0], 0.0f);
  EXPECT_EQ(view.direction()[2], 0.0f);
}

TEST(CullingView, LayersAndRadius) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* what;
    bool enabled;
    uint32_t mask, layer;
    Sphere sphere;
    bool culled;
    int lines;
  } rows[] = {
      {"visible layer", true, 0x1, 0, {0, 0, -10, 1}, false, 0},
      {"hidden layer", true, 0x1, 3, {0, 0, -10, 1}, true, 0},
      {"hidden layer, radius 0", true, 0x1, 3, {0, 0, -10, 0}, true, 0},
      {"layer 40 tests bit 8, set", true, 0x100, 40, {0, 0, -10, 1}, false, 1},
      {"layer 40 tests bit 8, clear", true, 0x1, 40, {0, 0, -10, 1}, true, 1},
      {"disabled, layer 40", false, 0, 40, {0, 0, 10, 1}, false, 1},
      {"radius 0 behind", true, ~0u, 0, {0, 0, 10, 0}, false, 0},
      {"radius below 0 behind", true, ~0u, 0, {0, 0, 10, -1}, false, 0},
      {"radius no number", true, ~0u, 0, {0, 0, 10, nan}, false, 0},
  };
  for (const Row& row : rows) {
    zuCullingView view = row.enabled ? cameraView(row.mask) : zuCullingView();
    CapturedLog log;
    const float centre[3] = {row.sphere.x, row.sphere.y, row.sphere.z};
    EXPECT_EQ(view.isCulled(centre, row.sphere.radius, false, row.layer), row.culled) << row.what;
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> layerNum < 32"), row.lines) << row.what;
  }
}

// The camera's test: the sphere point nearest to the viewing axis against the frustum.
TEST(CullingView, DistanceTest) {
  struct Row {
    const char* what;
    Sphere sphere;
    bool culled;
  } rows[] = {
      {"ahead", {0, 0, -10, 1}, false},
      {"behind", {0, 0, 10, 1}, true},
      {"far to the right", {30, 0, -10, 1}, true},
      {"reaching in from the right", {10.5f, 0, -10, 1}, false},
      {"above", {0, 12, -10, 1}, true},
      {"reaching in from below", {0, -10.5f, -10, 1}, false},
      {"beyond the far plane", {0, 0, -200, 1}, true},
      // Only the offset towards the axis counts: a sphere on the axis stands at its centre.
      {"on the axis across the far plane", {0, 0, -100.5f, 1}, true},
      {"around the viewer", {0, 0, -0.5f, 2}, false},
      {"in front of the near plane", {0, 0, -0.5f, 0.25f}, true},
  };
  const zuCullingView view = cameraView();
  for (const Row& row : rows) {
    const float centre[3] = {row.sphere.x, row.sphere.y, row.sphere.z};
    EXPECT_EQ(view.isCulled(centre, row.sphere.radius, false, 0), row.culled) << row.what;
  }
}

// The shadow cascades' test: the sphere's ends along the view and two axes across it, in clip space
// without division.
TEST(CullingView, ClipTest) {
  // Along -z: clip x = x / 10, y = y / 10, z = -z / 100.
  zuMatrix ahead{};
  ahead.at(0, 0) = 0.1f, ahead.at(1, 1) = 0.1f, ahead.at(2, 2) = -0.01f, ahead.at(3, 3) = 1;
  // Straight down (the other up axis): the axes across the view are z and x, so clip x = z / 10,
  // y = x / 10, z = -y / 100.
  zuMatrix down{};
  down.at(2, 0) = 0.1f, down.at(0, 1) = 0.1f, down.at(1, 2) = -0.01f, down.at(3, 3) = 1;
  const float eye[3] = {0, 0, 0}, forward[3] = {0, 0, -1}, below[3] = {0, -1, 0};
  struct Row {
    const char* what;
    bool looksDown;
    Sphere sphere;
    bool culled;
  } rows[] = {
      {"inside", false, {0, 0, -50, 1}, false},
      {"behind", false, {0, 0, 10, 1}, true},
      {"across the near plane", false, {0, 0, 0.5f, 1}, false},
      {"beyond", false, {0, 0, -150, 1}, true},
      {"right", false, {12, 0, -50, 1}, true},
      {"across the right edge", false, {10.5f, 0, -50, 1}, false},
      {"below", false, {0, -12, -50, 1}, true},
      {"across the lower edge", false, {0, -10.5f, -50, 1}, false},
      {"down: inside", true, {0, -50, 0, 1}, false},
      {"down: across the edge of x", true, {0, -50, 10.5f, 1}, false},
      {"down: outside x", true, {0, -50, 12, 1}, true},
      {"down: outside y", true, {12, -50, 0, 1}, true},
      {"down: above the eye", true, {0, 10, 0, 1}, true},
  };
  for (const Row& row : rows) {
    zuCullingView view;
    view.set(row.looksDown ? down : ahead, eye, row.looksDown ? below : forward, ~0u);
    const float centre[3] = {row.sphere.x, row.sphere.y, row.sphere.z};
    EXPECT_EQ(view.isCulled(centre, row.sphere.radius, true, 0), row.culled) << row.what;
  }
}

}  // namespace
