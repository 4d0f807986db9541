/*
 * Tests how a camera's parameter block, the renderer settings and the frame parameters are turned
 * into writes on a rendering pass and its modifiers. The first fixture runs
 * zuApplyCameraParameters against a pass that records its calls and values, so order, values and
 * switches are checked without a device. Two of its tests then put the modifier stack's own
 * modifiers, on a real device, in place of some recording ones to see what each keeps. The second
 * fixture goes through the renderer's prepareFrame into its deferred pass, where the piece's own
 * changes, the fixed gamma and the default block come in. A typical test edits the block, runs the
 * set-up and reads the records; the block and settings must be changed before the run, because the
 * set-up reads them then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/passsetuprecord.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/camerasetup.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: built in both engine builds; the set-up is the same in each
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/directionalblurmodifier.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/vignette.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::gfw::zuCameraParameters;
using zu::gfw::zuCameraPiece;
using zu::gfw::zuModifierRecord;
using zu::gfw::zuPassSetupRecord;
using zu::gfw::zuPassSwitch;
using zu::gfw::zuRecordingModifier;
using zu::gfw::zuRendererSettings;
using zu::gfw::zuRenderFrameParams;

// The Japanese text says that a post effect which does not work at present was asked for, followed
// by the effect's name. The warning test looks these lines up in the captured log, so the wording
// here and in the set-up has to change together.
constexpr const char* kSSSWarning = "現在機能しないポストエフェクトを有効にしようとしました: SSS";
constexpr const char* kMotionBlurWarning = "現在機能しないポストエフェクトを有効にしようとしました: MotionBlur";

// Copies n floats out of a raw array so that EXPECT_EQ compares, and on failure prints, the whole
// group at once. The array must hold at least n values; nothing checks it.
std::vector<float> v(const float* values, size_t n) { return std::vector<float>(values, values + n); }
// Drops the fourth component, so the camera rows compare positions and directions by x, y and z
// and say nothing about w.
std::vector<float> camerasetupXyz(const zuVector& p) { return {p.x, p.y, p.z}; }
// Uses the enumerator's number as the index into the recorded switches, so the enumerators have to
// stay in step with that array.
bool sw(const zuPassSetupRecord& r, zuPassSwitch which) { return r.switches[int(which)]; }

// Everything one set-up reads, with the values a test changes before running it.
struct Inputs {
  zuCameraParameters& p;
  zuRendererSettings& s;
  zuCameraPiece& camera;
  zuRenderFrameParams& frame;
};

// What the pass and its modifiers received.
struct Received {
  const zuPassSetupRecord& r;
  const zuModifierRecord& fxaa;
  const zuModifierRecord& noise;
  const zuModifierRecord& colorCorrect;
  const zuModifierRecord& grade;
  const zuModifierRecord& vignette;
  const zuModifierRecord& radialBlur;
  const zuModifierRecord& directionalBlur;
};

// A camera node (camera and post-effect piece) set up into a pass that records what it receives,
// with the seven modifiers the renderer hands over, taken from the pass's stack by type code.
class CameraSetup : public SgDatabaseTest {
protected:
  static constexpr uint32_t kWidth = 640, kHeight = 360;
  void SetUp() override {
    SgDatabaseTest::SetUp();
    // The unsupported-effect warnings are given once per process, and other tests here ask for
    // those effects too. Without this reset, the test that counts the lines would depend on which
    // test ran before it.
    zu::gfw::zuResetCameraSetupWarnings();
    node_ = zu::gfw::createCameraNode("camera");
    camera_ = node_->getPiece<zuCameraPiece>();
    pass_ = std::make_unique<zu::gfw::zuRecordingPassSetup>();
    // Starts from a fresh target, so a modifier pointer that an earlier SetUp or a test put there
    // does not carry over to the next set-up.
    target_ = zu::gfw::zuCameraSetupTarget{};
    target_.pass = pass_.get();
    target_.renderWidth = kWidth;
    target_.renderHeight = kHeight;
    // Bound by reference so that the pointers below go into target_ itself. The set-up writes to
    // the modifiers through these seven pointers, while the tests read the same modifiers back
    // from the pass by type code.
    zu::gfw::zuCameraSetupModifiers& m = target_.modifiers;
    m.radialBlur = pass_->addModifier(zu::gfw::zuMODIFIER_RADIALBLUR);
    m.directionalBlur = pass_->addModifier(zu::gfw::zuMODIFIER_DIRECTIONALBLUR);
    m.grade = pass_->addModifier(zu::gfw::zuMODIFIER_GRADE);
    m.colorCorrect = pass_->addModifier(zu::gfw::zuMODIFIER_COLORCORRECT);
    m.vignette = pass_->addModifier(zu::gfw::zuMODIFIER_VIGNETTE);
    m.fxaa = pass_->addModifier(zu::gfw::zuMODIFIER_FXAA);
    m.noise = pass_->addModifier(zu::gfw::zuMODIFIER_NOISE);
    settings_ = zuRendererSettings{};
    // Gives the colour table its 4096 entries. The colour profile row writes entries 0 and 4095,
    // which would be out of bounds on an empty vector.
    settings_.colorLut.resize(4096);
    frame_ = zuRenderFrameParams{};
  }
  // Takes things down in the reverse of SetUp: the node, then the pass, then the database
  // underneath. camera_ is a raw pointer into the node and is stale from here until the next SetUp
  // assigns it again; the table test relies on this pair being callable repeatedly.
  void TearDown() override {
    node_->destroy();
    node_.reset();
    pass_.reset();
    SgDatabaseTest::TearDown();
  }
  // Looks the block up from the camera on each call. The result is dereferenced unchecked, which
  // holds because createCameraNode gives the node a block along with the camera.
  zuCameraParameters& block() { return *zu::gfw::findCameraParameters(camera_); }
  // One complete set-up with the fixture's present inputs. It does not end the frame, so a second
  // call counts as another camera in the same frame unless the test calls endFrameSetUp in
  // between.
  void run() { zu::gfw::zuApplyCameraParameters(target_, settings_, block(), *camera_, frame_); }
  // Finds the modifier in the pass by type code, not through target_. When a test points target_
  // at another modifier, this still reads the recording one.
  const zuModifierRecord& mod(int32_t type) { return pass_->modifier(type)->received(); }
  Received received() {
    using namespace zu::gfw;
    return Received{pass_->received(),          mod(zuMODIFIER_FXAA),     mod(zuMODIFIER_NOISE),
                    mod(zuMODIFIER_COLORCORRECT), mod(zuMODIFIER_GRADE),    mod(zuMODIFIER_VIGNETTE),
                    mod(zuMODIFIER_RADIALBLUR),   mod(zuMODIFIER_DIRECTIONALBLUR)};
  }

  zuGrab<zu::sg::zuNode> node_;
  zuCameraPiece* camera_ = nullptr;
  std::unique_ptr<zu::gfw::zuRecordingPassSetup> pass_;   // records what it receives
  zu::gfw::zuCameraSetupTarget target_;
  zuRendererSettings settings_;
  zuRenderFrameParams frame_;
};

// The writes in their order, step by step.
TEST_F(CameraSetup, TheStepsWriteInTheirOrder) {
  // Both blurs on and a colour profile marked as written bring out the writes that depend on a
  // condition, so the list below is the longest sequence of this test.
  block().radialBlurEnable = true;
  block().directionalBlurEnable = true;
  settings_.colorLutDirty = 1;
  run();
  // One inner list per step of the set-up, in order. Names with a prefix such as "FXAA." are
  // writes to a modifier, the rest go to the pass. The four colour ranges alternate between
  // ColorCorrect and Grade, range by range, after both have received their limits.
  const std::vector<std::vector<std::string>> steps = {
      {"beginFrameSetUp"},
      {"setFieldOfView", "setClipDistances", "setEye", "setAim", "setUpVector", "setCullingMask"},
      {"setLightDirection", "setLightColor", "setLightWord"},
      {"setRimLight", "setRimLightSwitches"},
      {"setImageBasedLighting"},
      {"setLightIntensityScales"},
      {"setGamma", "setExposure", "setShadowFilterMode", "setShadowBlurEnabled", "setShadows", "setPassFlag(6)"},
      {"setShadowColorCorrect"},
      {"setShadowBlur"},
      {"FXAA.setEnabled", "setSwitch(BLOOM)", "setSwitch(LENS_FLARE)", "setSwitch(SRAA)", "setSwitch(SS_REFRACTION)"},
      {"setSwitch(SSS)"},
      {"setSwitch(SSAO)", "setSwitch(DOF)", "setViewCulling", "setPassFlag(2)"},
      {"setDenoise"},
      {"setLightShaft"},
      {"setFogLayer(0)"},
      {"setFogLayer(1)"},
      {"setVolumetricFog"},
      {"setSSAOSettings"},
      {"Noise.setEnabled", "Noise.setNoise"},
      {"setBloomValues", "setLensFlareColors", "setBloomQuality"},
      {"ColorCorrect.setColorCorrectLimits", "Grade.setGradeLimits", "ColorCorrect.setColorCorrectRange",
       "Grade.setGradeRange", "ColorCorrect.setColorCorrectRange", "Grade.setGradeRange",
       "ColorCorrect.setColorCorrectRange", "Grade.setGradeRange", "ColorCorrect.setColorCorrectRange",
       "Grade.setGradeRange"},
      {"setGlareType", "setGlareScale", "setGlareBrightScale"},
      {"Vignette.setEnabled", "Vignette.setVignette"},
      {"RadialBlur.setEnabled", "RadialBlur.setRadialBlur", "DirectionalBlur.setEnabled",
       "DirectionalBlur.setDirectionalBlur", "DirectionalBlur.setDirectionalBlurTexture"},
      {"setBrightMax", "setSSS", "setAOColorBlendRatio", "setFrameTime"},
      {"setSwitch(MOTION_BLUR)", "setMotionBlur"},
      {"setDepthOfField"},
      {"setSRAA"},
      {"setLevelOfDetail"},
      {"setPassFlag(0)", "setPassFlag(1)", "setPassFlag(5)", "setObjectIdPick"},
      {"setLensDirt"},
      {"setSceneBounds"},
      {"setSkyEnabled", "setEzRenderingMode", "setHistogram", "setRenderKind", "setPickerUV"},
      {"setColorProfile"},
  };
  // Guards the table itself: a step split, merged or dropped while editing the list stops the test
  // here, before the flattened comparison, which no longer sees where one step ends and the next
  // begins.
  ASSERT_EQ(steps.size(), 34u);
  std::vector<std::string> expected;
  // Flattens the steps into a single sequence, because the pass records plain call names without
  // step boundaries.
  for (const auto& step : steps) expected.insert(expected.end(), step.begin(), step.end());
  EXPECT_EQ(pass_->receivedCalls(), expected);

  // Blurs that are off get their switch only; no colour profile is uploaded while none was written.
  block().radialBlurEnable = false;
  block().directionalBlurEnable = false;
  settings_.colorLutDirty = 0;
  pass_->endFrameSetUp();   // the frame's set-up ends as the pass renders
  run();
  const std::vector<std::string> calls = pass_->receivedCalls();
  // The four missing calls are RadialBlur.setRadialBlur, DirectionalBlur.setDirectionalBlur,
  // DirectionalBlur.setDirectionalBlurTexture and setColorProfile. The two setEnabled calls stay,
  // since a blur that was on has to be told that it is off now.
  EXPECT_EQ(calls.size(), expected.size() - 4);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RadialBlur.setEnabled"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DirectionalBlur.setEnabled"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "setColorProfile"), 0);
}

// Input values to what the pass and its modifiers received, one row per step (or part of a step).
TEST_F(CameraSetup, EachStepHandsItsValuesOver) {
  // A row is a name for the failure trace, a change to the defaults and a check of what arrived.
  // Rows do not depend on each other, and a step may have several rows, as step 24 has for blurs
  // on and off.
  struct Row {
    const char* step;
    std::function<void(Inputs&)> set;
    std::function<void(const Received&)> expect;
  };
  // The inputs within a row are mostly distinct numbers, so two values exchanged on the way, or a
  // value taken from the wrong field, make the comparison fail. Most are compared exactly, which
  // also shows that they are passed on without scaling.
  const std::vector<Row> rows = {
      {"2 camera",
       [](Inputs& in) {
         // Field of view, position and culling mask come from the camera piece, while the clip
         // distances come from the parameter block. A change to either side has to keep this
         // split.
         in.camera.setVFov(1.1f);
         in.camera.lookAt({1, 2, 3, 1}, {4, 5, 6, 1}, {0, 0, 1, 0});
         in.camera.setCullingMask(0x5u);
         in.p.cameraNearClip = 0.25f;
         in.p.cameraFarClip = 400.0f;
       },
       [](const Received& o) {
         EXPECT_FLOAT_EQ(o.r.vfov, 1.1f);
         EXPECT_FLOAT_EQ(o.r.znear, 0.25f);
         EXPECT_FLOAT_EQ(o.r.zfar, 400.0f);
         EXPECT_EQ(camerasetupXyz(o.r.eye), (std::vector<float>{1, 2, 3}));
         EXPECT_EQ(camerasetupXyz(o.r.aim), (std::vector<float>{4, 5, 6}));
         EXPECT_EQ(camerasetupXyz(o.r.up), (std::vector<float>{0, 0, 1}));
         EXPECT_EQ(o.r.cullingMask, 0x5u);
       }},
      {"3 main light: intensity x global x directional scale; every light bit",
       [](Inputs& in) {
         // A direction that is not of unit length arrives unchanged as (1, -2, 3); unlike the
         // volumetric fog layers further down, the main light is not normalised by the set-up.
         in.p.lightDirection[0] = 1, in.p.lightDirection[1] = -2, in.p.lightDirection[2] = 3;
         in.p.lightColor[0] = 0.5f, in.p.lightColor[1] = 0.25f, in.p.lightColor[2] = 1;
         // 2 x 3 x 0.5 gives the expected intensity of 3. The colour stays separate and is not
         // multiplied by it.
         in.p.lightIntensity = 2, in.p.globalLightIntensity = 3, in.p.directionalLightIntesnsityScale = 0.5f;
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.lightDirection, 3), (std::vector<float>{1, -2, 3}));
         EXPECT_EQ(v(o.r.lightColor, 3), (std::vector<float>{0.5f, 0.25f, 1}));
         EXPECT_FLOAT_EQ(o.r.lightIntensity, 3.0f);
         EXPECT_EQ(o.r.lightWord, 0xFFFFFFFFu);
       }},
      {"4 rim light",
       [](Inputs& in) {
         in.p.rimLightColor[0] = 0.1f, in.p.rimLightColor[1] = 0.2f, in.p.rimLightColor[2] = 0.3f;
         in.p.rimLightIntensity = 4, in.p.rimLightRingRadius = 5, in.p.rimLightRingDistance = 6;
         in.p.rimLightRingLookAtOffset = 7, in.p.rimLightRingAngle = 45;
         // Even entries on and odd ones off, so a shift by one place or a single switch copied to
         // all eight would be caught.
         for (int i = 0; i < 8; ++i) in.p.rimLightSwitchs[i] = i % 2 == 0;
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.rimLight, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 4}));
         EXPECT_EQ(v(o.r.rimRing, 4), (std::vector<float>{5, 6, 7, 45}));
         for (int i = 0; i < 8; ++i) EXPECT_EQ(o.r.rimSwitches[i], i % 2 == 0) << i;
       }},
      {"5 image-based lighting",
       [](Inputs& in) {
         // Both switches are turned off while the two intensities are set: the intensities go over
         // even when the lighting they belong to is off.
         in.p.enableIBL = false, in.p.enableSpecular = false;
         in.p.iblAmbientLightIntensity = 0.4f, in.p.iblReflectionIntensity = 0.6f;
       },
       [](const Received& o) {
         EXPECT_FALSE(o.r.ibl);
         EXPECT_FALSE(o.r.specular);
         EXPECT_FLOAT_EQ(o.r.iblAmbient, 0.4f);
         EXPECT_FLOAT_EQ(o.r.iblReflection, 0.6f);
       }},
      {"6 light intensity scales",
       [](Inputs& in) {
         // The global intensity and the directional scale are sent here as they are, although step
         // 3 has already multiplied them into the main light's intensity. The seven values have a
         // fixed order: global, directional, point, spot, area, IES, projective spot.
         in.p.globalLightIntensity = 1.5f, in.p.directionalLightIntesnsityScale = 2;
         in.p.pointLightIntesnsityScale = 3, in.p.spotLightIntesnsityScale = 4, in.p.areaLightIntesnsityScale = 5;
         in.p.iesLightIntesnsityScale = 6, in.p.projectiveSpotLightIntesnsityScale = 7;
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.intensityScales, 7), (std::vector<float>{1.5f, 2, 3, 4, 5, 6, 7}));
       }},
      {"7 gamma from the settings, exposure, shadow mode and blur switch, passFlag6",
       [](Inputs& in) {
         // Gamma is read from the renderer settings, not from the block. Here 1.8 reaches the pass
         // unchanged; the fixed 2.2 seen in the renderer test below is put in place by the
         // renderer, not by this set-up.
         in.s.gamma = 1.8f, in.p.exposure = 1.25f, in.p.shadowFilterMode = 3, in.p.enableShadowBlur = true;
         in.s.passFlag6 = 1;
       },
       [](const Received& o) {
         EXPECT_FLOAT_EQ(o.r.gamma, 1.8f);
         EXPECT_FLOAT_EQ(o.r.exposure, 1.25f);
         EXPECT_EQ(o.r.shadowFilterMode, 3);
         EXPECT_TRUE(o.r.shadowBlurEnabled);
         // The row leaves the number of shadow maps at its default, which gives shadows with more
         // than one cascade. The other counts have a test of their own further down.
         EXPECT_TRUE(o.r.shadows);
         EXPECT_FALSE(o.r.singleCascade);
         EXPECT_TRUE(o.r.passFlags[6]);
       }},
      {"8 shadow colour correction",
       [](Inputs& in) { in.p.shadowhue = 0.1f, in.p.shadowsaturation = 0.2f, in.p.shadowbrightness = 0.3f; },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.shadowColorCorrect, 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
       }},
      {"9 shadow blur, bias and the three soft-shadow values",
       [](Inputs& in) {
         in.p.shadowBlurLimit = 0.2f, in.p.shadowBlurWidth = 0.004f, in.p.shadowBiasScale = 0.002f;
         in.p.softShadowParams[0] = 1, in.p.softShadowParams[1] = 2, in.p.softShadowParams[2] = 3;
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.shadowBlur, 3), (std::vector<float>{0.2f, 0.004f, 0.002f}));
         EXPECT_EQ(v(o.r.softShadow, 3), (std::vector<float>{1, 2, 3}));
       }},
      {"10-12 FXAA and the pass switches; SSS stays off",
       [](Inputs& in) {
         // FXAA is switched off and the others on, and SSS is asked for as well. The request for
         // SSS has to end in a switch that is off, whatever the block says.
         in.p.enableFXAA = false, in.p.enableBloom = true, in.p.enableLensFlare = true, in.p.enableSRAA = true;
         in.p.enableSSRefrection = true, in.p.enableSSS = true, in.p.enableSSAO = true, in.p.enableDOF = true;
         in.s.viewCulling = 0, in.s.passFlag2 = 0;
       },
       [](const Received& o) {
         EXPECT_FALSE(o.fxaa.enabled);
         // Exactly one write: the switch is set once per set-up, and no later step touches it
         // again.
         EXPECT_EQ(o.fxaa.enabledWrites, 1u);
         for (zuPassSwitch s : {zuPassSwitch::BLOOM, zuPassSwitch::LENS_FLARE, zuPassSwitch::SRAA,
                                zuPassSwitch::SS_REFRACTION, zuPassSwitch::SSAO, zuPassSwitch::DOF})
           EXPECT_TRUE(sw(o.r, s)) << int(s);
         EXPECT_FALSE(sw(o.r, zuPassSwitch::SSS));
         EXPECT_FALSE(o.r.viewCulling);
         EXPECT_FALSE(o.r.passFlags[2]);
       }},
      {"13 denoise", [](Inputs& in) { in.p.enableDenoise = false, in.p.denoiseLimit = 0.05f; },
       [](const Received& o) {
         EXPECT_FALSE(o.r.denoise);
         EXPECT_FLOAT_EQ(o.r.denoiseLimit, 0.05f);
       }},
      {"14 light shaft; the task's spare value 0",
       [](Inputs& in) {
         // The start value is kept apart from the other four, which arrive as end, density,
         // intensity and distance in that order.
         in.p.enableLightShaft = true, in.p.lightShaftStart = 1, in.p.lightShaftEnd = 2, in.p.lightShaftDensity = 3;
         in.p.lightShaftIntensity = 4, in.p.lightShaftDistance = 5, in.p.lightShaftAlpha = 0.5f;
       },
       [](const Received& o) {
         EXPECT_TRUE(o.r.lightShaft);
         EXPECT_FLOAT_EQ(o.r.lightShaftStart, 1);
         EXPECT_EQ(v(o.r.lightShaftValues, 4), (std::vector<float>{2, 3, 4, 5}));
         EXPECT_FLOAT_EQ(o.r.lightShaftAlpha, 0.5f);
         EXPECT_FLOAT_EQ(o.r.lightShaftSpare, 0);
       }},
      {"15 standard fog, colour with alpha 1",
       [](Inputs& in) {
         in.p.enableFog = true, in.p.fogStart = 1, in.p.fogEnd = 2, in.p.fogPower = 3, in.p.heightFogStart = 4;
         in.p.heightFogEnd = 5, in.p.heightFogPower = 6, in.p.fogSkyRatio = 7, in.p.fogBlendRatio = 8;
         // The block holds three colour components; the set-up adds the fourth as 1, and the
         // intensity travels on its own instead of being put into alpha.
         in.p.fogColor[0] = 0.1f, in.p.fogColor[1] = 0.2f, in.p.fogColor[2] = 0.3f, in.p.fogIntensity = 9;
       },
       [](const Received& o) {
         const auto& f = o.r.fog[0];
         EXPECT_TRUE(f.enabled);
         EXPECT_EQ((std::vector<float>{f.start, f.end, f.power, f.heightStart, f.heightEnd, f.heightPower,
                                       f.skyRatio, f.blendRatio, f.intensity}),
                   (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
         EXPECT_EQ(v(f.color, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
       }},
      {"16 HSL fog",
       [](Inputs& in) {
         in.p.enableHSLFog = true, in.p.hslFogStart = 1, in.p.hslFogEnd = 2, in.p.hslFogPower = 3;
         in.p.hslHeightFogStart = 4, in.p.hslHeightFogEnd = 5, in.p.hslHeightFogPower = 6;
         in.p.hslFogSkyRatio = 7, in.p.hslFogBlendRatio = 8;
         in.p.hslFogHue = 0.1f, in.p.hslFogSaturation = 0.2f, in.p.hslFogBrightness = 0.3f;
       },
       [](const Received& o) {
         // Layer 1 shares its distance and height values with the standard fog in layer 0, but
         // carries hue, saturation and brightness as three separate numbers.
         const auto& f = o.r.fog[1];
         EXPECT_TRUE(f.enabled);
         EXPECT_EQ((std::vector<float>{f.start, f.end, f.power, f.heightStart, f.heightEnd, f.heightPower,
                                       f.skyRatio, f.blendRatio, f.hue, f.saturation, f.brightness}),
                   (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 0.1f, 0.2f, 0.3f}));
       }},
      {"17 volumetric fog: unit directions, a zero direction a still layer (0, 0, 0)",
       [](Inputs& in) {
         in.p.enableVolumetricFog = true, in.p.vlFogStart = 1, in.p.vlFogEnd = 2, in.p.vlFogPower = 3;
         in.p.vlHeightFogStart = 4, in.p.vlHeightFogEnd = 5, in.p.vlHeightFogPower = 6;
         in.p.vlFogLimit = 7, in.p.vlFogRatio = 8;
         for (int n = 0; n < 3; ++n) {
           // Only the first component is changed, so the expected colours show the block's default
           // of 1 in the other two and the alpha of 1 added by the set-up.
           in.p.vlFogColor[n][0] = 0.1f * float(n + 1);
           in.p.vlFogSpeed[n] = 10.0f + float(n), in.p.vlFogFrequency[n] = 20.0f + float(n);
           in.p.vlFogDensity[n] = 30.0f + float(n), in.p.vlFogShadowEffect[n] = 40.0f + float(n);
         }
         // Length 5, so (0, 3, 4) becomes (0, 0.6, 0.8).
         in.p.vlFogDir[0][0] = 0, in.p.vlFogDir[0][1] = 3, in.p.vlFogDir[0][2] = 4;
         // A zero direction has no length to divide by. It has to come out as exactly zero
         // movement and not as NaN, which a plain division would give.
         in.p.vlFogDir[1][0] = 0, in.p.vlFogDir[1][1] = 0, in.p.vlFogDir[1][2] = 0;
         // layer 2 keeps its default (-1, 0, -1), which is not of unit length
       },
       [](const Received& o) {
         const auto& f = o.r.volumetricFog;
         EXPECT_TRUE(f.enabled);
         EXPECT_EQ((std::vector<float>{f.start, f.end, f.power, f.heightStart, f.heightEnd, f.heightPower, f.limit,
                                       f.ratio}),
                   (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
         // The default (-1, 0, -1) has length sqrt(2), and 1 / sqrt(2) equals sqrt(0.5), about
         // 0.7071.
         const float h = std::sqrt(0.5f);
         const std::vector<std::vector<float>> dirs = {{0, 0.6f, 0.8f}, {0, 0, 0}, {-h, 0, -h}};
         for (int n = 0; n < 3; ++n) {
           EXPECT_EQ(v(f.color[n], 4), (std::vector<float>{0.1f * float(n + 1), 1, 1, 1})) << n;
           // Normalising rounds, so the directions are compared within a tolerance, while the
           // values around them are plain copies and compared exactly.
           for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.layers[n].direction[i], dirs[n][i], 1e-6f) << n << " " << i;
           EXPECT_EQ((std::vector<float>{f.layers[n].speed, f.layers[n].frequency, f.layers[n].density,
                                         f.layers[n].shadowEffect}),
                     (std::vector<float>{10.0f + float(n), 20.0f + float(n), 30.0f + float(n), 40.0f + float(n)}))
               << n;
         }
       }},
      {"18 SSAO over the pass's own settings",
       [](Inputs& in) {
         in.p.ssaoRadius = 3, in.p.ssaoPower = 0.7f, in.p.ssaoBlurWidth = 0.2f, in.p.ssaoBlurLimit = 0.3f;
       },
       [](const Received& o) {
         // The block supplies the first two values and the last two, radius and power, then blur
         // width and blur limit. The four in the middle, 1, 15, 0.3 and 0.1, are not set from this
         // row's inputs and have to survive the write.
         EXPECT_EQ(v(o.r.ssao, 8), (std::vector<float>{3, 0.7f, 1, 15, 0.3f, 0.1f, 0.2f, 0.3f}));
       }},
      {"19 noise",
       [](Inputs& in) {
         in.p.enableNoise = true, in.p.noiseBlendRatio = 0.1f, in.p.noiseScale = 2, in.p.noiseLift = 0.3f;
       },
       [](const Received& o) {
         EXPECT_TRUE(o.noise.enabled);
         EXPECT_EQ(v(o.noise.noise, 3), (std::vector<float>{0.1f, 2, 0.3f}));
       }},
      {"20 bloom and lens flare: seven values, eight colours in order, quality",
       [](Inputs& in) {
         in.p.bloomThreshold = 1, in.p.bloomScale = 2, in.p.lensFlareHalo = 3, in.p.lensFlareOffset = 4;
         in.p.lensFlareThreshold = 5, in.p.lensFlareScale = 6, in.p.lensFlareIntensity = 7;
         // The block has eight separately named colours and the pass one array. The table gives
         // them an index, and 10 x i + c makes each component unique: colour 3 is (30, 31, 32).
         float* colors[8] = {in.p.lensFlareColor0, in.p.lensFlareColor1, in.p.lensFlareColor2, in.p.lensFlareColor3,
                             in.p.lensFlareColor4, in.p.lensFlareColor5, in.p.lensFlareColor6, in.p.lensFlareColor7};
         for (int i = 0; i < 8; ++i)
           for (int c = 0; c < 3; ++c) colors[i][c] = float(10 * i + c);
         in.p.bloomQuality = 2;
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.bloom, 7), (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
         for (int i = 0; i < 8; ++i)
           EXPECT_EQ(v(o.r.lensFlareColors[i], 3),
                     (std::vector<float>{float(10 * i), float(10 * i + 1), float(10 * i + 2)}))
               << i;
         EXPECT_EQ(o.r.bloomQuality, 2u);
       }},
      {"21 colour correction and grade, four ranges; neither is switched",
       [](Inputs& in) {
         in.p.colorCorrectLowLimit = 0.2f, in.p.colorCorrectMiddleLimit = 0.7f;
         in.p.colorGradeLowLimit = 0.3f, in.p.colorGradeMiddleLimit = 0.8f;
         for (int i = 0; i < 4; ++i) {
           // Each range gets its own offset i, so range 2 has hue 2.1 and white point 3. Ranges
           // that were mixed up, or grade values in another order than white point, black point,
           // lift, gain, offset and gamma, would not match.
           const float f = float(i);
           in.p.hue[i] = f + 0.1f, in.p.saturation[i] = f + 0.2f, in.p.brightness[i] = f + 0.3f;
           in.p.gradeWhitepoint[i] = f + 1, in.p.gradeBlackpoint[i] = f + 2, in.p.gradeLift[i] = f + 3;
           in.p.gradeGain[i] = f + 4, in.p.gradeOffset[i] = f + 5, in.p.gradeGamma[i] = f + 6;
         }
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.colorCorrect.limits, 2), (std::vector<float>{0.2f, 0.7f}));
         EXPECT_EQ(v(o.grade.limits, 2), (std::vector<float>{0.3f, 0.8f}));
         for (int i = 0; i < 4; ++i) {
           const float f = float(i);
           EXPECT_EQ(v(o.colorCorrect.ranges[i], 3), (std::vector<float>{f + 0.1f, f + 0.2f, f + 0.3f})) << i;
           EXPECT_EQ(v(o.grade.ranges[i], 6), (std::vector<float>{f + 1, f + 2, f + 3, f + 4, f + 5, f + 6})) << i;
         }
         // The set-up never writes these two switches, so whatever on or off state the modifiers
         // have is left to their owner.
         EXPECT_EQ(o.colorCorrect.enabledWrites, 0u);
         EXPECT_EQ(o.grade.enabledWrites, 0u);
       }},
      {"22 glare", [](Inputs& in) { in.p.glareType = 2, in.p.glareScale = 0.5f, in.p.glareBlightScale = 0.75f; },
       [](const Received& o) {
         EXPECT_EQ(o.r.glareType, 2);
         EXPECT_FLOAT_EQ(o.r.glareScale, 0.5f);
         EXPECT_FLOAT_EQ(o.r.glareBrightScale, 0.75f);
       }},
      {"23 vignette",
       [](Inputs& in) {
         in.p.vignetteEnable = true, in.p.vignetteStart = 0.1f, in.p.vignetteEnd = 0.2f;
         in.p.vignettePower = 0.3f, in.p.vignetteAlpha = 0.4f;
       },
       [](const Received& o) {
         EXPECT_TRUE(o.vignette.enabled);
         EXPECT_EQ(v(o.vignette.vignette, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
       }},
      {"24 radial and directional blur on: parameters, render size, mask name",
       [](Inputs& in) {
         in.p.radialBlurEnable = true, in.p.radialBlurInnerRadius = 1, in.p.radialBlurOuterRadius = 2;
         in.p.radialBlurInnerScale = 3, in.p.radialBlurOuterScale = 4;
         in.p.directionalBlurEnable = true, in.p.directionalBlurDirX = 5, in.p.directionalBlurDirY = 6;
         in.p.directionalBlurScale = 7, in.p.directionalBlurUvOffsetX = 8, in.p.directionalBlurUvOffsetY = 9;
         in.p.directionalBlurUvScaleX = 10, in.p.directionalBlurUvScaleY = 11;
         // The mask is passed on as a name; the recording modifier keeps the name and the test
         // needs no texture behind it.
         in.p.directionalBlurMaskTexture = zuInternedString("masks/streak");
       },
       [](const Received& o) {
         EXPECT_TRUE(o.radialBlur.enabled);
         EXPECT_EQ(v(o.radialBlur.blur, 4), (std::vector<float>{1, 2, 3, 4}));
         // The size comes from the target's render size and not from the camera or its block. Both
         // blurs receive it.
         EXPECT_EQ(o.radialBlur.size[0], kWidth);
         EXPECT_EQ(o.radialBlur.size[1], kHeight);
         EXPECT_TRUE(o.directionalBlur.enabled);
         EXPECT_EQ(v(o.directionalBlur.blur, 3), (std::vector<float>{5, 6, 7}));
         EXPECT_EQ(v(o.directionalBlur.uvOffsetScale, 4), (std::vector<float>{8, 9, 10, 11}));
         EXPECT_EQ(o.directionalBlur.size[0], kWidth);
         EXPECT_EQ(o.directionalBlur.texture, "masks/streak");
       }},
      {"24 blurs off: the switch only; a directional blur without a mask names none",
       [](Inputs& in) {
         // The blurs are off by default. These values are changed all the same, so the zero write
         // counts below show that the set-up holds them back while the switch is off.
         in.p.radialBlurInnerRadius = 1;
         in.p.directionalBlurScale = 7;
       },
       [](const Received& o) {
         EXPECT_FALSE(o.radialBlur.enabled);
         EXPECT_EQ(o.radialBlur.enabledWrites, 1u);
         EXPECT_EQ(o.radialBlur.blurWrites, 0u);
         EXPECT_FALSE(o.directionalBlur.enabled);
         EXPECT_EQ(o.directionalBlur.blurWrites, 0u);
         EXPECT_EQ(o.directionalBlur.texture, "");
       }},
      {"25 bright maximum, subsurface values, occlusion blend, the frame's time",
       [](Inputs& in) {
         in.p.brightMax = 100, in.p.sssBlurLimit = 0.02f, in.p.sssWidth = 0.003f, in.p.aoColorBlendRatio = 0.4f;
         // The time belongs to the frame parameters, not to the block, and is handed over without
         // conversion.
         in.frame.time = 2000;
       },
       [](const Received& o) {
         EXPECT_FLOAT_EQ(o.r.brightMax, 100);
         EXPECT_FLOAT_EQ(o.r.sssBlurLimit, 0.02f);
         EXPECT_FLOAT_EQ(o.r.sssWidth, 0.003f);
         EXPECT_FLOAT_EQ(o.r.aoColorBlendRatio, 0.4f);
         EXPECT_EQ(o.r.frameTime, 2000);
       }},
      {"26 motion blur asked for: stays off, its values still go over",
       [](Inputs& in) {
         // The switch is forced off, yet angle, sample count and quality arrive as 90, 8 and 1.
         // This differs from the radial and directional blurs, whose values are held back while
         // they are off.
         in.p.enableMotionBlur = true, in.p.motionBlurShutterAngle = 90, in.p.motionBlurSampleCount = 8;
         in.p.motionBlurQuality = 1, in.p.motionBlurEnableFrontBlur = true;
       },
       [](const Received& o) {
         EXPECT_FALSE(sw(o.r, zuPassSwitch::MOTION_BLUR));
         EXPECT_EQ((std::vector<uint32_t>(o.r.motionBlur, o.r.motionBlur + 3)), (std::vector<uint32_t>{90, 8, 1}));
         EXPECT_TRUE(o.r.motionBlurFront);
       }},
      {"27 depth of field with its mode",
       [](Inputs& in) {
         // dofQuality is what the pass receives as its mode, next to the four focus values.
         in.p.dofQuality = 2, in.p.dofFocusPos = 0.1f, in.p.dofFocusRange = 0.2f, in.p.dofFadeWidth = 0.3f;
         in.p.dofCocSize = 0.4f;
       },
       [](const Received& o) {
         EXPECT_EQ(o.r.dofMode, 2u);
         EXPECT_EQ(v(o.r.dof, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
       }},
      {"28 SRAA", [](Inputs& in) { in.p.sraaScale = 2, in.p.sraaDepthScale = 3, in.p.enableSRAA = true; },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.sraa, 2), (std::vector<float>{2, 3}));
         EXPECT_TRUE(o.r.sraaEnabled);
       }},
      {"29 level of detail: the selection less one",
       [](Inputs& in) { in.p.lodSelect = 3, in.p.lodOffset = 0.5f, in.p.shadowLodOffset = -1; },
       [](const Received& o) {
         EXPECT_EQ(o.r.lodSelect, 2);
         EXPECT_EQ(v(o.r.lodOffsets, 2), (std::vector<float>{0.5f, -1}));
       }},
      {"30 settings switches",
       [](Inputs& in) { in.s.passFlag0 = 0, in.s.passFlag1 = 0, in.s.passFlag5 = 1, in.s.objIdPick = 1; },
       [](const Received& o) {
         EXPECT_FALSE(o.r.passFlags[0]);
         EXPECT_FALSE(o.r.passFlags[1]);
         EXPECT_TRUE(o.r.passFlags[5]);
         EXPECT_TRUE(o.r.objectIdPick);
       }},
      {"31 lens dirt with the block's index after its scale",
       [](Inputs& in) { in.p.enableLensDirt = true, in.p.lensDirtScale = 2, in.p.iblTextureIndex = 4; },
       [](const Received& o) {
         EXPECT_TRUE(o.r.lensDirt);
         EXPECT_FLOAT_EQ(o.r.lensDirtScale, 2);
         EXPECT_EQ(o.r.lensDirtIndex, 4);
       }},
      {"32 scene bounds",
       [](Inputs& in) {
         // Four floats per corner, copied with their fourth component, which is why the copies and
         // the comparisons run over 4 and not 3.
         const float lo[4] = {-1, -2, -3, 1}, hi[4] = {4, 5, 6, 1};
         std::copy(lo, lo + 4, in.s.sceneBoundsMin);
         std::copy(hi, hi + 4, in.s.sceneBoundsMax);
       },
       [](const Received& o) {
         EXPECT_EQ(v(o.r.sceneBounds[0], 4), (std::vector<float>{-1, -2, -3, 1}));
         EXPECT_EQ(v(o.r.sceneBounds[1], 4), (std::vector<float>{4, 5, 6, 1}));
       }},
      {"33 sky, simplified rendering, histogram, output kind, picker",
       [](Inputs& in) {
         // The sky switch comes from the block and the rest of this row from the settings. The
         // histogram range 0.2 to 0.8 is in order and therefore passes unchanged; the next row has
         // it reversed.
         in.p.enableSky = false, in.s.enableEzRenderingMode = 1, in.s.showHistogram = 1;
         in.s.histogramMin = 0.2f, in.s.histogramMax = 0.8f;
         in.s.renderKind = 3, in.s.renderKindParam0 = 7, in.s.renderKindParam1 = 9;
         in.s.pickerU = 0.25f, in.s.pickerV = 0.75f;
       },
       [](const Received& o) {
         EXPECT_FALSE(o.r.sky);
         EXPECT_TRUE(o.r.ezRendering);
         EXPECT_TRUE(o.r.histogram);
         EXPECT_EQ(v(o.r.histogramRange, 2), (std::vector<float>{0.2f, 0.8f}));
         EXPECT_EQ((std::vector<uint32_t>(o.r.renderKind, o.r.renderKind + 3)), (std::vector<uint32_t>{3, 7, 9}));
         EXPECT_EQ(v(o.r.picker, 2), (std::vector<float>{0.25f, 0.75f}));
       }},
      {"33 histogram maximum below its minimum: minimum + 0.1",
       [](Inputs& in) { in.s.histogramMin = 5, in.s.histogramMax = 1; },
       [](const Received& o) {
         EXPECT_FLOAT_EQ(o.r.histogramRange[0], 5.0f);
         EXPECT_FLOAT_EQ(o.r.histogramRange[1], 5.1f);
       }},
      {"34 a written colour profile is uploaded whole",
       [](Inputs& in) {
         // Marks the first and the last entry. Seeing both, with a count of 4096 and a single
         // upload, shows that the table went over from end to end.
         in.s.colorLut[0] = 11;
         in.s.colorLut[4095] = 22;
         // Without this mark the table is left alone, however its entries were changed; the order
         // test checks that case with the mark at 0.
         in.s.colorLutDirty = 1;
       },
       [](const Received& o) {
         EXPECT_EQ(o.r.colorProfileUploads, 1u);
         EXPECT_EQ(o.r.colorProfileCount, 4096u);
         EXPECT_EQ(o.r.colorProfileFirst, 11u);
         EXPECT_EQ(o.r.colorProfileLast, 22u);
       }},
  };
  for (const Row& row : rows) {
    // The checks sit in lambdas, so a failure would otherwise point at a line without telling
    // which row was running.
    SCOPED_TRACE(row.step);
    // Each row starts from a fresh pass, the defaults of the block and of the settings.
    TearDown();
    SetUp();
    // Has to follow SetUp: the previous row's block and camera went away with their node.
    Inputs in{block(), settings_, *camera_, frame_};
    row.set(in);
    run();
    row.expect(received());
  }
}

// 0 maps turn shadows off, 1 map gives shadows with a single cascade, and 2 or 4 give shadows
// without the single-cascade mode. The cases run on one pass in sequence, so each one also has to
// overwrite what the one before it left behind.
TEST_F(CameraSetup, ShadowMapCountTurnsShadowsOffOrPicksTheCascades) {
  struct Case {
    int32_t maps;
    bool shadows, single;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, true, false}, Case{4, true, false}}) {
    block().shadowMapNum = c.maps;
    run();
    EXPECT_EQ(pass_->received().shadows, c.shadows) << c.maps;
    EXPECT_EQ(pass_->received().singleCascade, c.single) << c.maps;
  }
}

// Three set-ups by two cameras ask for both effects, and each effect leaves one line in the log.
// The first fixture's SetUp resets the once-per-process state, so the count starts from zero here.
TEST_F(CameraSetup, UnsupportedEffectsWarnOncePerProcessAndStayOff) {
  // Has to exist before the first run, or the lines of that run would be missed and the counts
  // would be 0.
  CapturedLog log;
  block().enableSSS = true;
  block().enableMotionBlur = true;
  run();
  // A second camera asking for both: no further line.
  zuGrab<zu::sg::zuNode> other = zu::gfw::createCameraNode("other");
  zuCameraPiece* second = other->getPiece<zuCameraPiece>();
  zuCameraParameters* secondBlock = zu::gfw::findCameraParameters(second);
  secondBlock->enableSSS = true;
  secondBlock->enableMotionBlur = true;
  // Called directly because run() is tied to the fixture's own camera and block. The pass and its
  // modifiers are shared, as with two cameras drawn into the same target.
  zu::gfw::zuApplyCameraParameters(target_, settings_, *secondBlock, *second, frame_);
  run();
  EXPECT_EQ(log.count(zuLOG_WARN, kSSSWarning), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, kMotionBlurWarning), 1);
  EXPECT_FALSE(sw(pass_->received(), zuPassSwitch::SSS));
  EXPECT_FALSE(sw(pass_->received(), zuPassSwitch::MOTION_BLUR));
  other->destroy();
}

// The first set-up opens the frame and raises its number; further set-ups join it until
// endFrameSetUp closes it. Two runs give frame 1, and a run after the close gives frame 2.
TEST_F(CameraSetup, AFrameIsCountedOnceUntilThePassDraws) {
  run();
  run();   // a second camera in the same frame
  EXPECT_EQ(pass_->received().frameNumber, 1u);
  EXPECT_TRUE(pass_->frameSetUp());
  pass_->endFrameSetUp();
  EXPECT_FALSE(pass_->frameSetUp());
  // Ending the frame also empties the call list, which is what lets the order test above look at
  // the calls of its second run alone.
  EXPECT_TRUE(pass_->receivedCalls().empty());
  run();
  EXPECT_EQ(pass_->received().frameNumber, 2u);
}

// A device with render states, a toolkit holder and a modifier stack on them, for the rows that hand a
// camera's values to the stack's own modifiers; the stack's modifiers go back before the device.
struct StackOnDevice {
  // Builds from the bottom up: device, states, holder, then the stack, which is given pointers to
  // the other three. EXPECT is used because the ASSERT macros return from the function and cannot
  // be used in a constructor; a failed step is reported, but the steps after it still run.
  StackOnDevice() : device(new zuDevice) {
    zuDeviceSettings settings;
    settings.width = 64;
    settings.height = 64;
    EXPECT_TRUE(device->initialise(settings));
    EXPECT_TRUE(states.create(device));
    EXPECT_TRUE(holder.create(device, 16, 16, 1.0f, 0.5f, 16, 16, 16));
    stack.initialize(device, &states, &holder);
  }
  // The reverse of the constructor: the stack lets go of its modifiers, then the holder and the
  // states release what they made, and the device is terminated and deleted last. The device is a
  // plain owning pointer, so the struct must not be copied.
  ~StackOnDevice() {
    stack.releaseAll();
    holder.release();
    states.release();
    device->present(true);
    device->terminate();
    delete device;
  }
  zuDevice* device;
  zuRenderStateSet states;
  zuToolkitResourceHolder holder;
  zuModifierStack stack;
};

// The camera's vignette through the set-up into the stack's own vignette on a device: its switch, its
// four values and the record it writes of the pass's post-effect block; switched off, the stack
// neither writes the record nor runs it.
TEST_F(CameraSetup, TheStacksOwnVignetteTakesTheCamerasValues) {
  StackOnDevice on;
  zuDevice* device = on.device;
  zuToolkitResourceHolder& holder = on.holder;
  zuModifierStack& stack = on.stack;
  // The stack hands out a base pointer for a type code. The cast checks that this code really
  // yields a zuVignette, whose getters are needed below; the assertion stops the test before a
  // null could reach target_.
  auto* vignette = dynamic_cast<zuVignette*>(stack.addModifier(device, zu::gfw::zuMODIFIER_VIGNETTE));
  ASSERT_NE(vignette, nullptr);
  // Replaces just the vignette. The other six pointers still lead to the recording modifiers of
  // the fixture's pass.
  target_.modifiers.vignette = vignette;

  zuCameraParameters& p = block();
  p.vignetteEnable = true;
  p.vignetteStart = 0.25f, p.vignetteEnd = 1.25f, p.vignettePower = 2.0f, p.vignetteAlpha = 0.6f;
  run();
  EXPECT_TRUE(vignette->isEnabled());
  EXPECT_EQ((std::vector<float>{vignette->start(), vignette->end(), vignette->power(), vignette->alpha()}),
            (std::vector<float>{0.25f, 1.25f, 2.0f, 0.6f}));
  // Starts zeroed, so the values found afterwards must have been written by the stack.
  zuPostEffectPS globals{};
  stack.writeGlobalValues(reinterpret_cast<uint8_t*>(&globals));
  // The record is not a plain copy of the modifier's values: its second entry is 1.0, while the
  // modifier itself reports an end of 1.25. Start, power and alpha appear unchanged.
  EXPECT_EQ(v(globals.pe_g[zuPostEffectPS::kVignette].param0, 4), (std::vector<float>{0.25f, 1.0f, 2.0f, 0.6f}));

  p.vignetteEnable = false;
  // Changed together with the switch to show that, unlike the blurs, the vignette takes its values
  // while it is off.
  p.vignetteAlpha = 0.9f;
  run();
  EXPECT_FALSE(vignette->isEnabled());
  EXPECT_FLOAT_EQ(vignette->alpha(), 0.9f);   // the values still arrive
  zuPostEffectPS untouched{};
  stack.writeGlobalValues(reinterpret_cast<uint8_t*>(&untouched));
  EXPECT_EQ(v(untouched.pe_g[zuPostEffectPS::kVignette].param0, 4), (std::vector<float>{0, 0, 0, 0}));
  zuContext* context = device->getBackBufferContext();
  zuTexture* input = holder.getDefaultTexture(12);
  context->beginCommand(nullptr, 0);
  // With the stack's one modifier off there is nothing to run, and the very same texture comes
  // back, not a copy of it. The call still needs an open command recording, hence the calls around
  // it.
  EXPECT_EQ(stack.render(device, context, input), input);
  context->endCommand();
  context->submit();

  // The stack is a local and is gone when the test body ends, while target_ is a fixture member
  // that lives longer. Clearing the pointer keeps it from referring to a released modifier.
  target_.modifiers.vignette = nullptr;
}

// The camera's colour correction, grade, grain and line blurs through the set-up into the stack's own
// modifiers on a device: each value lands where the modifier keeps it (the scales of the blurs in
// units of 1/1024, the grade's divisors as they are, away from zero), and the switches of the grain
// and the blurs reach them; the blurs take their values only while they are on.
TEST_F(CameraSetup, TheStacksOwnColourModifiersTakeTheCamerasValues) {
  StackOnDevice on;
  zuDevice* device = on.device;
  zuModifierStack& stack = on.stack;
  auto* radial = dynamic_cast<zuRadialBlur*>(stack.addModifier(device, zu::gfw::zuMODIFIER_RADIALBLUR));
  auto* directional = dynamic_cast<zuDirectionalBlur*>(stack.addModifier(device, zu::gfw::zuMODIFIER_DIRECTIONALBLUR));
  auto* grade = dynamic_cast<zuColorGrade*>(stack.addModifier(device, zu::gfw::zuMODIFIER_GRADE));
  auto* corrector = dynamic_cast<zuColorCorrector*>(stack.addModifier(device, zu::gfw::zuMODIFIER_COLORCORRECT));
  auto* noise = dynamic_cast<zuNoise*>(stack.addModifier(device, zu::gfw::zuMODIFIER_NOISE));
  // Checked together before any of them goes into target_, so a type code that yields another
  // class ends the test without leaving pointers behind.
  ASSERT_TRUE(radial && directional && grade && corrector && noise);
  zu::gfw::zuCameraSetupModifiers& m = target_.modifiers;
  m.radialBlur = radial, m.directionalBlur = directional, m.grade = grade, m.colorCorrect = corrector, m.noise = noise;

  zuCameraParameters& p = block();
  p.colorCorrectLowLimit = 0.2f, p.colorCorrectMiddleLimit = 0.7f;
  p.colorGradeLowLimit = 0.25f, p.colorGradeMiddleLimit = 0.6f;
  // Range 1 serves as the worked example below: white point 1.1, black point 0.01, lift 0.02, gain
  // 1.1, offset -0.01 and gamma 2.
  for (int i = 0; i < 4; ++i) {
    p.hue[i] = 10.0f * float(i + 1), p.saturation[i] = 0.1f * float(i), p.brightness[i] = -0.01f * float(i);
    p.gradeWhitepoint[i] = 1.0f + 0.1f * float(i), p.gradeBlackpoint[i] = 0.01f * float(i);
    p.gradeLift[i] = 0.02f, p.gradeGain[i] = 1.1f, p.gradeOffset[i] = -0.01f, p.gradeGamma[i] = 2.0f;
  }
  p.gradeWhitepoint[3] = 0.0f, p.gradeGamma[3] = 0.0f;   // kept away from zero
  p.enableNoise = true, p.noiseBlendRatio = 0.3f, p.noiseScale = 2.0f, p.noiseLift = 0.1f;
  p.radialBlurEnable = true, p.radialBlurInnerRadius = 0.1f, p.radialBlurOuterRadius = 0.4f;
  p.radialBlurInnerScale = 4.0f, p.radialBlurOuterScale = 64.0f;
  p.directionalBlurEnable = true, p.directionalBlurDirX = 3.0f, p.directionalBlurDirY = 4.0f, p.directionalBlurScale = 20.0f;
  p.directionalBlurUvOffsetX = 0.1f, p.directionalBlurUvScaleY = 2.0f;
  run();

  const zuConstantBufferColorCorrect& cc = corrector->values().block();
  EXPECT_EQ(v(cc.ratio, 2), (std::vector<float>{0.2f, 0.7f}));
  // The corrector keeps hue separately from saturation and brightness. The expected values are
  // formed by the same expressions as the inputs, so the exact comparison holds as long as nothing
  // is rescaled on the way.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(corrector->values().hue(i), 10.0f * float(i + 1));
    EXPECT_EQ(v(cc.param[i], 2), (std::vector<float>{0.1f * float(i), -0.01f * float(i)}));
  }
  const zuConstantBufferColorGrade& g = grade->block();
  // The two limits share the constant buffer with the ranges: they lie in the last two components
  // of param1 for range 3, behind that range's offset and gamma. Moving either one means changing
  // this layout.
  EXPECT_EQ((std::vector<float>{g.param1[3][2], g.param1[3][3]}), (std::vector<float>{0.25f, 0.6f}));
  EXPECT_EQ(v(g.param0[1], 4), (std::vector<float>{1.1f, 0.01f, 0.02f, 1.1f}));
  EXPECT_EQ(v(g.param1[1], 2), (std::vector<float>{-0.01f, 2.0f}));
  // White point and gamma were set to 0 for range 3 and are stored as the smallest allowed
  // magnitude, so a division by them stays defined. Ordinary values such as 1.1 and 2.0 are stored
  // unchanged.
  EXPECT_EQ(g.param0[3][0], zuColorGrade::kMinMagnitude);
  EXPECT_EQ(g.param1[3][1], zuColorGrade::kMinMagnitude);
  EXPECT_TRUE(noise->isEnabled());
  EXPECT_EQ((std::vector<float>{noise->block().param0_g[0], noise->block().param0_g[1], noise->block().param1_g[0]}),
            (std::vector<float>{0.3f, 2.0f, 0.1f}));
  EXPECT_TRUE(radial->isEnabled());
  // The radii are kept as given and the scales divided by 1024, so 4 becomes 4 / 1024. Dividing by
  // a power of two is exact for these floats, which is why plain equality is enough.
  EXPECT_EQ((std::vector<float>{radial->innerRadius(), radial->outerRadius(), radial->innerScale(), radial->outerScale()}),
            (std::vector<float>{0.1f, 0.4f, 4.0f / 1024, 64.0f / 1024}));
  EXPECT_TRUE(directional->isEnabled());
  EXPECT_TRUE(directional->isEffective());
  // (3, 4) has length 5 and is kept as the unit direction (0.6, 0.8); the strength is held apart
  // from it.
  EXPECT_EQ(v(directional->parameters().direction(), 2), (std::vector<float>{0.6f, 0.8f}));
  EXPECT_FLOAT_EQ(directional->parameters().strength(), 20.0f / 1024);
  // The second and third numbers were not set: they are the block's defaults, an offset of 0 and a
  // scale of 1.
  EXPECT_EQ(v(directional->parameters().uvOffsetScale(), 4), (std::vector<float>{0.1f, 0.0f, 1.0f, 2.0f}));

  // Switched off: the grain and the blurs are off, and the blurs keep the values they had.
  p.enableNoise = false, p.radialBlurEnable = false, p.directionalBlurEnable = false;
  // New scales are offered while the blurs are off. Had they been taken, the checks below would
  // find 8 / 1024 and 50 / 1024 instead of the earlier 64 / 1024 and 20 / 1024.
  p.radialBlurOuterScale = 8.0f, p.directionalBlurScale = 50.0f;
  run();
  EXPECT_FALSE(noise->isEnabled());
  EXPECT_FALSE(radial->isEnabled());
  EXPECT_FALSE(directional->isEnabled());
  EXPECT_FLOAT_EQ(radial->outerScale(), 64.0f / 1024);
  EXPECT_FLOAT_EQ(directional->parameters().strength(), 20.0f / 1024);

  // Clears all the pointers at once, because the stack and its modifiers go away at the end of
  // this body, before the fixture does.
  m = zu::gfw::zuCameraSetupModifiers{};
}

// Through the renderer into its deferred pass: the camera's post-effect piece applies what it keeps
// first, the pass gets a gamma of 2.2 whatever the settings hold, a camera change reaches the pass,
// and a camera without a post-effect piece is set up with a default block.
class RendererCameraSetup : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = 32;
    args.renderHeight = 16;
    args.withResourceManagers = 1;
    args.param0 = 1024;   // the pass's shadow map, cube face and reflection scale, as the runtime gives them
    args.param1 = 32;
    args.param2 = 0.5f;
    ASSERT_EQ(renderer_->initialize(args), 0);
    renderer_->enableRenderModule();
    ASSERT_NE(pass(), nullptr);
  }
  void TearDown() override {
    // The renderer is terminated before it is deleted, and both happen while the database of the
    // base fixture is still there.
    renderer_->terminate();
    renderer_.reset();
    SgDatabaseTest::TearDown();
  }
  ::zuPBRRenderingPass* pass() { return renderer_->getGraphicsManager()->renderingPass(); }
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
};

TEST_F(RendererCameraSetup, ThePostEffectPieceGoesFirstAndTheGammaIsFixed) {
  zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("camera");
  zuCameraPiece* camera = node->getPiece<zuCameraPiece>();
  auto* fx = node->getPiece<zu::amf::zuPostEffectPiece>();
  // Low quality is set together with a lens flare that is on. The flare ends up off and the bloom
  // quality at 1, which can only happen if the piece changes the block before the set-up reads it.
  fx->setLowQuality(true);
  fx->parameters()->enableLensFlare = true;
  fx->parameters()->setToneCurveCount(0, 3);
  // A value other than 2.2, so that the two checks below can tell the fixed gamma given to the
  // pass from the value kept in the settings.
  renderer_->getSettings()->gamma = 1.8f;
  zuRenderFrameParams params;
  params.camera = camera;
  params.cameraChanged = 1;
  params.time = 1500;
  renderer_->prepareFrame(params);

  ::zuPBRRenderingPass* p = pass();
  EXPECT_FALSE(p->switchOn(zuPassSwitch::LENS_FLARE));   // low quality wrote the block first
  EXPECT_EQ(p->bloomQuality(), 1u);
  EXPECT_FLOAT_EQ(p->displayGamma(), 2.2f);
  EXPECT_FLOAT_EQ(renderer_->getSettings()->gamma, 1.8f);   // restored
  EXPECT_TRUE(p->historyReset());                           // the camera change
  EXPECT_EQ(p->frameTime(), 1500);
  EXPECT_EQ(renderer_->getSettings()->colorLut.size(), 4096u);
  // The tone curve went to the ToneCurve modifier of the pass's own stack.
  auto* toneCurve = renderer_->getToneCurveModifier();
  ASSERT_NE(toneCurve, nullptr);
  EXPECT_EQ(toneCurve->getType(), zu::gfw::zuMODIFIER_TONECURVE);
  // Asking the pass for a type its stack already has returns the existing modifier, so equal
  // pointers show that the renderer works on the pass's modifier and not on one of its own.
  EXPECT_EQ(toneCurve, p->addModifier(zu::gfw::zuMODIFIER_TONECURVE));
  node->destroy();
}

// The node carries a camera piece and no post-effect piece, so there is no block to find and the
// set-up runs on a default one. The numbers below therefore pin the defaults: a change to one of
// them has to be made here as well.
TEST_F(RendererCameraSetup, ACameraWithoutABlockGetsTheDefaults) {
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zuCameraPiece> camera = zuCameraPiece::create();
  // The camera is created on its own and tied to the node by hand, instead of through
  // createCameraNode, which would bring a block along.
  camera->setOwner(node.get(), false);
  zuRenderFrameParams params;
  params.camera = camera.get();
  renderer_->prepareFrame(params);

  ::zuPBRRenderingPass* p = pass();
  EXPECT_FLOAT_EQ(p->zNear(), zuCameraParameters::kDefaultNearClip);
  EXPECT_FLOAT_EQ(p->zFar(), zuCameraParameters::kDefaultFarClip);
  EXPECT_EQ(v(p->getLightDirection(), 4), (std::vector<float>{7.5f, -5, -5, 0}));
  // The pass keeps the light's intensity as the fourth component of its colour, behind red, green
  // and blue.
  EXPECT_FLOAT_EQ(p->getLightColor()[3], 3.0f);
  EXPECT_FLOAT_EQ(p->exposure(), 2.5f);
  EXPECT_TRUE(p->shadowsOn());
  EXPECT_FALSE(p->singleShadowMapOn());
  EXPECT_EQ(v(p->ssaoSettings(), 8), (std::vector<float>{2, 0.5f, 1, 15, 0.3f, 0.1f, 0.1f, 0.125f}));
  // The default selection after the subtraction of one.
  EXPECT_EQ(p->lodSelect(), -1);
  EXPECT_TRUE(p->skyOn());
  EXPECT_TRUE(p->addModifier(zu::gfw::zuMODIFIER_FXAA)->isEnabled());
  // Undoes the setOwner call above while the node still exists, before the two grabs go out of
  // scope.
  camera->setOwner(nullptr, false);
}

}  // namespace
