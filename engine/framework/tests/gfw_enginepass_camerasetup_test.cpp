// The renderer's camera set-up into the deferred pass of the engine, which is the set-up interface
// itself: the values a camera hands over land where the pass's frame reads them (the current render
// path's view and main light, the pass's camera, shadow and effect values, the SSAO record, the
// switches), the frame mark is taken once a frame, a camera cut resets the histories, and the
// modifiers the renderer asks for are the stack's own, one per kind.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/camerasetup.h"
#include "zu/gfw/renderer.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/pbrrenderpath.h"
#include "zu/gfx/vignette.h"

namespace {

using zu::gfw::zuCameraParameters;
using zu::gfw::zuCameraPiece;
using zu::gfw::zuPassSwitch;
using zu::gfw::zuRendererSettings;
using zu::gfw::zuRenderFrameParams;

// Copies n floats into a vector so that one EXPECT_EQ compares a whole array and prints both sides
// when they differ. The comparison is exact, with no float tolerance, and n must not exceed the
// array behind the pointer.
std::vector<float> v(const float* values, size_t n) { return std::vector<float>(values, values + n); }

// The switches the finishing steps keep, in reach of the rows.
class InspectedPass final : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::cascadeDebug_;
  using zuPBRRenderingPass::dofEnabled_;
  using zuPBRRenderingPass::ezRenderingMode_;
  using zuPBRRenderingPass::fogEnabled_;
  using zuPBRRenderingPass::hslFogEnabled_;
  using zuPBRRenderingPass::sraaEnabled_;
  using zuPBRRenderingPass::ssaoColorBlendRatio_;
};

// A camera node set up into an engine pass that is set up on a windowless device.
class EnginePassCameraSetup : public SgDatabaseTest {
protected:
  // The order matters: the device must be up before the pass, which takes it in initialize, and
  // the target can only be wired once both exist. Tests then change the block, the settings or the
  // camera and call run().
  void SetUp() override {
    SgDatabaseTest::SetUp();
    // What this clears is not held by the fixture, so it is cleared before each test to keep one
    // test's set-ups from affecting the next.
    zu::gfw::zuResetCameraSetupWarnings();
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = 64;
    settings.height = 64;
    ASSERT_TRUE(device_->initialise(settings));
    pass_ = std::make_unique<InspectedPass>();
    ASSERT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, 64, 32}));
    node_ = zu::gfw::createCameraNode("camera");
    // A plain pointer to a piece of node_, good only while the node lives. TearDown destroys the
    // node, so nothing may use camera_ after that.
    camera_ = node_->getPiece<zuCameraPiece>();
    target_.device = device_;
    target_.pass = pass_.get();
    // The same 64 and 32 that initialize was given above. The device itself is 64 by 64, so the
    // two heights differ.
    target_.renderWidth = 64;
    target_.renderHeight = 32;
    settings_.colorLut.resize(4096);
  }
  // Takes things down in the reverse of their dependence: the node, then the pass, then the device
  // the pass was initialized with, then the base fixture. A test may already have called terminate
  // on the pass, as the modifier test does, so a second terminate has to be harmless.
  void TearDown() override {
    node_->destroy();
    node_.reset();
    pass_->terminate();
    pass_.reset();
    device_->present(true);
    device_->terminate();
    delete device_;
    SgDatabaseTest::TearDown();
  }
  // Looks the camera's parameter block up on each call and returns it by reference, so a test
  // writes straight into what the next run() reads.
  zuCameraParameters& block() { return *zu::gfw::findCameraParameters(camera_); }
  // One complete set-up from the current block, settings and camera piece. Nothing is reset
  // between calls: values written for one run are still there for the next.
  void run() { zu::gfw::zuApplyCameraParameters(target_, settings_, block(), *camera_, frame_); }
  // Asks the pass for its path again on each call, so an expectation sees the state after the
  // latest run().
  const zuPBRPathView& view() { return pass_->renderPath(0)->views_[0]; }

  // Given an empty list of textures. As the first member declared it is built before the others
  // and destroyed after them.
  gfx::testing::NamedTextures noFiles_{nullptr, {}};
  // Owned by hand: made in SetUp and deleted in TearDown, after the pass that uses it is gone.
  zuDevice* device_ = nullptr;
  std::unique_ptr<InspectedPass> pass_;
  zuGrab<zu::sg::zuNode> node_;
  zuCameraPiece* camera_ = nullptr;
  // Borrows the device and the pass as plain pointers. Its modifier pointers stay at their
  // defaults until a test fills them in.
  zu::gfw::zuCameraSetupTarget target_;
  zuRendererSettings settings_;
  zuRenderFrameParams frame_;
};

// Input values to what the pass keeps, one row per part of the set-up.
TEST_F(EnginePassCameraSetup, TheCamerasValuesLandWhereTheFrameReadsThem) {
  // A row writes its inputs with set, the loop below runs the set-up, and expect then checks the
  // pass.
  struct Row {
    const char* what;
    std::function<void(zuCameraParameters&, zuRendererSettings&)> set;
    std::function<void()> expect;
  };
  // The rows share one pass, one block and one settings object and run in this order, so what a
  // row writes stays in force for those after it. The off rows depend on that: the row before has
  // just switched the same things on. A new or moved row must set each value it checks.
  const std::vector<Row> rows = {
      {"camera into view 0 of the current path",
       [&](zuCameraParameters& p, zuRendererSettings&) {
         // The view is fed from two places: field of view, look-at and culling mask come from the
         // camera piece, the clip distances from the parameter block.
         camera_->setVFov(1.1f);
         camera_->lookAt({1, 2, 3, 1}, {4, 5, 6, 1}, {0, 0, 1, 0});
         camera_->setCullingMask(0x5u);
         p.cameraNearClip = 0.25f;
         p.cameraFarClip = 400.0f;
       },
       [&] {
         EXPECT_FLOAT_EQ(pass_->fieldOfView(), 1.1f);
         EXPECT_FLOAT_EQ(pass_->zNear(), 0.25f);
         EXPECT_FLOAT_EQ(pass_->zFar(), 400.0f);
         EXPECT_EQ(v(view().eye, 4), (std::vector<float>{1, 2, 3, 1}));
         EXPECT_EQ(v(view().aim, 4), (std::vector<float>{4, 5, 6, 1}));
         EXPECT_EQ(v(view().up, 4), (std::vector<float>{0, 0, 1, 0}));
         EXPECT_EQ(view().cullingMask, 0x5u);
       }},
      {"main light: direction, colour with intensity x global x directional scale, every light bit",
       [](zuCameraParameters& p, zuRendererSettings&) {
         p.lightDirection[0] = 1, p.lightDirection[1] = -2, p.lightDirection[2] = 3;
         p.lightColor[0] = 0.5f, p.lightColor[1] = 0.25f, p.lightColor[2] = 1;
         // The three factors multiply to 2 x 3 x 0.5 = 3, which lands in the fourth component of
         // the light colour. Red, green and blue are handed on unscaled.
         p.lightIntensity = 2, p.globalLightIntensity = 3, p.directionalLightIntesnsityScale = 0.5f;
       },
       [&] {
         EXPECT_EQ(v(pass_->getLightDirection(), 4), (std::vector<float>{1, -2, 3, 0}));
         EXPECT_EQ(v(pass_->getLightColor(), 4), (std::vector<float>{0.5f, 0.25f, 1, 3}));
         EXPECT_EQ(pass_->renderPath(0)->lightWord_, -1);
       }},
      {"the light manager's scales: a point light added after the set-up is premultiplied with them",
       [](zuCameraParameters& p, zuRendererSettings&) {
         // The spot scale differs from the point scale so that a mix-up shows: the point light
         // must come out as 2 x 0.5 x 3 = 3, where the spot scale would give 5.
         p.globalLightIntensity = 2, p.pointLightIntesnsityScale = 3, p.spotLightIntesnsityScale = 5;
       },
       [&] {
         // Clearing first makes the added light record 0. The scales are applied when a light is
         // added, which is why it is added here, after the run. The second clear keeps it out of
         // the later rows.
         pass_->clearLights();
         const float position[4] = {0, 1, 0, 1}, colour[4] = {1, 1, 1, 0.5f};
         pass_->addPointLight(position, colour, 0.0f, false, 4.0f, ~0u);   // the first slot after clearing
         EXPECT_FLOAT_EQ(pass_->getLightManager()->pointLights().records[0].intensity, 2 * 0.5f * 3);
         pass_->clearLights();
       }},
      {"rim light colour and switches",
       [](zuCameraParameters& p, zuRendererSettings&) {
         p.rimLightColor[0] = 0.1f, p.rimLightColor[1] = 0.2f, p.rimLightColor[2] = 0.3f, p.rimLightIntensity = 4;
         // Turns on switches 0, 3 and 6. The pattern is lopsided on purpose of order: copied
         // backwards it would read 1, 4 and 7 and fail.
         for (int i = 0; i < 8; ++i) p.rimLightSwitchs[i] = i % 3 == 0;
       },
       [&] {
         EXPECT_EQ(v(pass_->rimLightColor(), 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 4}));
         for (int i = 0; i < 8; ++i) EXPECT_EQ(pass_->rimLightSwitches()[i], i % 3 == 0 ? 1 : 0) << i;
       }},
      {"shadows: one cascade, the blur values and the soft-shadow values",
       [](zuCameraParameters& p, zuRendererSettings&) {
         p.shadowMapNum = 1, p.shadowFilterMode = 3;
         p.shadowBlurLimit = 0.02f, p.shadowBlurWidth = 0.004f, p.shadowBiasScale = 0.5f;
         p.softShadowParams[0] = 1, p.softShadowParams[1] = 12, p.softShadowParams[2] = 0.3f;
       },
       [&] {
         // A map count of 1 sets two values, shadows on and the single-map switch. The next row's
         // count of 0 must clear the first of them.
         EXPECT_EQ(pass_->shadowsOn(), 1);
         EXPECT_EQ(pass_->singleShadowMapOn(), 1);
         EXPECT_EQ(pass_->shadowFilterType(), 3);
         EXPECT_FLOAT_EQ(pass_->shadowBlurLimit(), 0.02f);
         EXPECT_FLOAT_EQ(pass_->shadowBlurWidth(), 0.004f);
         EXPECT_FLOAT_EQ(pass_->shadowBiasScale(), 0.5f);
       }},
      {"no shadow map turns shadows off",
       [](zuCameraParameters& p, zuRendererSettings&) { p.shadowMapNum = 0; },
       [&] { EXPECT_EQ(pass_->shadowsOn(), 0); }},
      {"the renderer's cascade-debug switch (pass flag 6) on",
       [](zuCameraParameters&, zuRendererSettings& s) { s.passFlag6 = 1; },
       [&] { EXPECT_TRUE(pass_->cascadeDebug_); }},
      {"and off",
       [](zuCameraParameters&, zuRendererSettings& s) { s.passFlag6 = 0; },
       [&] { EXPECT_FALSE(pass_->cascadeDebug_); }},
      {"switches, and SSS and motion blur kept off",
       [](zuCameraParameters& p, zuRendererSettings&) {
         // Lens flare and depth of field are asked for as off, while SSS and motion blur are asked
         // for as on. All four are expected off, but for different reasons.
         p.enableBloom = true, p.enableLensFlare = false, p.enableSRAA = true, p.enableSSRefrection = true;
         p.enableSSS = true, p.enableSSAO = true, p.enableDOF = false, p.enableMotionBlur = true;
       },
       [&] {
         EXPECT_TRUE(pass_->switchOn(zuPassSwitch::BLOOM));
         EXPECT_FALSE(pass_->switchOn(zuPassSwitch::LENS_FLARE));
         EXPECT_TRUE(pass_->switchOn(zuPassSwitch::SRAA));
         EXPECT_TRUE(pass_->switchOn(zuPassSwitch::SS_REFRACTION));
         // The block asked for this one, so a false here shows that the set-up overrides the
         // request. A plain copy would fail, and the same goes for motion blur below.
         EXPECT_FALSE(pass_->switchOn(zuPassSwitch::SSS));
         EXPECT_TRUE(pass_->switchOn(zuPassSwitch::SSAO));
         EXPECT_FALSE(pass_->switchOn(zuPassSwitch::DOF));
         EXPECT_FALSE(pass_->switchOn(zuPassSwitch::MOTION_BLUR));
       }},
      {"the finishing steps' own switches: ez mode, depth of field, SRAA, both fog layers, the blend ratio",
       [](zuCameraParameters& p, zuRendererSettings& s) {
         // The ez mode comes from the renderer's settings, the other values in this row from the
         // camera's block.
         s.enableEzRenderingMode = 1;
         p.enableDOF = true, p.enableSRAA = true, p.enableFog = true, p.enableHSLFog = true;
         p.aoColorBlendRatio = 0.375f;
       },
       [&] {
         EXPECT_TRUE(pass_->ezRenderingMode_);
         EXPECT_TRUE(pass_->dofEnabled_);
         EXPECT_TRUE(pass_->sraaEnabled_);
         EXPECT_TRUE(pass_->fogEnabled_);
         EXPECT_TRUE(pass_->hslFogEnabled_);
         EXPECT_FLOAT_EQ(pass_->ssaoColorBlendRatio_, 0.375f);
         // Depth of field and SRAA are kept twice, as members of the pass and as pass switches,
         // and the two must agree.
         EXPECT_TRUE(pass_->switchOn(zuPassSwitch::DOF));
         EXPECT_TRUE(pass_->switchOn(zuPassSwitch::SRAA));
       }},
      {"and off again",
       [](zuCameraParameters& p, zuRendererSettings& s) {
         s.enableEzRenderingMode = 0;
         // The row before left these on, so this one proves that the set-up writes false as well
         // as true.
         p.enableDOF = false, p.enableSRAA = false, p.enableFog = false, p.enableHSLFog = false;
       },
       [&] {
         EXPECT_FALSE(pass_->ezRenderingMode_);
         EXPECT_FALSE(pass_->dofEnabled_);
         EXPECT_FALSE(pass_->sraaEnabled_);
         EXPECT_FALSE(pass_->fogEnabled_);
         EXPECT_FALSE(pass_->hslFogEnabled_);
       }},
      {"SSAO over the pass's own record",
       [](zuCameraParameters& p, zuRendererSettings&) {
         // The camera supplies four of the record's eight values: radius and power go to slots 0
         // and 1, blur width and limit to slots 6 and 7. The 1, 15, 0.3 and 0.1 between them
         // belong to the pass and must survive the set-up.
         p.ssaoRadius = 2, p.ssaoPower = 3, p.ssaoBlurWidth = 4, p.ssaoBlurLimit = 5;
       },
       [&] { EXPECT_EQ(v(pass_->ssaoSettings(), 8), (std::vector<float>{2, 3, 1, 15, 0.3f, 0.1f, 4, 5})); }},
      {"motion-blur quality, one outside 0-2 refused",
       [](zuCameraParameters& p, zuRendererSettings&) { p.motionBlurQuality = 2; },
       [&] { EXPECT_EQ(pass_->motionBlurQuality(), 2u); }},
      {"level of detail less one",
       [](zuCameraParameters& p, zuRendererSettings&) { p.lodSelect = 3; },
       [&] { EXPECT_EQ(pass_->lodSelect(), 2); }},
      {"the renderer's settings: view kind, histogram (maximum raised), picker, scene bounds",
       [](zuCameraParameters&, zuRendererSettings& s) {
         s.renderKind = 12, s.renderKindParam0 = 7;
         // The maximum of 0.25 lies below the minimum of 0.5, so it cannot be kept as given. The
         // range comes out as 0.5 to 0.6, with the minimum untouched.
         s.showHistogram = 1, s.histogramMin = 0.5f, s.histogramMax = 0.25f;
         s.pickerU = 0.25f, s.pickerV = 0.75f;
         s.sceneBoundsMin[0] = -8, s.sceneBoundsMax[2] = 9;
       },
       [&] {
         EXPECT_EQ(pass_->viewKind(), 12);
         EXPECT_TRUE(pass_->histogramShown());
         EXPECT_EQ(v(pass_->histogramRange(), 2), (std::vector<float>{0.5f, 0.6f}));
         EXPECT_EQ(v(pass_->pickScales(), 2), (std::vector<float>{0.25f, 0.75f}));
         // Only x of the minimum and z of the maximum were written. The other axes keep the
         // settings' defaults of -1 and 1, and the fourth component is 1 in both.
         EXPECT_EQ(v(pass_->renderPath(0)->sceneMin_, 4), (std::vector<float>{-8, -1, -1, 1}));
         EXPECT_EQ(v(pass_->renderPath(0)->sceneMax_, 4), (std::vector<float>{1, 1, 9, 1}));
       }},
  };
  // The set-up runs once per row. The trace puts the row's label on a failure, and a failed EXPECT
  // does not stop the rows that follow.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.set(block(), settings_);
    run();
    row.expect();
  }
  // The motion-blur quality beyond 2 leaves the last one.
  block().motionBlurQuality = 3;
  run();
  EXPECT_EQ(pass_->motionBlurQuality(), 2u);
}

// The first set-up of a frame takes the frame mark and advances the frame number; later set-ups of
// the same frame (more cameras) leave both.
TEST_F(EnginePassCameraSetup, TheFrameMarkIsTakenOnceAFrame) {
  EXPECT_FALSE(pass_->frameSetUp());
  // Read from the pass instead of assumed, since only the step of one matters, not where the count
  // starts.
  const int32_t first = pass_->frameNumber();
  run();
  EXPECT_TRUE(pass_->frameSetUp());
  EXPECT_EQ(pass_->frameNumber(), first + 1);
  // Nothing between the two runs ends the frame, so the mark is still set and the number must stay
  // at first + 1.
  run();
  EXPECT_EQ(pass_->frameNumber(), first + 1);
}

// Both flags are lowered by hand first, so the test does not depend on how a new pass starts. An
// ordinary set-up must leave the history flag down; setCameraChanged must raise both flags at
// once, with no further set-up.
TEST_F(EnginePassCameraSetup, ACameraCutResetsBothHistories) {
  pass_->setHistoryReset(false);
  pass_->setSsrHistoryReset(false);
  run();
  EXPECT_FALSE(pass_->historyReset());
  pass_->setCameraChanged();
  EXPECT_TRUE(pass_->historyReset());
  EXPECT_TRUE(pass_->ssrHistoryReset());
}

// The modifiers the renderer asks for are the stack's, made on the first ask and the same after;
// FXAA and the vignette are their own classes. After terminate the stack answers nothing.
TEST_F(EnginePassCameraSetup, EachModifierKindIsTheStacksOneModifier) {
  // The order counts: the vignette sits at index 5, counting from radial blur at 0, and is picked
  // out below as first[5].
  const int32_t kinds[] = {zu::gfw::zuMODIFIER_RADIALBLUR, zu::gfw::zuMODIFIER_DIRECTIONALBLUR,
                           zu::gfw::zuMODIFIER_GRADE,      zu::gfw::zuMODIFIER_COLORCORRECT,
                           zu::gfw::zuMODIFIER_TONECURVE,  zu::gfw::zuMODIFIER_VIGNETTE,
                           zu::gfw::zuMODIFIER_FXAA,       zu::gfw::zuMODIFIER_NOISE};
  // Plain pointers to modifiers that belong to the pass's stack, kept to compare with the second
  // ask. They are not used after terminate.
  std::vector<zuStaticModifier*> first;
  for (int32_t kind : kinds) {
    zuStaticModifier* modifier = pass_->addModifier(kind);
    ASSERT_NE(modifier, nullptr) << kind;
    EXPECT_EQ(modifier->getType(), kind);
    first.push_back(modifier);
  }
  for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(pass_->addModifier(kinds[i]), first[i]) << kinds[i];
  // getType only shows the kind number, so the casts check that these two are really built as
  // their own classes.
  EXPECT_NE(dynamic_cast<zuFXAA*>(pass_->addModifier(zu::gfw::zuMODIFIER_FXAA)), nullptr);
  EXPECT_NE(dynamic_cast<zuVignette*>(pass_->addModifier(zu::gfw::zuMODIFIER_VIGNETTE)), nullptr);
  // A kind the stack does not know gives null instead of a general modifier.
  EXPECT_EQ(pass_->addModifier(9999), nullptr);

  // The camera's values reach them: the vignette is switched as the camera asks.
  target_.modifiers.vignette = first[5];
  // The set-up reaches the vignette through the pointer placed in the target, so without that
  // assignment the flag would have no modifier to act on here.
  block().vignetteEnable = true;
  run();
  EXPECT_TRUE(first[5]->isEnabled());
  // The target still points at the vignette from here on, so no set-up may run after this line.
  pass_->terminate();
  EXPECT_EQ(pass_->addModifier(zu::gfw::zuMODIFIER_FXAA), nullptr);
}

}  // namespace
