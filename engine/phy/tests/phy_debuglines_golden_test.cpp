// The physics world's debug lines of a box and a sphere over a camera view, through the scene
// manager's line sink into the draw queue's line segments, on the software GPU, compared with the
// reference in tests/data (QEL_UPDATE_GOLDEN=1, run from the engine folder, rewrites it and fails).

#include <gtest/gtest.h>

#include <cmath>

#include "engine/zvk/tests/golden_image.h"
#include "engine/zvk/tests/zvk_fixture.h"
#include "engine/phy/tests/phy_test_world.h"
#include "zu/amf/physicslinesink.h"
#include "zu/zvk/drawqueue.h"

namespace {

using namespace phy_test;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

// A right-handed view from `eye` towards `target` (y up) times a perspective of 50 degrees with
// depth 0 to 1; points are row vectors.
zuMatrix cameraView(const float eye[3], const float target[3]) {
  auto normalize = [](float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  float z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  normalize(z);
  float x[3] = {z[2], 0, -z[0]};  // up x z
  normalize(x);
  float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  zuMatrix view = zuMatrix::identity();
  for (int r = 0; r < 3; ++r) {
    view.at(r, 0) = x[r];
    view.at(r, 1) = y[r];
    view.at(r, 2) = z[r];
  }
  view.at(3, 0) = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
  view.at(3, 1) = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
  view.at(3, 2) = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
  const float n = 0.1f, f = 100.0f, scale = 1.0f / std::tan(25.0f * 3.14159265f / 180.0f);
  zuMatrix projection{};
  projection.at(0, 0) = scale;
  projection.at(1, 1) = scale;
  projection.at(2, 2) = f / (n - f);
  projection.at(2, 3) = -1.0f;
  projection.at(3, 2) = n * f / (n - f);
  return zu::sg::zuMatrixMultiply(view, projection);
}

class PhyDebugLinesGolden : public PhysicsWorld {
protected:
  void SetUp() override {
    PhysicsWorld::SetUp();
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(kWidth, kHeight);
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
    queue_ = zvk::DrawQueue::create(instance_);
    ASSERT_TRUE(queue_);
  }
  void TearDown() override {
    queue_.reset();
    if (instance_) zvkDestroyInstance(instance_);
    PhysicsWorld::TearDown();
  }

  std::vector<uint8_t> backBuffer() {
    queue_->flush();
    queue_->waitAll();
    return zvk::testing::readBackBuffer(instance_, kWidth, kHeight);
  }

  zvkInstanceData* instance_ = nullptr;
  zvk::UniqueDrawQueue queue_;
};

TEST_F(PhyDebugLinesGolden, TheBoxAndTheSphereOverACameraView) {
  RecordingListener ground, ball(translation(0.4f, 1.5f, 0.3f));
  auto box = staticBox(&ground);
  auto body = sphere(&ball);
  std::unique_ptr<zuPhyDebugLineSink> sink = zu::amf::zuMakePhysicsLineSink(queue_.get());
  ASSERT_TRUE(sink);
  zuPhySetDebugLineSink(sink.get());
  zuPhySetDebugDraw(true);
  const zvkClearValue clear{{0.05f, 0.06f, 0.1f, 1.0f}};
  queue_->clear(&clear, nullptr);
  const float eye[3] = {4.0f, 3.5f, 6.0f}, target[3] = {0.0f, 0.8f, 0.0f};
  queue_->setViewProjection(cameraView(eye, target));
  queue_->setCullMode(zvkCullMode::NONE);
  frame(0);  // the two enter and are drawn where they stand
  zuPhySetDebugLineSink(nullptr);
  std::vector<uint8_t> pixels = backBuffer();
  ASSERT_FALSE(pixels.empty());
  zvk::testing::compareWithReference(pixels, kWidth, kHeight, "phy/tests/data/phy_debuglines.png",
                                     "phy_debuglines.png");
}

}  // namespace
