// The tool-UI gizmos: the seven meshes' dimensions on the CPU, the frame's queue of batches (the 33rd
// push and kinds outside 0-6 refused), and the gizmos drawn on the software GPU into a colour target
// and an identifier target at 320 x 180 (a reference picture, and the identifier under the y ring).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/tooluiprimitive.h"
#include "zu/gfx/context.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/projection.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"

namespace {

using zu::gfw::zuToolUIPrimitive;
using zu::gfw::zuToolUIVertex;
using zu::sg::zuMatrix;

// The bounds of a part of a mesh: every vertex of that identifier.
struct Bounds {
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  size_t vertices = 0;
  uint32_t colour = 0;
};
std::map<uint32_t, Bounds> partsOf(const std::vector<zuToolUIVertex>& mesh) {
  std::map<uint32_t, Bounds> parts;
  for (const zuToolUIVertex& v : mesh) {
    Bounds& b = parts[v.id];
    for (int k = 0; k < 3; ++k) b.lo[k] = std::min(b.lo[k], v.position[k]), b.hi[k] = std::max(b.hi[k], v.position[k]);
    ++b.vertices;
    b.colour = v.colour;
  }
  return parts;
}

TEST(ToolUIPrimitive, TheSevenMeshesHaveTheirPartsDimensions) {
  using namespace zu::gfw;
  const float e = 1e-5f;
  struct Row {
    uint32_t kind, id, colour;
    size_t vertices;
    float lo[3], hi[3];
  } rows[] = {
      // Move arrows: a shaft (32 quads), a cone (32 sides and a closed base) to the tip at 1.0.
      {0, zuTOOLUI_X, zuTOOLUI_RED, 384, {0, -0.05f, -0.05f}, {1.0f, 0.05f, 0.05f}},
      {0, zuTOOLUI_Y, zuTOOLUI_GREEN, 384, {-0.05f, 0, -0.05f}, {0.05f, 1.0f, 0.05f}},
      {0, zuTOOLUI_Z, zuTOOLUI_BLUE, 384, {-0.05f, -0.05f, 0}, {0.05f, 0.05f, 1.0f}},
      {0, zuTOOLUI_ALL, zuTOOLUI_WHITE, 36, {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}},
      // Plane handles: a quarter square, both faces.
      {1, zuTOOLUI_YZ, zuTOOLUI_RED, 12, {0, 0, 0}, {0, 0.25f, 0.25f}},
      {2, zuTOOLUI_XZ, zuTOOLUI_GREEN, 12, {0, 0, 0}, {0.25f, 0, 0.25f}},
      {3, zuTOOLUI_XY, zuTOOLUI_BLUE, 12, {0, 0, 0}, {0.25f, 0.25f, 0}},
      // Rotation rings: bands of radius 0.9, 0.04 either side of their plane, 64 segments.
      {4, zuTOOLUI_X, zuTOOLUI_RED, 384, {-0.04f, -0.9f, -0.9f}, {0.04f, 0.9f, 0.9f}},
      {4, zuTOOLUI_Y, zuTOOLUI_GREEN, 384, {-0.9f, -0.04f, -0.9f}, {0.9f, 0.04f, 0.9f}},
      {4, zuTOOLUI_Z, zuTOOLUI_BLUE, 384, {-0.9f, -0.9f, -0.04f}, {0.9f, 0.9f, 0.04f}},
      // The free ring: radius 0.94 to 1.0 in the xy plane.
      {5, zuTOOLUI_ALL, zuTOOLUI_WHITE, 384, {-1.0f, -1.0f, 0}, {1.0f, 1.0f, 0}},
      // Scale handles: a shaft to 0.9 closed at the origin, a cube from 0.9 to 1.0 of half-width 0.05.
      {6, zuTOOLUI_X, zuTOOLUI_RED, 324, {0, -0.05f, -0.05f}, {1.0f, 0.05f, 0.05f}},
      {6, zuTOOLUI_Y, zuTOOLUI_GREEN, 324, {-0.05f, 0, -0.05f}, {0.05f, 1.0f, 0.05f}},
      {6, zuTOOLUI_Z, zuTOOLUI_BLUE, 324, {-0.05f, -0.05f, 0}, {0.05f, 0.05f, 1.0f}},
      {6, zuTOOLUI_ALL, zuTOOLUI_WHITE, 36, {-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}},
  };
  std::map<uint32_t, size_t> partsSeen;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " part " << std::hex << r.id);
    const auto parts = partsOf(zuToolUIPrimitive::buildMesh(r.kind));
    ++partsSeen[r.kind];
    ASSERT_EQ(parts.count(r.id), 1u);
    const Bounds& b = parts.at(r.id);
    EXPECT_EQ(b.vertices, r.vertices);
    EXPECT_EQ(b.colour, r.colour);
    EXPECT_EQ(b.colour >> 24, 0x60u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.lo[k], r.lo[k], e) << k;
      EXPECT_NEAR(b.hi[k], r.hi[k], e) << k;
    }
  }
  // No part beyond the table's, and nothing for a kind above 6.
  for (uint32_t kind = 0; kind < 7; ++kind) EXPECT_EQ(partsOf(zuToolUIPrimitive::buildMesh(kind)).size(), partsSeen[kind]);
  EXPECT_TRUE(zuToolUIPrimitive::buildMesh(7).empty());
}

// The radii the table's boxes do not show: the shafts' 0.01, the cones' base 0.05 at 0.8, the free
// ring's inner 0.94; every face counter-clockwise seen from the side its normal faces.
TEST(ToolUIPrimitive, ShaftsConesAndRingsKeepTheirRadiiAndWinding) {
  const auto radial = [](const zuToolUIVertex& v, int axis) {
    float s = 0;
    for (int k = 0; k < 3; ++k)
      if (k != axis) s += v.position[k] * v.position[k];
    return std::sqrt(s);
  };
  for (const zuToolUIVertex& v : zuToolUIPrimitive::buildMesh(0)) {
    if (v.id != zu::gfw::zuTOOLUI_X) continue;
    if (v.position[0] > 1e-4f && v.position[0] < 0.8f - 1e-4f) {
      EXPECT_NEAR(radial(v, 0), 0.01f, 1e-6f) << v.position[0];
    } else if (std::fabs(v.position[0] - 0.8f) < 1e-6f && radial(v, 0) > 0.02f) {
      EXPECT_NEAR(radial(v, 0), 0.05f, 1e-6f);
    }
  }
  float inner = 2;
  for (const zuToolUIVertex& v : zuToolUIPrimitive::buildMesh(5)) inner = std::min(inner, radial(v, 2));
  EXPECT_NEAR(inner, 0.94f, 1e-5f);
  for (uint32_t kind = 0; kind < 7; ++kind) {
    const std::vector<zuToolUIVertex> mesh = zuToolUIPrimitive::buildMesh(kind);
    ASSERT_EQ(mesh.size() % 3, 0u) << kind;
    for (size_t t = 0; t < mesh.size(); t += 3) {
      const float* a = mesh[t].position;
      const float* b = mesh[t + 1].position;
      const float* c = mesh[t + 2].position;
      const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      float along = 0;
      for (int k = 0; k < 3; ++k) along += n[k] * (mesh[t].normal[k] + mesh[t + 1].normal[k] + mesh[t + 2].normal[k]);
      ASSERT_GT(along, 0.0f) << "kind " << kind << " triangle " << t / 3;
    }
  }
}

TEST(ToolUIPrimitive, AFrameTakesThirtyTwoBatchesAndOnlyTheSevenKinds) {
  zuToolUIPrimitive tool;
  EXPECT_EQ(tool.batchCount(), 0u);
  EXPECT_EQ(tool.currentObjectId(), 0xFFFFFFFFu);
  CapturedLog log;
  tool.push(7, zuMatrix::identity());
  tool.push(0xFFFFFFFFu, zuMatrix::identity());
  EXPECT_EQ(tool.batchCount(), 0u);
  EXPECT_EQ(log.startingWith("<zuToolUIPrimitive> kind 7 is no tool-UI mesh").size(), 1u);
  EXPECT_EQ(log.startingWith("<zuToolUIPrimitive> kind 4294967295 is no tool-UI mesh").size(), 1u);
  for (uint32_t i = 0; i < 33; ++i) tool.push(i % 7, zuMatrix::identity());
  EXPECT_EQ(tool.batchCount(), 32u);
  EXPECT_EQ(tool.batchKind(31), 31u % 7);
  EXPECT_EQ(log.count(zuLOG_ERROR, "Can not daraw tool ui primitive any more."), 1);
  tool.push(1, zuMatrix::identity());
  EXPECT_EQ(log.count(zuLOG_ERROR, "Can not daraw tool ui primitive any more."), 2);
  // A draw without a device issues nothing and starts the next frame empty.
  tool.draw(nullptr);
  EXPECT_EQ(tool.batchCount(), 0u);
  EXPECT_EQ(tool.lastDraws(), 0u);
}

// A colour target, an identifier target (two 32-bit channels) and a depth target at 320 x 180, the
// frame block of a camera at (1.2, 1.8, 4.5) looking at (0, 0.2, 0), and the gizmos over them.
class ToolUIFrame : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 320, kHeight = 180;
  void SetUp() override {
    zu::gfw::zuGraphicsManagerSettings settings;
    settings.width = settings.renderWidth = kWidth;
    settings.height = settings.renderHeight = kHeight;
    ASSERT_TRUE(manager_.initialize(settings));
    device_ = manager_.device();
    ASSERT_NE(device_, nullptr);
    const uint32_t target = zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET;
    colour_ = device_->createTexture2D({kWidth, kHeight, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                                        zuTextureUsage::DEFAULT, target, 0, 0, "toolui colour"}, nullptr);
    ids_ = device_->createTexture2D({kWidth, kHeight, 1, 1, zvkFormat::R32G32_UINT, zvkFormat::UNDEFINED, 1, 0,
                                     zuTextureUsage::DEFAULT, target, 0, 0, "toolui ids"}, nullptr);
    depth_ = device_->createTexture2D({kWidth, kHeight, 1, 1, zvkFormat::D32_FLOAT, zvkFormat::UNDEFINED, 1, 0,
                                       zuTextureUsage::DEFAULT, zuBindFlags::DEPTH_STENCIL, 0, 0, "toolui depth"},
                                      nullptr);
    ASSERT_TRUE(colour_ && ids_ && depth_);
    group_.reset(device_->createRenderTargetGroup(zuSIZE_RULE_FIXED, 1.0f, {0, 0, kWidth, kHeight, 0.0f, 1.0f}));
    group_->setColorAttachment(0, colour_.get(), 0, 0);
    group_->setColorAttachment(1, ids_.get(), 0, 0);
    group_->setDepthAttachment(depth_.get(), 0, 0);
    renderPass_.reset(device_->createRenderPass(group_.get(), {0, 0, 1}));
    framebuffer_.reset(device_->createFramebuffer(renderPass_.get(), group_.get()));

    const float eye[3] = {1.2f, 1.8f, 4.5f}, aim[3] = {0.0f, 0.2f, 0.0f}, up[3] = {0, 1, 0};
    zuMakeLookAt(&view_, eye, aim, up);
    zuMakePerspective(&projection_, 0.8f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
    viewProjection_ = zu::sg::zuMatrixMultiply(view_, projection_);
    zuConstantBufferEvryFrame frame{};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) frame.viewProjection_g[c * 4 + r] = viewProjection_.at(r, c);
    std::copy(eye, eye + 3, frame.eye_g);
    std::copy(aim, aim + 3, frame.lookAt_g);
    frame.eye_g[3] = frame.lookAt_g[3] = 1.0f;
    const zuBufferInitData init{&frame};
    frameConstants_ = device_->createConstantBuffer(sizeof frame, &init, "zuConstantBufferEvryFrame");
    ASSERT_TRUE(tool_.initialize(device_, frameConstants_.get(), renderPass_.get()));
  }
  void TearDown() override {
    tool_.terminate();
    framebuffer_.reset();
    renderPass_.reset();
    group_.reset();
    colour_ = ids_ = depth_ = nullptr;
    frameConstants_ = nullptr;
  }
  // One frame: both targets cleared (dark grey, identifier 0), the stages the debug pass would run.
  void drawFrame() {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    const zvkClearValue grey{{0.15f, 0.15f, 0.18f, 1.0f}};
    zvkClearValue none{};
    context->clearRenderTarget(group_.get(), 0, grey, {0, 1, 0, 1});
    context->clearRenderTarget(group_.get(), 1, none, {0, 1, 0, 1});
    zu::gfw::zuDebugStageContext stage{device_, 0, context};
    zuToolUIPrimitive::stageCallback(&tool_, stage);
    context->setViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, kWidth, kHeight};
    context->setScissors(1, &scissor);
    context->beginRenderPass(renderPass_.get(), 0, nullptr, false);
    stage.stage = 7;
    zuToolUIPrimitive::stageCallback(&tool_, stage);
    context->endRenderPass();
    context->endCommand();
    ASSERT_EQ(context->submit(), zvkSUCCESS);
    zvkQueueWaitIdle(device_->getZvkInstance());
  }
  std::vector<uint32_t> read(zuTexture* texture, uint32_t texelBytes) {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight * texelBytes / 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{kWidth, kHeight, 1};
    EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(out.size() * 4), out.data()),
              zvkSUCCESS);
    return out;
  }
  // The pixel a world point lands on (origin at the top left).
  void pixelOf(const float p[3], uint32_t* x, uint32_t* y) const {
    float clip[4] = {};
    for (int c = 0; c < 4; ++c)
      clip[c] = p[0] * viewProjection_.at(0, c) + p[1] * viewProjection_.at(1, c) + p[2] * viewProjection_.at(2, c) +
                viewProjection_.at(3, c);
    const float fx = (clip[0] / clip[3] * 0.5f + 0.5f) * kWidth, fy = (0.5f - clip[1] / clip[3] * 0.5f) * kHeight;
    *x = fx < 0 ? kWidth : uint32_t(fx);
    *y = fy < 0 ? kHeight : uint32_t(fy);
  }
  static zuMatrix placed(float scale, float x, float y, float z) {
    zuMatrix m = zuMatrix::identity();
    m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = scale;
    m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
    return m;
  }

  zu::gfw::zuGraphicsManager manager_;
  zuDevice* device_ = nullptr;
  zuGrab<zuTexture> colour_, ids_, depth_;
  zuDeviceObjectOwner<zuRenderTargetGroup> group_;
  zuDeviceObjectOwner<zuRenderPass> renderPass_;
  zuDeviceObjectOwner<zuFramebuffer> framebuffer_;
  zuGrab<zuConstantBuffer> frameConstants_;
  zuMatrix view_ = zuMatrix::identity(), projection_ = zuMatrix::identity(), viewProjection_ = zuMatrix::identity();
  zuToolUIPrimitive tool_;
};

// The move gizmo on the left (plane handles, then the arrows), the rotate gizmo in the middle with the
// x ring current (yellow, half transparent) and the free ring facing the camera, the scale gizmo on
// the right; the identifier under the y ring and under the free ring.
TEST_F(ToolUIFrame, GizmosAndTheirIdentifiersMatchTheReference) {
  using namespace zu::gfw;
  const zuMatrix move = placed(1.0f, -2.2f, -0.3f, 0.0f), rotate = placed(1.0f, 0.0f, 0.3f, 0.0f),
                 scale = placed(1.0f, 2.2f, -0.3f, 0.0f);
  tool_.setCurrentObjectId(zuTOOLUI_X);
  for (uint32_t kind : {1u, 2u, 3u, 0u}) tool_.push(kind, move);
  tool_.push(zuToolUIPrimitive::kRotationRings, rotate);
  // The free ring turned to face the camera: its z axis towards the eye.
  zuMatrix facing = zuMatrix::identity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) facing.at(r, c) = view_.at(c, r);
  for (int c = 0; c < 3; ++c) facing.at(3, c) = rotate.at(3, c);
  tool_.push(zuToolUIPrimitive::kFreeRing, facing);
  tool_.push(zuToolUIPrimitive::kScaleHandles, scale);
  EXPECT_EQ(tool_.batchCount(), 7u);
  drawFrame();
  EXPECT_EQ(tool_.lastDraws(), 7u);
  EXPECT_EQ(tool_.batchCount(), 0u);

  const std::vector<uint32_t> ids = read(ids_.get(), 8);
  const auto idAt = [&](const float p[3]) {
    uint32_t x, y;
    pixelOf(p, &x, &y);
    EXPECT_TRUE(x < kWidth && y < kHeight) << x << ", " << y;
    return x < kWidth && y < kHeight ? ids[(size_t(y) * kWidth + x) * 2] : 0xDEADu;
  };
  // The y ring (radius 0.9 in the xz plane) at 45 degrees towards the camera; the free ring at 0.97 on
  // its x axis (the view's right).
  const float ringY[3] = {rotate.at(3, 0) + 0.6364f, rotate.at(3, 1), rotate.at(3, 2) + 0.6364f};
  const float freeRing[3] = {rotate.at(3, 0) + 0.97f * facing.at(0, 0), rotate.at(3, 1) + 0.97f * facing.at(0, 1),
                             rotate.at(3, 2) + 0.97f * facing.at(0, 2)};
  EXPECT_EQ(idAt(ringY), uint32_t(zuTOOLUI_Y));
  EXPECT_EQ(idAt(freeRing), uint32_t(zuTOOLUI_ALL));
  EXPECT_EQ(ids[(5 * kWidth + 5) * 2], 0u);   // the corner: nothing drawn

  const std::vector<uint32_t> colours = read(colour_.get(), 4);
  std::vector<uint8_t> picture(colours.size() * 4);
  std::memcpy(picture.data(), colours.data(), picture.size());
  zvk::testing::compareWithReference(picture, kWidth, kHeight, QEL_SOURCE_ROOT + "/engine/framework/tests/data/toolui_gizmos.png",
                                     "toolui_gizmos.png");
}

// Without a push nothing is drawn: both targets keep their clear.
TEST_F(ToolUIFrame, WithoutPushesNothingIsDrawn) {
  drawFrame();
  EXPECT_EQ(tool_.lastDraws(), 0u);
  const std::vector<uint32_t> ids = read(ids_.get(), 8);
  EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](uint32_t v) { return v == 0; }));
}

}  // namespace
