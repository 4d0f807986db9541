// The renderer's overlays of the actors below the drawn root: each visible mesh's world box
// (enableRenderAABB) and the axes of every node of the actors' models (showJointAxes), as shapes the
// renderer queues and, for the baked skinned bar loaded as an actor and bent by its take, as a frame
// against its reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/renderer_frame_readback.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/debugdrawer.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/sg/transformpiece.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::amf::zuActorPiece;

// What the shape renderer holds when its pass begins to draw, before the flush empties it.
struct ActorOverlayShapes {
  std::vector<zu::gfw::zuDebugLineRecord> lines;
  bool seen = false;
  zu::gfw::zuDebugRenderer* renderer = nullptr;
  static void callback(void* owner, const zu::gfw::zuDebugStageContext& stage) {
    auto* self = static_cast<ActorOverlayShapes*>(owner);
    if (stage.stage != 0 || self->seen) return;
    self->seen = true;
    self->lines = self->renderer->lines();
  }
};

#ifndef TOV_RODUVA
// The boxes of the debug-shape queue, as its 3-D pass issues them.
class ActorOverlayBoxRecorder final : public zu::gfw::zuDebugDrawTarget {
public:
  struct Box {
    zu::sg::zuMatrix matrix;
    zvkColor colour;
    bool solid;
  };
  std::vector<Box> boxes;
  void setBlendFunc(zvk::DrawQueue::BlendFunc) override {}
  void setAlphaScale(float) override {}
  void setColorCorrect(const zuVector&, const zuVector&, const zuVector&) override {}
  void setDepthState(zvk::DrawQueue::DepthState) override {}
  void setCullMode(zvkCullMode) override {}
  void drawLineSegment(const zuVector&, const zuVector&, bool, const zvkColor&) override {}
  void drawSpatialAxes(const zu::sg::zuMatrix&) override {}
  void drawBox(const zu::sg::zuMatrix& matrix, const zvkColor& colour, bool solid) override {
    boxes.push_back({matrix, colour, solid});
  }
  void drawSphere(const zuVector&, float, const zvkColor&, bool) override {}
  void drawCapsule(const zuVector&, const zuVector&, float, const zvkColor&, bool) override {}
  void drawTextLabel3D(const zuVector&, const char*, float, const zvkColor&) override {}
  void drawTriStrip(const zvk::DrawQueue::Vertex*, int32_t) override {}
  void drawLineStrip(const zvk::DrawQueue::Vertex*, int32_t) override {}
  void drawTextLabel(const zuVector&, const char*, float, const zvkColor&) override {}
};
#endif

// A placed box: its centre and its extent along each world axis.
struct ActorOverlayBox {
  float centre[3], size[3];
  uint32_t colour;
};

// A renderer drawing a scene root with actors loaded from the baked models, seen from the front and
// above.
class ActorOverlays : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    renderer_ = renderer_frames::startRenderer(kWidth, kHeight);
    ASSERT_NE(renderer_, nullptr);
    pass_ = renderer_->getGraphicsManager()->renderingPass();
    ASSERT_NE(pass_, nullptr);
    ASSERT_NE(renderer_->debugRenderer(), nullptr);
    camera_ = zu::gfw::zuCameraPiece::create();
    camera_->lookAt({1.0f, 1.6f, 3.2f, 1}, {1.0f, 0.3f, 0, 1}, {0, 1, 0, 0});
    camera_->setZNear(0.1f);
    camera_->setZFar(100.0f);
    scene_ = std::make_unique<zu::amf::zuSceneManager>();
  }

  void TearDown() override {
    scene_.reset();
    camera_ = nullptr;
    bend_ = nullptr;
    if (renderer_) {
      renderer_->getGraphicsManager()->purgeModelResources();
      renderer_->terminate();
    }
    renderer_.reset();
    SgDatabaseTest::TearDown();
  }

  // An actor loaded from the baked model `stem` (an actor without a model for null) below the
  // scene's root, shown and placed by `world` (the renderer draws its meshes with the scene).
  zuActorPiece* addActor(const char* stem, const zu::sg::zuMatrix& world) {
    zuGrab<zu::sg::zuNode> node;
    if (stem) {
      node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/" + stem).c_str());
    } else {
      node = zu::sg::zuTransformPiece::createTransformNode();
      zuActorPiece::create()->setOwner(node.get());
    }
    EXPECT_TRUE(node) << stem;
    if (!node) return nullptr;
    zuActorPiece* actor = node->getPiece<zuActorPiece>();
    EXPECT_EQ(actor->model() != nullptr, stem != nullptr) << stem;
    scene_->addNode(node.get());
    actor->setHide(false);
    actor->setWorldMatrix(world);
    return actor;
  }

  // One frame of the root's overlays: the shape renderer's lines as the pass begins to draw, and (in
  // the engine's build) the boxes the debug-shape queue got.
  void drawShapes() {
    ActorOverlayShapes shapes;
    shapes.renderer = renderer_->debugRenderer();
    renderer_->debugRenderingPass()->addDrawer(&shapes, &ActorOverlayShapes::callback);
    renderer_->beginFrame();
    renderer_->draw3D(camera_.get(), scene_->getRoot(), nullptr);
    renderer_->endFrame();
    renderer_->debugRenderingPass()->removeDrawer(&shapes);
    ASSERT_TRUE(shapes.seen);
    lines_.clear();
    wireBoxes_.clear();
    for (const zu::gfw::zuDebugLineRecord& l : shapes.lines) {
      if (l.kind == 3) lines_.push_back(l);
#if defined(TOV_RODUVA)
      // The game's build has no debug-shape queue: the boxes are the shape renderer's wire boxes.
      if (l.kind == 0) wireBoxes_.push_back(boxOf(l.a, l.colour));
#endif
    }
#ifndef TOV_RODUVA
    ActorOverlayBoxRecorder recorder;
    renderer_->getDebugDrawer()->draw3D(recorder);
    renderer_->getDebugDrawer()->draw2D(recorder, 1);   // the frame's shapes expire
    // Newest first: in the order they were queued, the last box first.
    for (auto it = recorder.boxes.rbegin(); it != recorder.boxes.rend(); ++it) {
      const ActorOverlayBoxRecorder::Box& b = *it;
      EXPECT_FALSE(b.solid);
      // The queue's boxes span -1 to 1 along their axes.
      zu::sg::zuMatrix full = b.matrix;
      for (int i = 0; i < 12; ++i) full.m[i] *= 2.0f;
      const uint32_t colour = uint32_t(std::lround(b.colour.r * 255)) | uint32_t(std::lround(b.colour.g * 255)) << 8 |
                              uint32_t(std::lround(b.colour.b * 255)) << 16 | uint32_t(std::lround(b.colour.a * 255)) << 24;
      wireBoxes_.push_back(boxOf(full.m, colour));
    }
#endif
    renderer_->flip(true);
  }

  // A box placing the unit cube (-0.5 to 0.5) by axis-aligned rows.
  static ActorOverlayBox boxOf(const float* rows, uint32_t colour) {
    ActorOverlayBox box{};
    for (int i = 0; i < 3; ++i) {
      box.centre[i] = rows[12 + i];
      box.size[i] = rows[i * 5];
      for (int k = 0; k < 3; ++k) {
        if (k == i) continue;
        EXPECT_EQ(rows[i * 4 + k], 0.0f) << "the box is not axis aligned";
      }
    }
    box.colour = colour;
    return box;
  }

  // The frame as the runtime draws it, its RGBA bytes (alpha opaque).
  std::vector<uint8_t> drawFrame() {
    zu::gfw::zuRenderFrameParams params;
    params.time = 2000;
    params.camera = camera_.get();
    renderer_->prepareFrame(params);
    renderer_->beginFrame();
    renderer_->draw3D(camera_.get(), scene_->getRoot(), nullptr);
    renderer_->endFrame();
#ifndef TOV_RODUVA
    renderer_->flushDrawQueue3D();
#else
    renderer_->getDrawQueue()->flush();
#endif
    renderer_->getDrawQueue()->waitAll();
    renderer_->beginFrame();
    renderer_->setDrawQueueToScreen();
    renderer_->copyToBackBuffer();
    renderer_->endFrame();
#ifndef TOV_RODUVA
    renderer_->flushDrawQueue2D(0);
    renderer_->getDrawQueue()->waitAll();
#endif
    std::vector<uint8_t> rgba = renderer_frames::readBackBufferRGBA(*renderer_, kWidth, kHeight);
    renderer_->flip(true);
    return rgba;
  }

  // Rows of a placement turning by `degrees` about +Y, then moving to `at`.
  static zu::sg::zuMatrix turnedAbout(float degrees, float x, float y, float z) {
    const float r = degrees * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
    m.at(0, 0) = c, m.at(0, 2) = -s;
    m.at(2, 0) = s, m.at(2, 2) = c;
    m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
    return m;
  }

  static constexpr uint32_t kWidth = 160, kHeight = 120;
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  ::zuPBRRenderingPass* pass_ = nullptr;
  zuGrab<zu::gfw::zuCameraPiece> camera_;
  std::unique_ptr<zu::amf::zuSceneManager> scene_;
  zuGrab<zu::gfw::zuMotionSource> bend_;
  std::vector<zu::gfw::zuDebugLineRecord> lines_;
  std::vector<ActorOverlayBox> wireBoxes_;
};

#define EXPECT_XYZ(p, ex, ey, ez)     \
  do {                                \
    EXPECT_NEAR((p)[0], (ex), 1e-5f); \
    EXPECT_NEAR((p)[1], (ey), 1e-5f); \
    EXPECT_NEAR((p)[2], (ez), 1e-5f); \
  } while (0)

// The trio (a root "trio" and its crates at x = -1, 0 and 1) turned a quarter about +Y and lifted 1:
// from each node's world position a red, a green and a blue line of the axis length along the node's
// turned axes. An actor without a model adds nothing; the switch off, no line.
TEST_F(ActorOverlays, NodeAxesRunFromEachNodeAlongItsAxes) {
  addActor("instanced_trio", turnedAbout(90, 0, 1, 0));
  addActor(nullptr, zu::sg::zuMatrix::identity());
  zu::gfw::zuRendererSettings* s = renderer_->getSettings();
  s->showJointAxes = 1;
  s->jointAxisLength = 0.5f;
  drawShapes();
  ASSERT_EQ(lines_.size(), 12u);
  // Turned a quarter about +Y, local x runs along world -z and local z along world +x.
  const float origins[4][3] = {{0, 1, 0}, {0, 1, 1}, {0, 1, 0}, {0, 1, -1}};
  const float axes[3][3] = {{0, 0, -0.5f}, {0, 0.5f, 0}, {0.5f, 0, 0}};
  constexpr uint32_t kColours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  for (size_t n = 0; n < 4; ++n)
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "node " << n << " axis " << k);
      const zu::gfw::zuDebugLineRecord& l = lines_[n * 3 + k];
      EXPECT_EQ(l.colour, kColours[k]);
      EXPECT_XYZ(l.a, origins[n][0], origins[n][1], origins[n][2]);
      EXPECT_XYZ(l.b, origins[n][0] + axes[k][0], origins[n][1] + axes[k][1], origins[n][2] + axes[k][2]);
    }
  EXPECT_TRUE(wireBoxes_.empty());
  s->showJointAxes = 0;
  drawShapes();
  EXPECT_TRUE(lines_.empty());
}

// The trio turned by 45 degrees about +Y at (2, 0, 0): each crate (half size 0.25) gives its world
// box, axis aligned around the turned crate (0.5 x (cos 45 + sin 45) wide on x and z), in magenta;
// a crate whose node is hidden gives none, and a hidden model's boxes go with its meshes' nodes.
TEST_F(ActorOverlays, MeshBoundsAreTheVisibleMeshesWorldBoxes) {
  zuActorPiece* trio = addActor("instanced_trio", turnedAbout(45, 2, 0, 0));
  renderer_->getSettings()->enableRenderAABB = 1;
  const float wide = 0.5f * std::sqrt(2.0f), d = std::sqrt(0.5f);
  struct Row {
    const char* name;
    const char* hidden;   // the crate hidden, or null
    std::vector<int> crates;
  } rows[] = {{"all crates", nullptr, {0, 1, 2}}, {"crate1 hidden", "crate1", {0, 2}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trio->model()->setMeshVisibility("crate", true);
    if (row.hidden) trio->model()->setMeshVisibility(row.hidden, false);
    drawShapes();
    EXPECT_TRUE(lines_.empty());
    ASSERT_EQ(wireBoxes_.size(), row.crates.size());
    for (size_t k = 0; k < row.crates.size(); ++k) {
      const ActorOverlayBox& box = wireBoxes_[k];
      const float x = float(row.crates[k]) - 1.0f;   // the crate's place along the trio's x
      EXPECT_EQ(box.colour, 0xFFFF00FFu);
      EXPECT_XYZ(box.centre, 2 + x * d, 0, -x * d);
      EXPECT_XYZ(box.size, wide, 0.5f, wide);
    }
  }
  renderer_->getSettings()->enableRenderAABB = 0;
  drawShapes();
  EXPECT_TRUE(wireBoxes_.empty());
}

// The skinned bar at frame 15 of its bend, drawn with its bar's world box and the axes of its three
// nodes, against its reference. QEL_UPDATE_GOLDEN=1 (run from engine/) rewrites the reference.
TEST_F(ActorOverlays, BoundsAndAxesOfABentBarMatchTheReference) {
  zuActorPiece* bar = addActor("skinned_bar", zu::sg::zuMatrix::identity());
  bend_ = zu::gfw::zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/skinned_bar_bend.take").c_str());
  ASSERT_TRUE(bend_);
  zu::amf::zuAnimator* animator = bar->getAnimator(true);
  zu::amf::zuAnimator::MotionDesc desc;
  desc.source = bend_.get();
  zuShortName16 name;
  name.assign("bend");
  animator->registerMotion(name, desc);
  ASSERT_NE(animator->playMotion(name, 0, -1.0f, 1.0f), 0u);
  scene_->update(0);
  for (int frame = 0; frame < 15; ++frame) scene_->update(2000);
  zu::gfw::zuRendererSettings* s = renderer_->getSettings();
  s->enableRenderAABB = s->showJointAxes = 1;
  s->jointAxisLength = 0.4f;
  const std::vector<uint8_t> frame = drawFrame();
#ifndef TOV_RODUVA
  const char* reference = "actor_overlays.png";
#else
  const char* reference = "actor_overlays_roduva.png";
#endif
  zvk::testing::compareWithReference(frame, kWidth, kHeight, std::string("framework/tests/data/") + reference,
                                     reference);
}

}  // namespace
