// The renderer's boxes and gizmos: the five test boxes placed and shown from its settings each frame,
// and the tool-UI renderer drawing what is pushed through the debug rendering pass.

#include <gtest/gtest.h>

#include <memory>

#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"
#include "zu/gfw/testprimitiveset.h"
#include "zu/gfw/tooluiprimitive.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace {

class RendererPrimitives : public ::testing::Test {
protected:
  void SetUp() override {
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = 64;
    args.renderHeight = 48;
    args.withResourceManagers = 1;
    args.withTestPrimitives = 1;
    // The pass's shadow map size, cube face size and reflection scale. With a shadow map of 0 no
    // rendering pass is made.
    args.param0 = 1024;
    args.param1 = 32;
    args.param2 = 0.5f;
    ASSERT_EQ(renderer_->initialize(args), 0);
    // Comes after initialize, since calling it earlier builds nothing.
    renderer_->enableRenderModule();
    camera_ = zu::gfw::zuCameraPiece::create();
    // Eye, target and up vector. The target (1, 0.5, -2) returns below as the place of the test
    // object.
    camera_->lookAt({0, 4, 8, 1}, {1, 0.5f, -2, 1}, {0, 1, 0, 0});
  }
  void TearDown() override {
    // Terminate goes before the destructor, which raises assertions for device objects the
    // renderer still holds.
    if (renderer_) renderer_->terminate();
    renderer_.reset();
  }
  // Runs one whole frame. Settings and tool shapes have to be in place before the call, and the
  // tests read the results after it.
  void frame() {
    zu::gfw::zuRenderFrameParams params;
    params.camera = camera_.get();
    renderer_->prepareFrame(params);
    renderer_->beginFrame();
    renderer_->draw3D(camera_.get(), nullptr, nullptr);
    renderer_->endFrame();
  }
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  zuGrab<zu::gfw::zuCameraPiece> camera_;
};

TEST_F(RendererPrimitives, TheTestBoxesFollowTheSettingsAndTheCameraTarget) {
  zu::gfw::zuTestPrimitiveSet* set = renderer_->testPrimitives();
  ASSERT_NE(set, nullptr);
  zu::gfw::zuRendererSettings* s = renderer_->getSettings();
  // A frame with the settings untouched: all boxes exist but stay hidden.
  frame();
  for (int i = 0; i < zu::gfw::zuTestPrimitiveSet::kBoxCount; ++i) EXPECT_EQ(set->box(i)->visibility, 0.0f) << i;
  s->enableTestPrimitives = 1;
  s->enableTestFloor = 1;
  s->floorHeight = 2.0f;
  s->floorParam0 = 0.3f;
  s->floorColor[1] = 0.8f;
  s->showTestObject = 1;
  s->testObjectScale[0] = 2.0f;
  s->testObjectRotation[1] = 90.0f;
  s->testObjectParam2 = 0.25f;
  frame();
  // Expected place and shape of boxes 0 to 2. Only the last is not a forward box, so it is the one
  // drawn into the G-buffer.
  struct Row {
    float x, y, z, roundness;
    bool forward;
  } rows[3] = {{5, 0.5f, 0, 1.0f, true}, {0, 0.5f, -5, 0.5f, true}, {0, 0.5f, 5, 0.0f, false}};
  for (int i = 0; i < 3; ++i) {
    const zuPrimitiveBox* box = set->box(i);
    EXPECT_EQ(box->visibility, 1.0f) << i;
    // Row 3 of the matrix holds the translation.
    EXPECT_EQ(box->transform.at(3, 0), rows[i].x) << i;
    EXPECT_EQ(box->transform.at(3, 1), rows[i].y) << i;
    EXPECT_EQ(box->transform.at(3, 2), rows[i].z) << i;
    EXPECT_EQ(box->roundness, rows[i].roundness) << i;
    EXPECT_EQ(box->forward, rows[i].forward) << i;
    EXPECT_EQ(box->cullRadius, 1.5f) << i;
  }
  const zuPrimitiveBox* floor = set->box(3);
  EXPECT_EQ(floor->transform.at(0, 0), 200.0f);
  EXPECT_EQ(floor->transform.at(1, 1), 1.0f);
  // The floor is 1 thick and placed by its centre: 2.0 - 0.5 = 1.5.
  EXPECT_EQ(floor->transform.at(3, 1), 1.5f);   // its top at the floor height
  EXPECT_EQ(floor->roughness, 0.3f);
  EXPECT_EQ(floor->color[1], 0.8f);
  EXPECT_EQ(floor->color[3], 1.0f);
  // The test object at the camera's target, its x scale turned a quarter about y onto -z.
  const zuPrimitiveBox* object = set->box(4);
  EXPECT_EQ(object->visibility, 1.0f);
  EXPECT_EQ(object->transform.at(3, 0), 1.0f);
  EXPECT_EQ(object->transform.at(3, 1), 0.5f);
  EXPECT_EQ(object->transform.at(3, 2), -2.0f);
  // With a scale of 2 and a turn of 90 degrees, the x row becomes (2 cos 90, 0, -2 sin 90) = (0,
  // 0, -2). The comparison allows a tolerance because the cosine is not exactly 0 in floating
  // point.
  EXPECT_NEAR(object->transform.at(0, 2), -2.0f, 1e-6f);
  EXPECT_NEAR(object->transform.at(0, 0), 0.0f, 1e-6f);
  EXPECT_EQ(object->roundness, 0.25f);
  // Drawn through the pass: the G-buffer cube, the floor and the object took draw records.
  EXPECT_GT(set->box(2)->drawIndex(), 0u);
  EXPECT_GT(floor->drawIndex(), 0u);
}

TEST_F(RendererPrimitives, TheToolUIRendererDrawsThroughTheDebugPass) {
  zu::gfw::zuToolUIPrimitive* tool = renderer_->getToolUIRenderer();
  ASSERT_NE(tool, nullptr);
  // Pushed shapes wait in a batch until the next frame draws them.
  tool->push(zu::gfw::zuToolUIPrimitive::kMoveArrows, zu::sg::zuMatrix::identity());
  tool->push(zu::gfw::zuToolUIPrimitive::kFreeRing, zu::sg::zuMatrix::identity());
  frame();
  EXPECT_EQ(tool->lastDraws(), 2u);
  // Drawing empties the batch, so a shape lasts for one frame and has to be pushed again to stay
  // visible.
  EXPECT_EQ(tool->batchCount(), 0u);
  frame();
  // The count covers the latest frame only: nothing was pushed since, so it falls from 2 to 0.
  EXPECT_EQ(tool->lastDraws(), 0u);
}

}  // namespace
