// Golden frames of a two-cut cut-scene through the engine's own path: the baked "golden_lit" file
// (scenes/cutscene/, read as "ws://cutscene/golden_lit.zucutscene") loads the lit bar as its one actor
// with its joint lights; the first cut (clip frames 0-14) leaves it where the model stands, the
// second (15-29) turns it a quarter round and moves it; both play the bar's bend through the actor's
// timeline player. The scene manager's update drives the cut-scene, the player and the actor; the
// renderer draws the camera's view on the software GPU at time-line frame 5 (first cut, clip frame 5)
// and frame 20 (second cut, clip frame 20). The game's build reads no cut-scene files.

#include <gtest/gtest.h>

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
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/fs/path.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/model.h"
#include "zu/sg/traverser.h"
#include "zu/zvk/zvk.h"

#if !defined(TOV_RODUVA)

namespace {

using zu::amf::zuActorPiece;

constexpr uint32_t kCutSceneWidth = 320, kCutSceneHeight = 180;

class CutSceneFrames : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    savedWs_ = zuPath::schemeDir("ws");
    zuPath::setSchemeDir("ws", QEL_BAKED_SCENES_DIR.c_str());
    provider_ = std::make_unique<zu::amf::zuResourceFileProvider>(false);
  }
  void TearDown() override {
    stop();
    provider_.reset();
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    SgDatabaseTest::TearDown();
  }

  void start() {
    renderer_ = renderer_frames::startRenderer(kCutSceneWidth, kCutSceneHeight);
    ASSERT_NE(renderer_, nullptr);
    ASSERT_NE(renderer_->getGraphicsManager()->renderingPass(), nullptr);

    cameraNode_ = zu::gfw::createCameraNode("camera");
    camera_ = cameraNode_->getPiece<zu::gfw::zuCameraPiece>();
    camera_->lookAt({1.0f, 2.4f, 4.2f, 1}, {1.0f, 0.1f, 0, 1}, {0, 1, 0, 0});
    camera_->setZNear(0.1f);
    camera_->setZFar(100.0f);
    zu::amf::zuPostEffectPiece* fx = cameraNode_->getPiece<zu::amf::zuPostEffectPiece>();
    ASSERT_NE(fx, nullptr);
    fx->parameters()->lightIntensity = 0.3f;
    fx->parameters()->iblAmbientLightIntensity = 0.5f;

    scene_ = std::make_unique<zu::amf::zuSceneManager>();
    zuGrab<zu::sg::zuNode> node = zu::cs::zuCutScenePiece::createCutSceneNode("ws://cutscene/golden_lit.zucutscene");
    ASSERT_TRUE(node);
    piece_ = node->getPiece<zu::cs::zuCutScenePiece>();
    ASSERT_EQ(piece_->actors().size(), 1u);
    actor_ = piece_->actors()[0].get();
    ASSERT_NE(actor_->model(), nullptr);
    scene_->addNode(node.get());
    frame_ = -1;
  }

  // The scene (whose shown actors the renderer draws each frame), the camera and the renderer go.
  void stop() {
    actor_ = nullptr;
    piece_ = nullptr;
    if (renderer_ && renderer_->getLightManager()) renderer_->getLightManager()->collect(nullptr);
    scene_.reset();
    if (cameraNode_) cameraNode_->destroy();
    cameraNode_ = nullptr;
    camera_ = nullptr;
    if (renderer_) {
      renderer_->getGraphicsManager()->purgeModelResources();
      renderer_->terminate();
    }
    renderer_.reset();
  }

  // Steps the scene a frame (2000 ticks) at a time to the time-line frame; the first update enters
  // the first cut at tick 0.
  void stepTo(int frame) {
    while (frame_ < frame) {
      scene_->update(frame_ < 0 ? 0 : 2000);
      ++frame_;
    }
  }

  std::vector<uint8_t> draw() {
    return renderer_frames::drawLitFrame(*renderer_, camera_, scene_->getRoot(), kCutSceneWidth, kCutSceneHeight);
  }

  std::string savedWs_;
  std::unique_ptr<zu::amf::zuResourceFileProvider> provider_;
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  zuGrab<zu::sg::zuNode> cameraNode_;
  zu::gfw::zuCameraPiece* camera_ = nullptr;
  std::unique_ptr<zu::amf::zuSceneManager> scene_;
  zu::cs::zuCutScenePiece* piece_ = nullptr;
  zuActorPiece* actor_ = nullptr;
  int frame_ = -1;
};

TEST_F(CutSceneFrames, AFrameOfEachCutMatchesItsReference) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::vector<std::vector<uint8_t>> frames;
  struct Row {
    int frame, cut;
    const char* reference;
  } rows[] = {{5, 0, "cutscene_cut0.png"}, {20, 1, "cutscene_cut1.png"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reference);
    stepTo(row.frame);
    EXPECT_EQ(piece_->currentCut(), row.cut);
    EXPECT_FALSE(actor_->isHide());
    frames.push_back(draw());
    // The engine's tests run in the engine's source folder.
    zvk::testing::compareWithReference(frames.back(), kCutSceneWidth, kCutSceneHeight,
                                       std::string("framework/tests/data/") + row.reference, row.reference);
  }
  // The second cut puts the bar elsewhere: a tenth of the frame or more changes.
  EXPECT_GT(renderer_frames::pixelsApart(frames[0], frames[1], 16), size_t(kCutSceneWidth) * kCutSceneHeight / 10);
}

}  // namespace

#endif  // !TOV_RODUVA
