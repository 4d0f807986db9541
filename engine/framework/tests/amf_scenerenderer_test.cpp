/*
 * Checks how a scene's renderer piece holds its current camera, and how a post-effect piece
 * changes its parameter block and passes parts of it on. The camera tests work on a real scene
 * manager, setting the camera directly or through a property and reading back the camera, the log
 * and the reference count. The post-effect tests need no scene: they write to the parameter block,
 * call one of the piece's apply or resolve steps, and look at the block again or at the calls a
 * recording target received. Both fixtures build their objects after the base fixture's set-up and
 * release them before its tear-down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::amf::zuPostEffectPiece;
using zu::amf::zuSceneRendererPiece;
using zu::gfw::zuCameraParameters;
using zu::gfw::zuCameraPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;

// A scene as the runtime's scene manager builds it, with two camera nodes under its root.
class SceneRendererTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    scene_ = new zu::amf::zuSceneManager();
    renderer_ = scene_->getRoot()->getPiece<zuSceneRendererPiece>();
    // The local grab ends with each pass, so from then on the scene's tree keeps the node alive
    // and cameras_ holds plain pointers into it. They are valid only until scene_ is deleted or
    // the node is destroyed.
    for (const char* name : {"a", "b"}) {
      zuGrab<zuNode> node = zu::gfw::createCameraNode(name);
      scene_->addNode(node.get());
      cameras_.push_back(node->getPiece<zuCameraPiece>());
    }
  }
  void TearDown() override {
    delete scene_;
    SgDatabaseTest::TearDown();
  }
  zu::amf::zuSceneManager* scene_ = nullptr;
  zuSceneRendererPiece* renderer_ = nullptr;
  std::vector<zuCameraPiece*> cameras_;
};

// The order of the root's pieces is fixed here: the scene renderer comes first, the scene graph
// second, and nothing follows.
TEST_F(SceneRendererTest, TheSceneRootCarriesOneSceneRenderer) {
  zuNode* root = scene_->getRoot();
  ASSERT_NE(renderer_, nullptr);
  EXPECT_EQ(root->firstPiece(), renderer_);
  EXPECT_STREQ(renderer_->name().str(), "scenerenderer");
  EXPECT_EQ(renderer_->next(), scene_->sceneGraph());
  EXPECT_EQ(renderer_->next()->next(), nullptr);
  EXPECT_EQ(renderer_->getCurrentCamera(), nullptr);
}

// Four calls give two lines, because setting the camera that is already current, or null when
// there is none, logs nothing. The line names the camera by its node's path and the piece name, as
// in "/a:camera".
TEST_F(SceneRendererTest, ChangingTheCameraIsLoggedOnce) {
  CapturedLog log;
  renderer_->setCurrentCamera(cameras_[0]);
  renderer_->setCurrentCamera(cameras_[0]);
  renderer_->setCurrentCamera(nullptr);
  renderer_->setCurrentCamera(nullptr);
  EXPECT_EQ(log.startingWith("<camera changed>"),
            (std::vector<std::pair<int, std::string>>{{zuLOG_DEBUG, "<camera changed> /a:camera"},
                                                       {zuLOG_DEBUG, "<camera changed> (none)"}}));
}

// The scene renderer keeps its camera alive, but a camera whose node went is gone for it.
TEST_F(SceneRendererTest, ACameraLeavingItsNodeIsDropped) {
  // This extra reference keeps the piece alive after its node is destroyed, so its owner and count
  // can still be read. Of the three references, the node's and the renderer's go, which leaves
  // one.
  zuGrab<zuCameraPiece> held(cameras_[1]);
  renderer_->setCurrentCamera(held.get());
  EXPECT_EQ(held->referenceCount(), 3);  // the node, the scene renderer, this test
  held->owner()->destroy();
  EXPECT_EQ(held->owner(), nullptr);
  EXPECT_EQ(renderer_->getCurrentCamera(), nullptr);
  EXPECT_EQ(held->referenceCount(), 1);
}

TEST_F(SceneRendererTest, CurrentCameraPropertyNamesTheCamerasNode) {
  EXPECT_TRUE(renderer_->getProperty(zuKey("currentCamera")).isNull());
  renderer_->setCurrentCamera(cameras_[1]);
  // The value is used again below, after the camera it was read from has been cleared, so the test
  // keeps its own copy.
  zuPackVar ref = renderer_->getProperty(zuKey("currentCamera")).copyToMemory();
  zuGrab<zuMatter> named;
  ASSERT_EQ(zuMatter::fromPack(ref, &named), 0);
  EXPECT_EQ(named.get(), cameras_[1]->owner());

  // Clearing first makes sure the camera found afterwards came from the property and was not
  // simply left in place.
  renderer_->setCurrentCamera(nullptr);
  EXPECT_TRUE(renderer_->setProperty(zuKey("currentCamera"), ref));
  EXPECT_EQ(renderer_->getCurrentCamera(), cameras_[1]);

  // A node with two cameras gives its first in piece order.
  zuCameraPiece* front = zu::gfw::createCameraPieces(cameras_[0]->owner(), nullptr);
  // The piece just created went in ahead of the node's original camera, so cameras_[0] is now
  // second and must not be the one chosen.
  renderer_->setProperty(zuKey("currentCamera"), zu::sg::zuMatterRefValue(cameras_[0]->owner()));
  EXPECT_EQ(renderer_->getCurrentCamera(), front);

  // Anything that is not a live node with a camera clears the camera. Addresses are only taken
  // through the registry of live matters: a forged one is refused with a line.
  struct Row {
    const char* what;
    zuPackVar value;
    // Lines logged about a refused address: one for the forged reference, none for values that are
    // merely of the wrong kind.
    size_t refusals;
  };
  uint8_t forged[30];
  {
    zuPackVar real = zu::sg::zuMatterRefValue(cameras_[0]->owner());
    // Takes the first 30 bytes of a genuine packed reference, which must be at least that long,
    // and flips a single bit, so the rest of the value still reads as a reference.
    std::memcpy(forged, real.cursor(), sizeof(forged));
    forged[21] ^= 0x40;
  }
  const Row rows[] = {
      {"the scene root, which has no camera", zu::sg::zuMatterRefValue(scene_->getRoot()), 0},
      {"a camera piece instead of its node", zu::sg::zuMatterRefValue(cameras_[1]), 0},
      {"a number", zuPackVar::format("i", 5), 0},
      {"null", zuPackVar::format("~"), 0},
      {"a forged address", zuPackVar::copyOf(forged, sizeof(forged)), 1},
  };
  for (const Row& r : rows) {
    // Each row starts with a camera set, so a null result means the property cleared it. The log
    // is opened per row, which keeps one row's refusals out of the next row's count.
    renderer_->setCurrentCamera(cameras_[1]);
    CapturedLog log;
    renderer_->setProperty(zuKey("currentCamera"), r.value);
    EXPECT_EQ(renderer_->getCurrentCamera(), nullptr) << r.what;
    EXPECT_EQ(log.startingWith("<zuMatter::fromPack()> refused address").size(), r.refusals) << r.what;
  }
}

// ---- post-effect piece ----------------------------------------------------------------------------

class PostEffectTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    fx_ = zuPostEffectPiece::create();
  }
  void TearDown() override {
    fx_.reset();
    SgDatabaseTest::TearDown();
  }
  // Gives the piece's own block, not a copy, so what a test writes here is what the piece's next
  // apply step sees.
  zuCameraParameters& p() { return *fx_->parameters(); }
  zuGrab<zuPostEffectPiece> fx_;
};

TEST_F(PostEffectTest, ANewPieceHoldsADefaultBlock) {
  EXPECT_STREQ(fx_->name().str(), "postEffect");
  ASSERT_NE(fx_->parameters(), nullptr);
  EXPECT_EQ(p().iblTextureIndex, -1);
  EXPECT_FLOAT_EQ(p().cameraNearClip, 0.01f);
  EXPECT_FALSE(fx_->isLowQuality());
  EXPECT_TRUE(fx_->pendingIblName().isNull());
  EXPECT_FALSE(fx_->pendingToneCurve().isok());
  EXPECT_TRUE(fx_->presetName().isNull());
  EXPECT_EQ(fx_->findCameraPiece(), nullptr);
}

// Low quality switches the costly effects off before each frame; switching it off restores nothing.
TEST_F(PostEffectTest, LowQualityTurnsTheReducedEffectsSetOff) {
  // Switches on 18 flags: the 15 in the table below and three more, bloom, depth of field and fog,
  // which low quality must leave alone. Both quality values start at 0 so that a change to them
  // shows.
  auto everythingOn = [&] {
    for (bool* on : {&p().enablePointLightShadowMap, &p().enableTexturedLightShadowMap, &p().enableLensFlare,
                     &p().enableSSRefrection, &p().enableSSS, &p().enableSSAO, &p().enableMotionBlur,
                     &p().enableHSLFog, &p().motionBlurEnableFrontBlur, &p().enableShadowBlur, &p().enableLensDirt,
                     &p().enableDenoise, &p().enableSRAA, &p().enableVolumetricFog, &p().enableLightShaft,
                     &p().enableBloom, &p().enableDOF, &p().enableFog})
      *on = true;
    p().bloomQuality = 0;
    p().dofQuality = 0;
  };
  everythingOn();
  fx_->applyLowQuality();
  EXPECT_TRUE(p().enableLensFlare);  // off: nothing changes
  EXPECT_EQ(p().dofQuality, 0u);

  fx_->setLowQuality(true);
  fx_->applyLowQuality();
  // The table copies each flag's value as it is built, so it has to come after applyLowQuality().
  const std::tuple<const char*, bool> reduced[] = {
      {"enablePointLightShadowMap", p().enablePointLightShadowMap},
      {"enableTexturedLightShadowMap", p().enableTexturedLightShadowMap},
      {"enableLensFlare", p().enableLensFlare},
      {"enableSSRefrection", p().enableSSRefrection},
      {"enableSSS", p().enableSSS},
      {"enableSSAO", p().enableSSAO},
      {"enableMotionBlur", p().enableMotionBlur},
      {"enableHSLFog", p().enableHSLFog},
      {"motionBlurEnableFrontBlur", p().motionBlurEnableFrontBlur},
      {"enableShadowBlur", p().enableShadowBlur},
      {"enableLensDirt", p().enableLensDirt},
      {"enableDenoise", p().enableDenoise},
      {"enableSRAA", p().enableSRAA},
      {"enableVolumetricFog", p().enableVolumetricFog},
      {"enableLightShaft", p().enableLightShaft},
  };
  for (const auto& [field, on] : reduced) EXPECT_FALSE(on) << field;
  EXPECT_EQ(p().bloomQuality, 1u);
  EXPECT_EQ(p().dofQuality, 3u);
  // Effects outside the set stay as they were.
  EXPECT_TRUE(p().enableBloom && p().enableDOF && p().enableFog);

  // The flag is set again by hand because leaving low quality does not bring it back. For the same
  // reason dofQuality still holds the 3 from the earlier pass.
  fx_->setLowQuality(false);
  p().enableLensFlare = true;
  fx_->applyLowQuality();
  EXPECT_TRUE(p().enableLensFlare);
  EXPECT_EQ(p().dofQuality, 3u);
}

TEST_F(PostEffectTest, APendingIblNameIsDroppedOnceResolved) {
  fx_->setPendingIblName(zuInternedString("Sunset"));
  p().iblTextureIndex = 2;
  // The name is dropped even though there was no list to look it up in, so a later call does not
  // try it again.
  EXPECT_EQ(fx_->resolveIblSelection(nullptr), 2);  // no list: the index stays
  EXPECT_TRUE(fx_->pendingIblName().isNull());
  EXPECT_EQ(p().iblTextureIndex, 2);
}

// Records what the per-frame update hands to the tone-curve modifier.
class RecordingToneCurve : public zu::amf::zuToneCurveTarget {
public:
  void readToneCurve(const zuPackVar& curve) override { calls.push_back("curve " + std::to_string(curve.size())); }
  void setPointCount(int channel, int32_t count) override {
    calls.push_back("count " + std::to_string(channel) + " " + std::to_string(count));
  }
  // Coordinates are recorded as tenths cut to whole numbers, so 0.5 becomes "5" and 1.0 becomes
  // "10".
  void setPoint(int channel, int index, float x, float y) override {
    calls.push_back("point " + std::to_string(channel) + " " + std::to_string(index) + " " +
                    std::to_string(int(x * 10)) + " " + std::to_string(int(y * 10)));
  }
  std::vector<std::string> calls;
};

TEST_F(PostEffectTest, ToneCurvesReachTheModifierOncePerChange) {
  RecordingToneCurve modifier;
  fx_->applyToneCurve(&modifier);
  EXPECT_TRUE(modifier.calls.empty());  // the default curve is not sent

  // A preset's curve is handed over once, from the piece's own copy.
  {
    // The inner scope ends the local value before the curve is applied, so the hand-over cannot
    // lean on it.
    zuPackVar curve = zuPackVar::format("{'red':[{'cx':f 'cy':f}]}", 0.5, 0.25);
    fx_->setPendingToneCurve(curve);
  }
  fx_->applyToneCurve(&modifier);
  fx_->applyToneCurve(&modifier);
  EXPECT_EQ(modifier.calls, (std::vector<std::string>{"curve 1"}));
  EXPECT_FALSE(fx_->pendingToneCurve().isok());

  // Changed points are sent once, counts kept within the four stored points.
  modifier.calls.clear();
  // Channel 0's count of 9 is cut to 4 when sent, and channel 2's -3 becomes 0, so no points
  // follow it. Points are stored as x, y pairs, so points[2] is the x of point 1, which gives
  // "point 1 1 5 10". One changed flag covers the channels together: the direct writes to 0 and 1
  // go out along with the count set on 2.
  p().toneCurve[0].count = 9;
  p().toneCurve[1].points[2] = 0.5f;
  p().setToneCurveCount(2, -3);
  EXPECT_TRUE(p().toneCurveChanged);
  fx_->applyToneCurve(&modifier);
  fx_->applyToneCurve(&modifier);
  EXPECT_EQ(modifier.calls, (std::vector<std::string>{
                                "count 0 4", "point 0 0 0 0", "point 0 1 10 10", "point 0 2 0 0", "point 0 3 0 0",
                                "count 1 2", "point 1 0 0 0", "point 1 1 5 10", "count 2 0"}));
  EXPECT_FALSE(p().toneCurveChanged);
  // A null modifier is accepted when no change is waiting.
  fx_->applyToneCurve(nullptr);
}

}  // namespace
