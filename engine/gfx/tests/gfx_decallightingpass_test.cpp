// The one-shot decal lighting pass: as constructed, the three phases of each sub-pass over draws that
// note what they are called with, the bindings the apply phase gives the pipelines the draws chose, the
// constant buffer's reference, the registrations given back; and the light manager applying a one-shot
// decal to baked models, their draws counted on a recording context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/pass_resources.h"
#include "zu/gfx/context.h"
#include "zu/gfx/decallightingpass.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pipeline.h"

namespace gfx::testing {
namespace {

// A registered draw: notes each call (its name, the draw mode, the sub-pass and the block's first
// float) and, in the select phase, answers its pipeline when it has one.
struct NotingDraw {
  std::string name;
  zuPipeline* pipeline = nullptr;
  std::vector<std::string>* log = nullptr;
  static void draw(zuDrawContext* context, const zuDrawItem* item) {
    auto* self = static_cast<NotingDraw*>(item->subject);
    float first;
    std::memcpy(&first, context->decalData, 4);
    self->log->push_back(self->name + " " + std::to_string(context->drawMode) + " " +
                         std::to_string(context->decalSubPass) + " " + std::to_string(int(first)));
    if (context->drawMode == zuPHASE_RENDER_TO_DECALTEXTURE_SETUP) context->decalPipelineOut = self->pipeline;
  }
};

zuDeviceResource* pixelTexture(zuPipeline* pipeline, uint32_t slot) {
  const zuPipelineCreateInfo* info = pipeline->createInfo();
  for (uint32_t i = 0; i < info->getTextureCount(zuSTAGE_PIXEL); ++i)
    if (info->getTextureBinding(zuSTAGE_PIXEL, i).slot == slot) return info->getTextureBinding(zuSTAGE_PIXEL, i).resource.get();
  return nullptr;
}

zuBuffer* constantBuffer(zuPipeline* pipeline, zuStage stage, uint32_t slot) {
  const zuPipelineCreateInfo* info = pipeline->createInfo();
  for (uint32_t i = 0; i < info->getConstantBufferCount(stage); ++i)
    if (info->getConstantBufferBinding(stage, i).slot == slot) return info->getConstantBufferBinding(stage, i).buffer.get();
  return nullptr;
}

TEST(DecalLightingPass, ANewPassHoldsNoDrawNoConstantBufferAndOneSubPass) {
  // Destroyed right after construction: its list is empty, so no assertion fails (one would throw).
  EXPECT_NO_THROW({
    zuDecalLightingPass pass;
    EXPECT_EQ(pass.activeList(), nullptr);
    EXPECT_EQ(pass.constantBuffer(), nullptr);
    EXPECT_EQ(pass.subPassCount(), 1);
    EXPECT_TRUE(pass.terminate());
  });
}

class DecalLightingPassTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    resources_ = std::make_unique<PassResources>(device_);
    ASSERT_TRUE(lights_.initialize(device_, &resources_->states(), &resources_->toolkit()));
    pass_ = lights_.decalLightingPass();
    ASSERT_NE(pass_, nullptr);
    ASSERT_NE(lights_.decalPipeline(), nullptr);
    frameConstants_ = device_->createConstantBuffer(576, nullptr, "frame");
  }
  void TearDown() override {
    pass_->releaseItems();
    lights_.terminate();
    textures_.clear();
    frameConstants_ = nullptr;
    resources_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* solid(uint32_t texel) {
    std::vector<uint32_t> texels(4, texel);
    const zuTextureInitData init{texels.data(), 8, 16};
    textures_.push_back(device_->createTexture2D(texture2D(2, 2), &init));
    return textures_.back().get();
  }
  // One render of the pass over the draws, newest registered first, with `subPasses` sub-passes.
  void render(std::vector<NotingDraw*> draws, int32_t subPasses, const zuLightManager::DecalEntry& entry) {
    for (NotingDraw* d : draws) pass_->addDrawItem(d, &NotingDraw::draw);
    recordAndWait(device_, [&](zuContext* context) {
      zuDrawContext c;
      resources_->fillDrawContext(c);
      c.context = context;
      c.decalSubPass = 7;
      pass_->setRenderContext(&c);
      pass_->setSceneResources(&resources_->common());
      pass_->setConstantBuffer(frameConstants_.get());
      pass_->setSubPassCount(subPasses);
      pass_->setEntry(&entry);
      pass_->render();
      EXPECT_EQ(c.decalSubPass, 7);   // given back
    });
    pass_->releaseItems();
  }

  std::unique_ptr<PassResources> resources_;
  zuLightManager lights_;
  zuDecalLightingPass* pass_ = nullptr;
  zuGrab<zuConstantBuffer> frameConstants_;
  std::vector<zuGrab<zuTexture>> textures_;
};

zuLightManager::DecalEntry entryAt(float x) {
  zuLightManager::DecalEntry e;
  e.oneShot = 1;
  std::memcpy(e.params, &x, 4);
  return e;
}

TEST_F(DecalLightingPassTest, EachSubPassSelectsThenDrawsDepthThenAppliesTheDrawsThatChoseAPipeline) {
  std::vector<std::string> log;
  zuPipeline* pipeline = lights_.decalPipeline();
  NotingDraw a{"a", pipeline, &log}, b{"b", nullptr, &log}, c{"c", pipeline, &log};
  const zuLightManager::DecalEntry entry = entryAt(5.0f);
  struct Row {
    int32_t subPasses;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {1, {"c 16 0 5", "b 16 0 5", "a 16 0 5", "c 17 0 5", "a 17 0 5", "c 18 0 5", "a 18 0 5"}},
      {3, {"c 16 0 5", "b 16 0 5", "a 16 0 5", "c 17 0 5", "a 17 0 5", "c 18 0 5", "a 18 0 5",
           "c 16 1 5", "b 16 1 5", "a 16 1 5", "c 17 1 5", "a 17 1 5", "c 18 1 5", "a 18 1 5",
           "c 16 2 5", "b 16 2 5", "a 16 2 5", "c 17 2 5", "a 17 2 5", "c 18 2 5", "a 18 2 5"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.subPasses);
    log.clear();
    render({&a, &b, &c}, r.subPasses, entry);
    EXPECT_EQ(log, r.calls);
    EXPECT_EQ(pass_->activeList(), nullptr);
  }
  // No draw chooses a pipeline: nothing is drawn.
  log.clear();
  render({&b}, 3, entry);
  EXPECT_EQ(log, (std::vector<std::string>{"b 16 0 5", "b 16 1 5", "b 16 2 5"}));
}

TEST_F(DecalLightingPassTest, TheApplyPhaseBindsTheFrameConstantsAndTheEntrysTexturesWithBlackForAMissingOne) {
  std::vector<std::string> log;
  zuPipeline* pipeline = lights_.decalPipeline();
  NotingDraw a{"a", pipeline, &log};
  zuLightManager::DecalEntry entry = entryAt(1.0f);
  zuTexture* first = solid(0xFF0000FFu);
  zuTexture* third = solid(0xFF00FF00u);
  entry.textures[0] = first, entry.textures[2] = third;
  render({&a}, 1, entry);
  zuTexture* black = resources_->common().getDefaultTexture(0);
  EXPECT_EQ(pixelTexture(pipeline, 8), first);
  EXPECT_EQ(pixelTexture(pipeline, 9), black);
  EXPECT_EQ(pixelTexture(pipeline, 10), third);
  EXPECT_EQ(pixelTexture(pipeline, 11), black);
  EXPECT_EQ(constantBuffer(pipeline, zuSTAGE_VERTEX, 0), frameConstants_.get());
  EXPECT_EQ(constantBuffer(pipeline, zuSTAGE_PIXEL, 0), frameConstants_.get());
  entry.textures[0] = entry.textures[2] = nullptr;   // the test's own references
}

TEST_F(DecalLightingPassTest, ThePassHoldsOneReferenceOnItsConstantBuffer) {
  zuGrab<zuConstantBuffer> other = device_->createConstantBuffer(576, nullptr, "other");
  const int32_t before = frameConstants_->referenceCount(), otherBefore = other->referenceCount();
  pass_->setConstantBuffer(frameConstants_.get());
  EXPECT_EQ(frameConstants_->referenceCount(), before + 1);
  pass_->setConstantBuffer(frameConstants_.get());
  EXPECT_EQ(frameConstants_->referenceCount(), before + 1);
  pass_->setConstantBuffer(other.get());
  EXPECT_EQ(frameConstants_->referenceCount(), before);
  EXPECT_EQ(other->referenceCount(), otherBefore + 1);
  pass_->setConstantBuffer(nullptr);
  EXPECT_EQ(other->referenceCount(), otherBefore);
}

// ---- The light manager applying one-shot decals to baked models ------------------------------------------

class OneShotDecalTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    frame_ = std::make_unique<LitSetFrame>(device_, 160, 90);
    frame_->render();   // every mesh's resources made
  }
  void TearDown() override {
    frame_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  // The one-shot decal over `models` applied on a recording context; the draws of its apply phase.
  uint32_t apply(std::vector<void*> models) {
    zuPBRRenderingPass& pass = frame_->pass();
    zuLightManager* lights = pass.getLightManager();
    lights->clearDecalLights();
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1};
    const float start[2] = {2, 2}, end[3] = {2, 2, 1}, uv[4] = {0, 0, 1, 1};
    const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
    lights->addDecalLight(true, transform, start, end, uv, 0, nullptr, colors, 0, ~0u, models.data(),
                          uint32_t(models.size()));
    uint32_t draws = 0;
    recordAndWait(device_, [&](zuContext* context) {
      zuDrawContext c;
      c.device = device_;
      c.context = context;
      c.frameNumber = uint32_t(pass.frameNumber());
      c.forcedLod = 0;
      c.sharedResources = &pass.sharedResources();
      c.resourceHolder = pass.toolkitResources();
      c.sceneCommonResources = pass.sceneCommonResources();
      c.renderStates = &pass.renderStates();
      lights->renderOneShotDecalLights(c, pass.sceneCommonResources(), pass.toolkitResources()->getConstantBuffer(0));
      draws = c.drawCount;
    });
    EXPECT_EQ(lights->decalLightingPass()->activeList(), nullptr);
    lights->clearDecalLights();
    return draws;
  }
  std::unique_ptr<LitSetFrame> frame_;
};

TEST_F(OneShotDecalTest, ModelsWithTheirOwnDecalTexturesTakeThreeSubPassesAndCommonOnesOne) {
  // The material board: of its floor, box and six spheres only the floor and the box (PBR) take decals;
  // the refraction and colour-only spheres answer no pipeline.
  zu::gfx::scene::zuModel* board = frame_->addModel("material_board.scn", zu::sg::zuMatrix::identity());
  zu::gfx::scene::zuModel* sphere = frame_->addModel("lod_sphere.scn", zu::sg::zuMatrix::identity());
  ASSERT_NE(board, nullptr);
  ASSERT_NE(sphere, nullptr);
  ASSERT_EQ(board->getMeshCount(), 8u);
  frame_->render();
  // The board's own decal textures: three sub-passes over its two decal-taking meshes.
  EXPECT_EQ(apply({board}), 3u * 2u);
  // With the common decal texture: one sub-pass.
  board->setUseCommonDecalTexture(true);
  EXPECT_EQ(apply({board}), 2u);
  // Of a model with levels of detail only the level-0 mesh takes part.
  sphere->setUseCommonDecalTexture(true);
  EXPECT_EQ(apply({sphere}), 1u);
  // One model with decal textures of its own among them: three sub-passes over every draw.
  sphere->setUseCommonDecalTexture(false);
  EXPECT_EQ(apply({board, nullptr, sphere}), 3u * 3u);
  // No model, or none but null: nothing.
  EXPECT_EQ(apply({}), 0u);
  EXPECT_EQ(apply({nullptr}), 0u);
}

}  // namespace
}  // namespace gfx::testing
