// The deferred pass's light-weight frame (render mode 1) on the software GPU: the background of an
// empty scene to the bit, the order its queues and the effects are drawn in inside its one render
// pass, the queues it leaves empty, and what of the full frame it leaves alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effect/tests/effect_spfx_test_kit.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/marker_trace.h"
#include "zu/gfx/context.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr const char* kPath = "zuPBRRenderingPass::renderSimple_()";
constexpr uint32_t kPbrlightweightSize = 64;

class UploadCountingLightManager final : public zuLightManager {
public:
  void uploadLights(zuContext* context) override {
    uploads += 1;
    zuLightManager::uploadLights(context);
  }
  void uploadNoLights(zuContext* context) override {
    uploads += 1;
    zuLightManager::uploadNoLights(context);
  }
  int uploads = 0;
};

class LightweightPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::frameData_;
  using zuPBRRenderingPass::lightManager_;
};

// An item that writes its name and draw mode into a shared log when drawn.
struct LoggedItem {
  std::string name;
  std::vector<std::string>* log = nullptr;
  static void draw(zuDrawContext* context, const zuDrawItem* item) {
    auto* self = static_cast<LoggedItem*>(item->subject);
    self->log->push_back(self->name + " " + std::to_string(context->drawMode));
  }
  zuDrawItem item() { return {&LoggedItem::draw, this}; }
};

// A drawable that, at gathering, puts one item into each queue the context hands it and notes what the
// context holds.
struct GatheringDrawable {
  std::vector<std::string>* log = nullptr;
  LoggedItem staticItem, dynamicItem, colourOnly, sky, alphaPre, alphaPost, preparation, early;
  bool sawForwardOrShadowQueues = false;
  uint32_t renderMode = 99;
  bool lightweightConstants = false;
  static void draw(zuDrawContext* context, const zuDrawItem* item) {
    auto* self = static_cast<GatheringDrawable*>(item->subject);
    if (context->drawMode != zuPHASE_COLLECTING) return;
    self->renderMode = context->renderMode;
    self->lightweightConstants = context->lightweightConstants;
    self->sawForwardOrShadowQueues = context->forwardQueue || context->customPickQueue1 ||
                                     context->customPickQueue2 || context->shadowQueueSetCount != 0;
    context->mainQueueSet->push(self->dynamicItem.item(), 5, 0.0f);
    context->mainQueueSet->push(self->staticItem.item(), 0, 0.0f);
    context->colorOnlyQueue->push(self->colourOnly.item(), 0.0f);
    context->skyQueue->push(self->sky.item(), 0.0f);
    context->transparentQueue->push(self->alphaPre.item(), 0.0f);
    context->transparentLateQueue->push(self->alphaPost.item(), 0.0f);
    context->indirectQueue->push(self->preparation.item(), 0.0f);
    context->decalClearQueue->push(self->early.item(), 0.0f);
  }
};

class PBRLightweightTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<LightweightPass>();
    lights_ = new UploadCountingLightManager;
    pass_->lightManager_.reset(lights_);
    ASSERT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, kPbrlightweightSize, kPbrlightweightSize}));
    pass_->setRenderMode(1);
  }
  void TearDown() override {
    if (registered_) pass_->removeDrawItem(registered_);
    pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  void frame() {
    recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, nullptr); });
  }

  NamedTextures noFiles_{nullptr, {}};
  std::unique_ptr<LightweightPass> pass_;
  UploadCountingLightManager* lights_ = nullptr;
  void* registered_ = nullptr;
  MarkerTrace trace_;
};

TEST_F(PBRLightweightTest, AnEmptySceneIsTheBackgroundColourExactly) {
  // The output first filled with another colour, so every texel is the frame's own.
  recordAndWait(device_, [&](zuContext* context) {
    context->clearRenderTarget(pass_->tmpMainGroup(), 0, zvkClearValue{{1.0f, 0.0f, 1.0f, 0.0f}}, {0, 1, 0, 1});
  });
  frame();
  const std::vector<uint8_t> texels = readChannels<uint8_t>(pass_->tmpMainBuffer(), kPbrlightweightSize, kPbrlightweightSize);
  // (0.2, 0.2, 0.25, 1) in 8-bit channels.
  size_t off = 0;
  for (size_t i = 0; i < texels.size(); i += 4)
    off += texels[i] != 51 || texels[i + 1] != 51 || texels[i + 2] != 64 || texels[i + 3] != 255;
  EXPECT_EQ(off, 0u) << "first texel " << int(texels[0]) << " " << int(texels[1]) << " " << int(texels[2]) << " "
                     << int(texels[3]);
}

TEST_F(PBRLightweightTest, TheQueuesAndBothEffectPhasesAreDrawnInOrderInsideOneRenderPass) {
  spfx_testing::RunningEffectsKit kit(device_);
  ASSERT_TRUE(kit.running());
  ASSERT_NE(kit.play(2), nullptr);   // phase 0
  ASSERT_NE(kit.play(9), nullptr);   // phase 1
  std::vector<std::string> log;
  GatheringDrawable scene{&log,
                          {"static", &log},
                          {"dynamic", &log},
                          {"colour-only", &log},
                          {"sky", &log},
                          {"alpha pre", &log},
                          {"alpha post", &log},
                          {"preparation", &log},
                          {"early", &log}};
  pass_->addDrawItem(&scene, &GatheringDrawable::draw);
  registered_ = &scene;
  frame();
  EXPECT_EQ(scene.renderMode, 1u);
  EXPECT_TRUE(scene.lightweightConstants);   // the items upload the light-weight material block
  EXPECT_FALSE(scene.sawForwardOrShadowQueues);
  // The preparation queue in draw mode 22, then the light-weight draws (15): the G-buffer set's
  // sub-queue 0 before 5, colour-only, sky, alpha before depth of field, (both effect phases,) alpha
  // after; the early queue is emptied undrawn. The effects draw when the command buffer replays.
  EXPECT_EQ(log, (std::vector<std::string>{"preparation 22", "static 15", "dynamic 15", "colour-only 15", "sky 15",
                                           "alpha pre 15", "alpha post 15"}));
  EXPECT_GT(zu::fx::spfx::drawCallCount(0x1), 0);
  EXPECT_GT(zu::fx::spfx::drawCallCount(0x2), 0);
  // No scene colour or depth: the defaults.
  zuTexture* black = pass_->toolkitResources()->getDefaultTexture(9);
  EXPECT_EQ(zu::fx::spfx::detail::module().colorSource,
            zvkGetNativeTextureShaderResourceViewDX11(black->getZvkTexture()));
  EXPECT_EQ(zu::fx::spfx::detail::module().depthSource, black);
  const std::vector<std::string> paths = trace_.paths(device_->getBackBufferContext());
  EXPECT_EQ(paths, (std::vector<std::string>{kPath, std::string(kPath) + "/LightweightDraw()",
                                             std::string(kPath) + "/LightweightDraw()/vfx"}));
  for (int32_t entry = 5; entry <= 13; ++entry) EXPECT_EQ(pass_->queue(entry)->count(), 0u) << entry;
  EXPECT_EQ(pass_->queueSet(4)->countStatic() + pass_->queueSet(4)->countDynamic(), 0u);
}

TEST_F(PBRLightweightTest, QueuesThePathNeverDrawsAreEmptiedAtItsEnd) {
  // Items that reached the forward, forward-alpha and shadow queues some other way are not drawn and do
  // not outlive the frame.
  std::vector<std::string> log;
  LoggedItem stray{"stray", &log};
  for (int32_t entry : {8, 9, 10, 13}) pass_->queue(entry)->push(stray.item(), 0.0f);
  for (int32_t set = 0; set < 4; ++set) pass_->queueSet(set)->push(stray.item(), 0, 0.0f);
  frame();
  EXPECT_TRUE(log.empty());
  for (int32_t entry : {8, 9, 10, 13}) EXPECT_EQ(pass_->queue(entry)->count(), 0u) << entry;
  for (int32_t set = 0; set < 4; ++set)
    EXPECT_EQ(pass_->queueSet(set)->countStatic() + pass_->queueSet(set)->countDynamic(), 0u) << set;
}

TEST_F(PBRLightweightTest, TheFullFramesStateIsLeftAsTheLastFullFrameLeftIt) {
  pass_->setRenderMode(0);
  frame();
  zuPBRRenderPath* path = pass_->renderPath(0);
  ASSERT_NE(path, nullptr);
  const uint32_t ssrIndex = path->ssrResultIndex_;
  const int uploads = lights_->uploads;
  zuBuffer* drawParameter = pass_->frameDataBuffer(1);
  const std::vector<uint32_t> records = pass_->frameData_[1].words;
  pass_->setRenderMode(1);
  frame();
  frame();
  EXPECT_EQ(path->ssrResultIndex_, ssrIndex);
  EXPECT_EQ(lights_->uploads, uploads);
  EXPECT_EQ(pass_->frameDataBuffer(1), drawParameter);
  EXPECT_EQ(pass_->frameData_[1].words, records);
  pass_->setRenderMode(0);
  frame();
  EXPECT_EQ(lights_->uploads, uploads + 1);
}

}  // namespace
}  // namespace gfx::testing
