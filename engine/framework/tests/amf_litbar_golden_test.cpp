// Golden frames of the lit skinned bar through the engine's own path: an actor piece on a unit of the
// baked "lit_bar.scn" with its joints below it and its two light records made light pieces on the
// joints that carry them, its animator playing the baked bend in the scene manager's update, the
// renderer's light manager collecting the lights and the renderer drawing the camera's view on the
// software GPU. Frames 0, 15 and 29 of the bend, as the renderer draws them with nothing in the
// workspace, and with a workspace colour profile and IBL set applied.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/framework/tests/actor_scene.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/renderer_frame_readback.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/colorprofile.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/model.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/texturesave.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuLightPiece;

constexpr uint32_t kWidth = 320, kHeight = 180;

// What the workspace holds when the renderer sets up: nothing (its built-in image-based lighting and
// colour curve), or a warm profile "default.yaml" and one IBL set "studio" the camera asks for.
enum class Look { Plain, Graded };

// A 4 x 4 cube map of one colour per face order (+X, -X, +Y, -Y, +Z, -Z), as a ".txb".
std::string cubeTxb(const uint8_t (&faces)[6][3]) {
  std::vector<uint8_t> texels;
  for (const auto& f : faces)
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {f[0], f[1], f[2], 255});
  const std::vector<uint8_t> bytes = zuEncodeTxbImage("R8G8B8A8_UNORM", 4, 4, {texels}, true);
  return std::string(bytes.begin(), bytes.end());
}

// The graded workspace: the profile lifts the shadows toward blue and tints the light tones amber;
// the IBL set is a blue sky over a brown ground.
void writeGradedWorkspace(const TempWorkspace& ws) {
  ws.write("colorprofiles/default.yaml",
           "columns: [red, green, blue]\nrows: [[0, 4, 12], [40, 32, 30], [75, 62, 45], [100, 90, 70]]\n");
  const uint8_t sky[6][3] = {{110, 150, 220}, {110, 150, 220}, {150, 190, 255}, {90, 60, 30}, {110, 150, 220}, {110, 150, 220}};
  const uint8_t diffuse[6][3] = {{70, 90, 130}, {70, 90, 130}, {90, 120, 180}, {60, 40, 20}, {70, 90, 130}, {70, 90, 130}};
  ws.write("envmaps/studio_rad.txb", cubeTxb(sky));
  ws.write("envmaps/studio_irr.txb", cubeTxb(diffuse));
  ws.write("envmaps/studio.zuibl", "ibl_radiance: studio_rad.txb\nibl_irradiance: studio_irr.txb\n");
  ws.write("envmaps/envmaps.conf", "- {name: studio, filename: studio.zuibl}\n");
}

class LitBarFrames : public SgDatabaseTest {
protected:
  void TearDown() override {
    stop();
    SgDatabaseTest::TearDown();
  }

  // The workspace, the renderer reading it, the camera, and the actor with its lights playing the bend:
  // built by hand on a unit of the model, or (`loaded`) loaded by the actor loader as the runtime's
  // loads make it, hidden before it joins the scene and then shown.
  void start(Look look, bool loaded = false) {
    ws_ = std::make_unique<TempWorkspace>();
    if (look == Look::Graded) writeGradedWorkspace(*ws_);
    renderer_ = renderer_frames::startRenderer(kWidth, kHeight);
    ASSERT_NE(renderer_, nullptr);
    pass_ = renderer_->getGraphicsManager()->renderingPass();
    ASSERT_NE(pass_, nullptr);

    cameraNode_ = zu::gfw::createCameraNode("camera");
    camera_ = cameraNode_->getPiece<zu::gfw::zuCameraPiece>();
    camera_->lookAt({1.0f, 2.4f, 4.2f, 1}, {1.0f, 0.1f, 0, 1}, {0, 1, 0, 0});
    camera_->setZNear(0.1f);
    camera_->setZFar(100.0f);
    zu::amf::zuPostEffectPiece* fx = cameraNode_->getPiece<zu::amf::zuPostEffectPiece>();
    ASSERT_NE(fx, nullptr);
    // No directional light in the scene: the block's main light stays, dimmed so the bar's own two
    // lights are what the picture shows.
    fx->parameters()->lightIntensity = 0.3f;
    fx->parameters()->iblAmbientLightIntensity = 0.5f;
    if (look == Look::Graded) fx->setPendingIblName(zuInternedString("studio"));

    scene_ = std::make_unique<zu::amf::zuSceneManager>();
    if (loaded) {
      zuGrab<zu::sg::zuNode> node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/lit_bar").c_str());
      ASSERT_NE(node, nullptr);
      actor_ = node->getPiece<zuActorPiece>();
      actor_->setHide(true);
      scene_->addNode(node.get());
      actor_->setHide(false);
      zu::sg::zuTraverser walk(node.get());
      while (zuLightPiece* light = walk.nextPiece<zuLightPiece>()) lights_.push_back(light);
    } else {
      zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
      node->setName(zuInternedString("actor"));
      zuGrab<zuActorPiece> actor = zuActorPiece::create();
      actor->setOwner(node.get());
      actor->setModelUnit(unit("lit_bar.scn"));
      ASSERT_NE(actor->model(), nullptr);
      amf::testing::ActorScene::attachJoints(node.get(), actor.get());
      scene_->addNode(node.get());
      actor_ = actor.get();
      lights_ = amf::testing::placeModelLights(node.get(), actor_);
    }
    ASSERT_EQ(lights_.size(), 2u);
    for (zuLightPiece* light : lights_) {
      const bool spot = light->lightType() == zuLightPiece::SPOT;
      ASSERT_TRUE(spot || light->lightType() == zuLightPiece::POINT);
      EXPECT_STREQ(light->owner()->name().str(), spot ? "spot" : "lamp");
    }

    bend_ = zu::gfw::zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/lit_bar_bend.take").c_str());
    ASSERT_TRUE(bend_);
    zu::amf::zuAnimator* animator = actor_->getAnimator(true);
    zu::amf::zuAnimator::MotionDesc d;
    d.source = bend_.get();
    zuShortName16 name;
    name.assign("bend");
    animator->registerMotion(name, d);
    ASSERT_NE(animator->playMotion(name, 0, -1.0f, 1.0f), 0u);
    frame_ = -1;
  }

  // The scene (whose shown actor the renderer draws each frame), the camera and the renderer go.
  void stop() {
    actor_ = nullptr;
    lights_.clear();
    if (renderer_ && renderer_->getLightManager()) renderer_->getLightManager()->collect(nullptr);
    scene_.reset();
    if (cameraNode_) cameraNode_->destroy();
    cameraNode_ = nullptr;
    camera_ = nullptr;
    bend_ = nullptr;
    holder_ = nullptr;
    if (renderer_) {
      renderer_->getGraphicsManager()->purgeModelResources();
      renderer_->terminate();
    }
    renderer_.reset();
    pass_ = nullptr;
    ws_.reset();
  }

  zuGrab<zu::gfw::zuModelUnit> unit(const char* name) {
    zu::gfw::zuGraphicsManager* manager = renderer_->getGraphicsManager();
    const std::string path = std::string(QEL_BAKED_SCENES_DIR) + "/" + name;
    zuFileKey key;
    zuFileProvider::findEntry(key, path.c_str());
    holder_ = manager->loadModelResource(key, amf::testing::bakedScene(name), QEL_BAKED_SCENES_DIR.c_str(), path.c_str());
    return manager->createModelUnit(key, path.c_str());
  }

  // Steps the scene a frame (2000 ticks) at a time until the bend shows `frame`; the first update
  // samples the bend's first tick.
  void stepTo(int frame) {
    while (frame_ < frame) {
      scene_->update(frame_ < 0 ? 0 : 2000);
      ++frame_;
    }
  }

  // One frame as the runtime draws it: the lights collected below the scene root, the camera's set-up
  // with them, the pass's view copied to the back buffer. Its RGBA bytes, alpha opaque.
  std::vector<uint8_t> draw() {
    return renderer_frames::drawLitFrame(*renderer_, camera_, scene_->getRoot(), kWidth, kHeight);
  }

  std::unique_ptr<TempWorkspace> ws_;
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  ::zuPBRRenderingPass* pass_ = nullptr;
  zuGrab<zu::sg::zuNode> cameraNode_;
  zu::gfw::zuCameraPiece* camera_ = nullptr;
  std::unique_ptr<zu::amf::zuSceneManager> scene_;
  zuGrab<zu::gfw::zuModelResourceHolder> holder_;
  zuActorPiece* actor_ = nullptr;
  std::vector<zuLightPiece*> lights_;
  zuGrab<zu::gfw::zuMotionSource> bend_;
  int frame_ = -1;
};

// The engine's tests run in the engine's source folder.
std::string referencePath(const std::string& name) { return "framework/tests/data/" + name; }

TEST_F(LitBarFrames, TheBendLitByItsJointLightsMatchesTheReferences) {
  struct Row {
    Look look;
    const char* stem;
  };
  std::vector<std::vector<uint8_t>> plain;
  for (const Row& r : {Row{Look::Plain, "litbar_plain"}, Row{Look::Graded, "litbar_graded"}}) {
    SCOPED_TRACE(r.stem);
    ASSERT_NO_FATAL_FAILURE(start(r.look));
    std::vector<std::vector<uint8_t>> frames;
    for (int frame : {0, 15, 29}) {
      stepTo(frame);
      frames.push_back(draw());
      const std::string name = std::string(r.stem) + "_" + std::to_string(frame) + ".png";
      zvk::testing::compareWithReference(frames.back(), kWidth, kHeight, referencePath(name), name.c_str());
    }
    // The bend moves the bar and the lamp on its second bone between the frames.
    const size_t hundredth = size_t(kWidth) * kHeight / 100;
    EXPECT_GT(renderer_frames::pixelsApart(frames[0], frames[1], 16), hundredth);
    EXPECT_GT(renderer_frames::pixelsApart(frames[1], frames[2], 16), hundredth);
    if (r.look == Look::Plain) {
      EXPECT_EQ(renderer_->currentIBL(), -1);
      plain = frames;
    } else {
      EXPECT_EQ(renderer_->currentIBL(), 0);
      EXPECT_FALSE(renderer_->getColorProfiles()->pending());
      // The profile and the IBL set change the whole picture.
      for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_GT(renderer_frames::pixelsApart(frames[i], plain[i], 16), size_t(kWidth) * kHeight / 2) << i;
    }
    stop();
  }
}

// The bar as the actor loader makes it (its meshes on their joints' nodes, its lights made from the
// model's records) draws the same frames as the bar built by hand.
TEST_F(LitBarFrames, TheLoadedBarMatchesTheSameReferences) {
  ASSERT_NO_FATAL_FAILURE(start(Look::Plain, true));
  for (int frame : {0, 15, 29}) {
    stepTo(frame);
    const std::string name = "litbar_plain_" + std::to_string(frame) + ".png";
    zvk::testing::compareWithReference(draw(), kWidth, kHeight, referencePath(name), name.c_str());
  }
}

// The references show the bar's own lights: with both switched off the same frame loses them.
TEST_F(LitBarFrames, WithoutItsLightsTheFrameIsAnother) {
  ASSERT_NO_FATAL_FAILURE(start(Look::Plain));
  stepTo(0);
  const std::vector<uint8_t> lit = draw();
  for (zuLightPiece* light : lights_) light->setActive(false);
  const std::vector<uint8_t> unlit = draw();
  // The spot's pool and the lamp's glow on the floor: a tenth of the frame or more is brighter by
  // more than 24 levels in some channel.
  size_t brighter = 0;
  for (size_t i = 0; i < lit.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (int(lit[i + k]) - int(unlit[i + k]) > 24) {
        ++brighter;
        break;
      }
  EXPECT_GT(brighter, size_t(kWidth) * kHeight / 10);
}

// The renderer's 3-D draw mode is the pass's render mode: the light-weight mode (1) draws the bar and
// its floor shading themselves, without the deferred lighting (another picture, and not the path's
// empty frame that the hidden actor leaves); the full mode then draws the full frame again.
TEST_F(LitBarFrames, TheLightWeightDrawModeDrawsTheBarAnotherWay) {
  ASSERT_NO_FATAL_FAILURE(start(Look::Plain));
  stepTo(0);
  const std::vector<uint8_t> full = draw();
  renderer_->set3DDrawMode(tov3DDrawMode(1));
  ASSERT_EQ(pass_->renderMode(), 1u);
  const std::vector<uint8_t> light = draw();
  actor_->setHide(true);
  const std::vector<uint8_t> empty = draw();
  actor_->setHide(false);
  renderer_->set3DDrawMode(tov3DDrawMode(0));
  ASSERT_EQ(pass_->renderMode(), 0u);
  const std::vector<uint8_t> again = draw();
  const size_t pixels = size_t(kWidth) * kHeight;
  EXPECT_GT(renderer_frames::pixelsApart(full, light, 16), pixels / 10);
  EXPECT_GT(renderer_frames::pixelsApart(light, empty, 16), pixels / 10);
  EXPECT_LT(renderer_frames::pixelsApart(full, again, 16), pixels / 100);
}

}  // namespace
