// The renderer with a workspace of the test's own: its IBL sets switched by selectIBL (and by a
// camera's IBL name) at the camera set-up, and the colour curve read once from the workspace's
// profile into the pass's colour-profile table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/temp_workspace.h"
#include "engine/framework/tests/texture_images.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/colorprofile.h"
#include "zu/gfw/iblselector.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/tonecurve.h"

namespace {

using zu::gfw::zuCameraPiece;

class RendererWorkspace : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    // Two described sets of 4 x 4 cube maps and a lat-long set whose ".ibltex" is missing.
    for (const char* set : {"noon", "dusk"}) {
      const std::string name = set;
      write("envmaps/" + name + ".zuibl", "ibl_radiance: " + name + "_rad.txb\nibl_irradiance: " + name + "_irr.txb\n");
      write("envmaps/" + name + "_rad.txb", texture_images::txb(4, 4, 0x40, true));
      write("envmaps/" + name + "_irr.txb", texture_images::txb(4, 4, 0x80, true));
    }
    ws_.write("envmaps/sky.hdr", "h");
    ws_.write("envmaps/envmaps.conf", "- {name: noon, filename: noon.zuibl}\n- {name: Dusk, filename: dusk.zuibl}\n"
                                      "- {name: sky, latlong: sky.hdr}\n");
    ws_.write("colorprofiles/a_first.yaml", "columns: [red, green, blue]\nrows: [[0, 0, 0], [100, 100, 100]]\n");
    ws_.write("colorprofiles/Default.yaml", "columns: [red, green, blue]\nrows: [[100, 100, 100], [0, 0, 0]]\n");
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = 32;
    args.renderHeight = 16;
    args.withResourceManagers = 1;
    args.param0 = 1024;
    args.param1 = 32;
    args.param2 = 0.5f;
    ASSERT_EQ(renderer_->initialize(args), 0);
    renderer_->enableRenderModule();
    ASSERT_NE(pass(), nullptr);
    node_ = zu::gfw::createCameraNode("camera");
  }
  void TearDown() override {
    node_->destroy();
    node_ = nullptr;
    renderer_->terminate();
    renderer_.reset();
    SgDatabaseTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) { ws_.write(name, text); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ws_.write(name, std::string(bytes.begin(), bytes.end()));
  }
  ::zuPBRRenderingPass* pass() { return renderer_->getGraphicsManager()->renderingPass(); }
  zu::amf::zuPostEffectPiece* fx() { return node_->getPiece<zu::amf::zuPostEffectPiece>(); }
  void frame() {
    zu::gfw::zuRenderFrameParams params;
    params.camera = node_->getPiece<zuCameraPiece>();
    renderer_->prepareFrame(params);
  }
  zuTexture* radiance() { return pass()->getLightManager()->getRadianceCubemap(); }
  zuTexture* irradiance() { return pass()->getLightManager()->getIrradianceCubemap(); }

  TempWorkspace ws_;
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  zuGrab<zu::sg::zuNode> node_;
};

TEST_F(RendererWorkspace, SelectIBLSwitchesTheSetAtTheCameraSetUp) {
  zu::gfw::zuIBLSelector* ibl = renderer_->getIBLList();
  ASSERT_NE(ibl, nullptr);
  ASSERT_EQ(ibl->size(), 3);
  zuTexture* const builtIn = radiance();
  // The camera's block asks for no set (-1): nothing changes.
  frame();
  EXPECT_EQ(renderer_->currentIBL(), -1);
  EXPECT_EQ(radiance(), builtIn);

  struct Row {
    const char* what;
    int32_t asked;
    int32_t current;   // afterwards
    int32_t shown;     // the entry whose cube maps the pass holds, -1: the pass's own
  };
  const Row rows[] = {
      {"the second set", 1, 1, 1},   {"the same again", 1, 1, 1},      {"past the list", 3, 1, 1},
      {"below the list", -2, 1, 1},  {"the first set", 0, 0, 0},
      {"a set without cube maps keeps the last ones", 2, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fx()->parameters()->iblTextureIndex = r.asked;
    CapturedLog log;
    frame();
    EXPECT_EQ(renderer_->requestedIBL(), -1);   // used up
    EXPECT_EQ(renderer_->currentIBL(), r.current);
    if (r.shown < 0) continue;
    EXPECT_EQ(radiance(), ibl->entry(r.shown).radiance.get());
    EXPECT_EQ(irradiance(), ibl->entry(r.shown).irradiance.get());
    EXPECT_NE(radiance(), nullptr);
    EXPECT_NE(radiance(), irradiance());
  }
}

// A preset's IBL name picks the entry of that name in any letter case; an unknown name asks for -1.
TEST_F(RendererWorkspace, ACamerasIblNameSelectsItsSet) {
  fx()->setPendingIblName(zuInternedString("DUSK"));
  frame();
  EXPECT_EQ(fx()->parameters()->iblTextureIndex, 1);
  EXPECT_TRUE(fx()->pendingIblName().isNull());
  EXPECT_EQ(renderer_->currentIBL(), 1);
  EXPECT_EQ(radiance(), renderer_->getIBLList()->entry(1).radiance.get());
  fx()->setPendingIblName(zuInternedString("midnight"));
  frame();
  EXPECT_EQ(fx()->parameters()->iblTextureIndex, -1);
  EXPECT_EQ(renderer_->currentIBL(), 1);
}

// "Default.yaml" is read at the first camera set-up, once, and reaches the pass's colour profile.
TEST_F(RendererWorkspace, TheDefaultProfileReachesThePassOnce) {
  zu::gfw::zuColorProfile* profiles = renderer_->getColorProfiles();
  ASSERT_NE(profiles, nullptr);
  ASSERT_EQ(profiles->profiles().size(), 2u);
  EXPECT_EQ(profiles->selected(), 0);   // "Default.yaml" sorts before "a_first.yaml"
  EXPECT_TRUE(profiles->pending());
  frame();
  EXPECT_FALSE(profiles->pending());
  auto* task = static_cast<zuToneCurve*>(pass()->getTask(zuPBRRenderingPass::kToneCurveTask));
  ASSERT_NE(task, nullptr);
  const float* lut = task->lut();
  for (int i : {0, 1, 511, 1023}) {
    const float want = float(double(1023 - i) / 1023.0);
    EXPECT_EQ(lut[4 * i], want) << i;
    EXPECT_EQ(lut[4 * i + 1], want) << i;
    EXPECT_EQ(lut[4 * i + 2], want) << i;
    EXPECT_EQ(lut[4 * i + 3], 1.0f) << i;
  }
  EXPECT_FALSE(task->identity());
  EXPECT_EQ(renderer_->getSettings()->colorLutDirty, 0);
  // Later frames do not read it again: a curve set since stays.
  task->setLut(nullptr);
  frame();
  EXPECT_EQ(task->lut()[4 * 1023 + 3], 0.0f);
}

}  // namespace
