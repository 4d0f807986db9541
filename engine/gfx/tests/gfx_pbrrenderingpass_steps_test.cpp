// The deferred pass's lighting, lens and finishing steps on the software GPU, driven one by one on a
// set-up pass over the synthetic G-buffer: the marker texts each opens (the tasks' own markers inside
// them included), what each hands its tasks, which post-effect buffer ends current, and the pixels
// where a step's choice of target shows. Tasks not built yet are the pass's stand-ins, which keep what
// the step hands them and copy their source into their target; the effects kit is the host's test
// stand-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/effect/tests/effect_spfx_test_kit.h"
#include "engine/gfx/tests/marker_trace.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/fx/spfx.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/fog.h"
#include "zu/gfx/ssr.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/sraa.h"
#include "zu/gfx/staticmodifier.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/sss.h"
#include "zu/gfx/volumetricfog.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/tonemap.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kStepsWidth = 160, kStepsHeight = 90;
// The resolver's own markers, inside the step that runs it.
constexpr const char* kResolve = "zuPBRDeferredResolver::renderIBL_()";
constexpr const char* kResolveForSSR = "zuPBRDeferredResolver::renderIBLForSSR_()";

class StepsPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::bufferCaptureEnabled_;
  using zuPBRRenderingPass::cubeCaptureRunning_;
  using zuPBRRenderingPass::doubleBuffers_;
  using zuPBRRenderingPass::drawEffects_;
  using zuPBRRenderingPass::effectUpdateCounter_;
  using zuPBRRenderingPass::finishImage_;
  using zuPBRRenderingPass::frameStatistics_;
  using zuPBRRenderingPass::renderAlphaQueue_;
  using zuPBRRenderingPass::renderLensEffects_;
  using zuPBRRenderingPass::renderLighting_;
  using zuPBRRenderingPass::ssrScale_;
  using zuPBRRenderingPass::viewKind_;

  zuDoubleBuffer& post() { return *doubleBuffers_[0]; }
  zuTexture* postColour(uint32_t index) { return post().buffers_[index]->attachment(0); }
};

// An item of a queue that notes the draw mode it was drawn in and counts itself.
struct NotedDraws {
  std::vector<uint32_t> modes;
  static void draw(zuDrawContext* context, const zuDrawItem* item) {
    static_cast<NotedDraws*>(item->subject)->modes.push_back(context->drawMode);
    context->drawCount += 1;
    context->totalIndices += 36;
  }
};

std::vector<float> readHalves(zuTexture* texture, uint32_t width = kStepsWidth, uint32_t height = kStepsHeight) {
  return readHalfTexels(texture, width, height);
}

bool allTexels(const std::vector<float>& texels, float r, float g, float b, float a) {
  for (size_t i = 0; i < texels.size(); i += 4)
    if (texels[i] != r || texels[i + 1] != g || texels[i + 2] != b || texels[i + 3] != a) return false;
  return true;
}

class PBRPassStepsTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<StepsPass>();
    ASSERT_TRUE(pass_->initialize({device_, 512, 32, 0.5f, int32_t(kStepsWidth), int32_t(kStepsHeight)}));
    // Denoise is on as it is made; the rows that want it switch it on again.
    pass_->setDenoise(false, 0.0f);
    scene_.uploadAndWait(device_, pass_->toolkitResources());
    drawContext_.device = device_;
    drawContext_.context = device_->getBackBufferContext();
    drawContext_.resourceHolder = pass_->toolkitResources();
    drawContext_.renderStates = &pass_->renderStates();
    drawContext_.drawParameterBuffer = scene_.drawParameterBuffer(device_);
  }
  void TearDown() override {
    scene_.release();
    if (pass_) pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }

  // Records `body` on the back-buffer context, submits and waits; answers the debug markers it
  // opened, in order (each closed again).
  std::vector<std::string> record(const std::function<void(zuContext*)>& body) {
    MarkerTrace trace;
    recordAndWait(device_, body);
    zuContext* context = device_->getBackBufferContext();
    EXPECT_TRUE(trace.balanced(context));
    return trace.opened(context);
  }
  void clear(zuRenderBuffer* target, float r, float g, float b, float a) {
    recordAndWait(device_, [&](zuContext* context) {
      zvkClearValue value{};
      value.color[0] = r, value.color[1] = g, value.color[2] = b, value.color[3] = a;
      context->clearRenderTarget(target->renderTargetGroup(), 0, value, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
    });
  }
  zuRenderBuffer* rt(int32_t index) { return pass_->toolkitResources()->renderTarget(index); }
  zuPBRDeferredResolver* resolver() {
    return static_cast<zuPBRDeferredResolver*>(pass_->task(zuPBRRenderingPass::kDeferredResolverTask));
  }
  zuPBRRenderPath* path() { return pass_->renderPath(0); }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  SyntheticGBuffer scene_{kStepsWidth, kStepsHeight};
  std::unique_ptr<StepsPass> pass_;
  zuDrawContext drawContext_;
};

// ---- Lighting --------------------------------------------------------------------------------------------

TEST_F(PBRPassStepsTest, TheNormalResolveDrawsIntoTheFirstPostBufferAndTheSpecularViewsCopyItIntoRT4) {
  const struct {
    int32_t kind;
    bool copied;
  } cases[] = {{0, false}, {3, false}, {4, true}, {11, true}, {13, false}, {14, true}, {16, true}, {34, true}, {12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    pass_->viewKind_ = c.kind;
    clear(rt(4), 0.25f, 0.5f, 0.75f, 1.0f);
    pass_->post().current_ = 1;
    zuTexture* current = nullptr;
    const auto markers = record([&](zuContext*) { current = pass_->renderLighting_(drawContext_, false); });
    EXPECT_EQ(markers, (std::vector<std::string>{"renderSSReflection()", "renderDeferred()[normal]", kResolve}));
    EXPECT_EQ(current, pass_->postColour(0));
    // The views without albedo draw their white albedo into the other buffer; the image's stays current.
    EXPECT_EQ(pass_->post().current_, 0u);
    EXPECT_EQ(resolver()->mode(), zuPBRDeferredResolver::MODE_IBL);
    EXPECT_EQ(resolver()->debugView(), c.kind);
    EXPECT_FALSE(resolver()->ssrEnabled());
    EXPECT_EQ(resolver()->ssr(), pass_->toolkitResources()->getDefaultTexture(9));
    EXPECT_EQ(resolver()->forward(), rt(34)->attachment(0));
    const std::vector<float> image = readHalves(current), specular = readHalves(rt(4)->attachment(0));
    if (c.copied) {
      EXPECT_EQ(specular, image);
    } else {
      EXPECT_TRUE(allTexels(specular, 0.25f, 0.5f, 0.75f, 1.0f));
    }
  }
}

// With the pass's subsurface switch on (the renderer keeps it off), the subsurface blur runs in the
// normal resolve before the image-based light reads the diffuse light: its x pass into the post
// buffer that is not current, its y pass back into "Diffuse" (its programs write 1); the current
// buffer stays the first.
TEST_F(PBRPassStepsTest, TheSubsurfaceBlurRunsBeforeTheImageLightWhileThePassSwitchIsOn) {
  zu::gfw::zuIPBRPassSetup& setup = *pass_;
  zuTexture* diffuse = rt(3)->attachment(0);
  const auto diffuseIsWhite = [&] { return allTexels(readHalves(diffuse), 1.0f, 1.0f, 1.0f, 1.0f); };
  clear(rt(3), 0.25f, 0.5f, 0.75f, 1.0f);
  pass_->post().current_ = 0;
  setup.setSwitch(zu::gfw::zuPassSwitch::SSS, true);
  auto markers = record([&](zuContext*) { pass_->renderLighting_(drawContext_, false); });
  EXPECT_EQ(markers, (std::vector<std::string>{"renderSSReflection()", "renderDeferred()[normal]", "zuSSS::render()",
                                               kResolve}));
  auto* sss = static_cast<zuSSS*>(pass_->task(zuPBRRenderingPass::kSSSTask));
  EXPECT_TRUE(sss->initialized());
  EXPECT_EQ(sss->diffuseTarget()->attachment(0), diffuse);
  EXPECT_EQ(pass_->post().current_, 0u);
  EXPECT_TRUE(diffuseIsWhite());
  EXPECT_TRUE(allTexels(readHalves(pass_->postColour(1)), 1.0f, 1.0f, 1.0f, 1.0f));   // the x pass's target

  // Switched off, the resolve reads the diffuse light as it is.
  setup.setSwitch(zu::gfw::zuPassSwitch::SSS, false);
  clear(rt(3), 0.25f, 0.5f, 0.75f, 1.0f);
  markers = record([&](zuContext*) { pass_->renderLighting_(drawContext_, false); });
  EXPECT_EQ(markers, (std::vector<std::string>{"renderSSReflection()", "renderDeferred()[normal]", kResolve}));
  EXPECT_FALSE(diffuseIsWhite());
}

TEST_F(PBRPassStepsTest, ViewKind31ClearsTheReflectionScratchAndTheResolveTargetAndTheScaleAbove08MovesTheScratch) {
  pass_->viewKind_ = 31;
  const struct {
    float scale;
    bool scratchInPost;
  } cases[] = {{0.5f, false}, {0.8f, false}, {0.81f, true}, {1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    pass_->ssrScale_ = c.scale;
    zuRenderBuffer* half0 = pass_->doubleBuffers_[1]->buffers_[0].get();
    for (zuRenderBuffer* target : {half0, pass_->post().buffers_[0].get(), pass_->post().buffers_[1].get()})
      clear(target, 0.5f, 0.5f, 0.5f, 0.5f);
    const auto markers = record([&](zuContext*) { pass_->renderLighting_(drawContext_, true); });
    EXPECT_EQ(markers, (std::vector<std::string>{"renderDeferred()[SSR]", "renderSSReflection()", "SSR DownSample",
                                                 "SSR RayTrace", "SSR Resolve", "renderDeferred()[normal]"}));
    EXPECT_EQ(pass_->post().current_, 0u);
    EXPECT_TRUE(allTexels(readHalves(pass_->postColour(0)), 0, 0, 0, 1));
    EXPECT_EQ(allTexels(readHalves(pass_->postColour(1)), 0, 0, 0, 1), c.scratchInPost);
    EXPECT_EQ(allTexels(readHalves(half0->attachment(0), kStepsWidth / 2, kStepsHeight / 2), 0, 0, 0, 1), !c.scratchInPost);
  }
}

TEST_F(PBRPassStepsTest, TheReflectionStepsBuildFourMipsHandTheTaskBothResultsAndSwapThemEachFrame) {
  auto* ssr = dynamic_cast<zuSSR*>(pass_->task(zuPBRRenderingPass::kSSRTask));
  auto* downsample = dynamic_cast<zuDownsampleSSR*>(pass_->task(zuPBRRenderingPass::kDownsampleSSRTask));
  ASSERT_TRUE(ssr && downsample);
  path()->ssrResultIndex_ = 0;
  zuTexture* chain = rt(13)->attachment(0);
  for (uint32_t frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const auto markers = record([&](zuContext*) { pass_->renderLighting_(drawContext_, true); });
    EXPECT_EQ(markers, (std::vector<std::string>{"renderDeferred()[SSR]", kResolveForSSR, "renderSSReflection()",
                                                 "SSR DownSample", "SSR RayTrace", "SSR Resolve",
                                                 "renderDeferred()[normal]", kResolve}));
    EXPECT_EQ(ssr->currentResult(), path()->ssrResults_[frame].get());
    EXPECT_EQ(ssr->previousResult(), path()->ssrResults_[1 - frame].get());
    EXPECT_EQ(ssr->previousDepth(), path()->previousDepth_.get());
    EXPECT_EQ(ssr->drawParameter(), drawContext_.drawParameterBuffer);
    EXPECT_EQ(ssr->getResultTexture(), path()->ssrResults_[frame]->attachment(0));
    EXPECT_EQ(path()->ssrResultIndex_, frame + 1);
    // The last level built: mip 3 of the half-size result read, mip 4 drawn; the chain shows all
    // its levels again.
    EXPECT_EQ(downsample->src(), chain);
    EXPECT_EQ(downsample->inWidth(), (kStepsWidth / 2) >> 3);
    EXPECT_EQ(downsample->outWidth(), (kStepsWidth / 2) >> 4);
    EXPECT_EQ(downsample->outHeight(), (kStepsHeight / 2) >> 4);
    EXPECT_EQ(chain->range().baseMip, 0u);
    EXPECT_EQ(chain->range().mipCount, chain->getMipLevels());
    // The normal resolve reads this frame's result.
    EXPECT_TRUE(resolver()->ssrEnabled());
    EXPECT_EQ(resolver()->ssr(), path()->ssrResults_[frame]->attachment(0));
  }

  // The ez rendering mode has no reflections: the step's scope alone, and the results stay.
  pass_->setEzRenderingMode(true);
  const auto markers = record([&](zuContext*) { pass_->renderLighting_(drawContext_, true); });
  EXPECT_EQ(markers, (std::vector<std::string>{"renderSSReflection()", "renderDeferred()[normal]", kResolve}));
  EXPECT_EQ(path()->ssrResultIndex_, 2u);
  EXPECT_FALSE(resolver()->ssrEnabled());
  // During a buffer capture the mode is not in force.
  pass_->bufferCaptureEnabled_ = 1;
  record([&](zuContext*) { pass_->renderLighting_(drawContext_, true); });
  EXPECT_EQ(path()->ssrResultIndex_, 3u);
}

// With its switch on (which the renderer never does) the motion blur follows the volumetric fog, from
// the current colour into the next buffer, with the path's velocity map and previous depth.
TEST_F(PBRPassStepsTest, TheMotionBlurRunsLastOfTheFiltersWhenItsSwitchIsOn) {
  ASSERT_TRUE(path()->velocityMap_ && path()->previousDepth_);
  zu::gfw::zuIPBRPassSetup& setup = *pass_;
  setup.setSwitch(zu::gfw::zuPassSwitch::MOTION_BLUR, true);
  static_cast<zuVolumetricFog*>(pass_->getTask(zuPBRRenderingPass::kVolumetricFogTask))->setEnabled(true);
  auto* blur = static_cast<zuMotionBlur*>(pass_->getTask(zuPBRRenderingPass::kMotionBlurTask));
  zuTexture* current = nullptr;
  auto markers = record([&](zuContext*) { current = pass_->renderLighting_(drawContext_, false); });
  ASSERT_GE(markers.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(markers.end() - 2, markers.end()),
            (std::vector<std::string>{"volumetricFogModifier_->apply()", "renderMotionBlur()"}));
  EXPECT_EQ(blur->src(), pass_->postColour(1));
  EXPECT_EQ(current, pass_->postColour(0));
  EXPECT_EQ(blur->velocityMap(), path()->velocityMap_.get());
  setup.setSwitch(zu::gfw::zuPassSwitch::MOTION_BLUR, false);
  markers = record([&](zuContext*) { pass_->renderLighting_(drawContext_, false); });
  EXPECT_EQ(markers.back(), "volumetricFogModifier_->apply()");
}

TEST_F(PBRPassStepsTest, TheForwardQueueAndTheModifiersOfTheFinalImageRunInTheirOrderEachIntoTheNextBuffer) {
  pass_->setDenoise(true, 0.01f);
  pass_->setShadowColorCorrect(20.0f, 0.0f, 0.0f);   // a hue makes the shadow correction active
  auto* volumetric = static_cast<zuVolumetricFog*>(pass_->getTask(zuPBRRenderingPass::kVolumetricFogTask));
  volumetric->setEnabled(true);
  pass_->setFogEnabled(true);
  pass_->setHSLFogEnabled(true);
  NotedDraws forward;
  pass_->queue(8)->push({NotedDraws::draw, &forward}, 0.0f);
  zuTexture* current = nullptr;
  std::vector<float> resolved;
  auto markers = record([&](zuContext*) { current = pass_->renderLighting_(drawContext_, false); });
  EXPECT_EQ(markers, (std::vector<std::string>{"renderSSReflection()", "renderDeferred()[normal]", kResolve,
                                               "renderingForward()",
                                               "denoiseModifier_->apply()", "shadowColorCorrectModifier_->apply()",
                                               "hslFogModifier_->apply()", "fogModifier_->apply()",
                                               "volumetricFogModifier_->apply()"}));
  EXPECT_EQ(forward.modes, std::vector<uint32_t>{zuPHASE_RENDER_TO_FORWARD});
  EXPECT_EQ(pass_->queue(8)->count(), 0u);
  // Five steps from buffer 0: the image ends in buffer 1, the last the volumetric fog, which at its
  // defaults (the fog starts 500 away, the march ends at 100) leaves what it was given as it was.
  EXPECT_EQ(pass_->post().current_, 1u);
  EXPECT_EQ(current, pass_->postColour(1));
  EXPECT_EQ(volumetric->src(), pass_->postColour(0));
  EXPECT_EQ(readHalves(pass_->postColour(1)), readHalves(pass_->postColour(0)));
  EXPECT_EQ(static_cast<zuShadowColorCorrector*>(pass_->task(zuPBRRenderingPass::kShadowColorCorrectorTask))
                ->drawParameter(),
            drawContext_.drawParameterBuffer);
  // The fog draws its HSL layer, then the normal one (left selected), with buffer B.
  auto* fog = static_cast<zuFog*>(pass_->getTask(zuPBRRenderingPass::kFogTask));
  EXPECT_FALSE(fog->hslMode());
  EXPECT_EQ(fog->drawParameter(), drawContext_.drawParameterBuffer);

  // Another view: the denoise alone.
  pass_->viewKind_ = 3;
  markers = record([&](zuContext*) { current = pass_->renderLighting_(drawContext_, false); });
  EXPECT_EQ(markers, (std::vector<std::string>{"renderSSReflection()", "renderDeferred()[normal]", kResolve,
                                               "denoiseModifier_->apply()"}));
  EXPECT_EQ(current, pass_->postColour(1));
}

// ---- Lens effects -----------------------------------------------------------------------------------------

TEST_F(PBRPassStepsTest, DepthOfFieldDrawsIntoTheBufferThatIsNotItsSourceAndMakesItCurrent) {
  pass_->setDepthOfFieldEnabled(true);
  auto* dof = static_cast<zuDof*>(pass_->getTask(zuPBRRenderingPass::kDofTask));
  for (uint32_t start : {0u, 1u}) {
    SCOPED_TRACE(start);
    clear(pass_->post().buffers_[start].get(), 0.25f, 0.5f, 1.0f, 1.0f);
    clear(pass_->post().buffers_[start ^ 1u].get(), 0, 0, 0, 0);
    pass_->post().current_ = start;
    zuTexture* current = nullptr;
    const auto markers =
        record([&](zuContext*) { current = pass_->renderLensEffects_(drawContext_, pass_->postColour(start)); });
    EXPECT_EQ(markers, (std::vector<std::string>{"bloom()", "dof()"}));
    EXPECT_EQ(dof->src(), pass_->postColour(start));
    EXPECT_EQ(current, pass_->postColour(start ^ 1u));
    EXPECT_EQ(pass_->post().current_, start ^ 1u);
    ASSERT_NE(dof->work(), nullptr);
    EXPECT_NE(dof->work()->attachment(0), pass_->postColour(0));
    EXPECT_NE(dof->work()->attachment(0), pass_->postColour(1));
    EXPECT_EQ(dof->width(), kStepsWidth);
    EXPECT_EQ(dof->height(), kStepsHeight);
    EXPECT_EQ(dof->drawParameter(), drawContext_.drawParameterBuffer);
    // No draw of the task reads the texture it writes: the focus and sprite draws go into the work
    // target, the resolve into the new current buffer, and none of their pipelines binds its target.
    struct Draw {
      const char* what;
      zuPipeline* pipeline;
      zuTexture* target;
    };
    for (const Draw& draw : {Draw{"focus", dof->focusPipeline(), dof->work()->attachment(0)},
                             Draw{"sprites", dof->spritePipeline(), dof->work()->attachment(0)},
                             Draw{"resolve", dof->dofPipeline(), current}}) {
      SCOPED_TRACE(draw.what);
      ASSERT_NE(draw.pipeline, nullptr);
      const zuPipelineCreateInfo& info = *draw.pipeline->createInfo();
      int bound = 0;
      for (zuStage stage : {zuSTAGE_VERTEX, zuSTAGE_PIXEL})
        for (uint32_t i = 0; i < info.getTextureCount(stage); ++i, ++bound)
          EXPECT_NE(info.getTextureBinding(stage, i).resource.get(), static_cast<zuDeviceResource*>(draw.target))
              << "slot " << info.getTextureBinding(stage, i).slot;
      EXPECT_GT(bound, 0);
    }
    // The resolve read the work target the first two wrote.
    const zuPipelineCreateInfo& resolve = *dof->dofPipeline()->createInfo();
    bool readsWork = false;
    for (uint32_t i = 0; i < resolve.getTextureCount(zuSTAGE_PIXEL); ++i)
      readsWork |= resolve.getTextureBinding(zuSTAGE_PIXEL, i).resource.get() ==
                   static_cast<zuDeviceResource*>(dof->work()->attachment(0));
    EXPECT_TRUE(readsWork);
    // The pixels of objects that take no part in depth of field (the background among them) come
    // through as they were; the others are blurred (with the black bokeh stand-in, darkened).
    const std::vector<float> texels = readHalves(current);
    int kept = 0;
    for (uint32_t y = 0; y < kStepsHeight; ++y)
      for (uint32_t x = 0; x < kStepsWidth; ++x) {
        if (scene_.drawRecords()[scene_.pixel(x, y).drawIndex].param0[2] & 0x8u) continue;
        const float* t = &texels[(size_t(y) * kStepsWidth + x) * 4];
        ASSERT_EQ(std::vector<float>(t, t + 4), (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f})) << x << ", " << y;
        ++kept;
      }
    EXPECT_GT(kept, int(kStepsWidth * kStepsHeight / 2));
  }
}

TEST_F(PBRPassStepsTest, TheLensEffectsRunBloomAlwaysTheLightShaftWhenEnabledAndDepthOfFieldOnlyOutsideCapturesAndEzMode) {
  pass_->setDepthOfFieldEnabled(true);
  auto* shaft = static_cast<zuStaticModifier*>(pass_->getTask(zuPBRRenderingPass::kLightShaftTask));
  shaft->setEnabled(true);
  const auto run = [&] {
    pass_->post().current_ = 0;
    return record([&](zuContext*) { pass_->renderLensEffects_(drawContext_, pass_->postColour(0)); });
  };
  EXPECT_EQ(run(), (std::vector<std::string>{"bloom()", "lightShaft", "dof()"}));
  EXPECT_EQ(pass_->post().current_, 0u);   // two steps, each into the other buffer
  pass_->cubeCaptureRunning_ = 1;
  EXPECT_EQ(run(), (std::vector<std::string>{"bloom()", "lightShaft"}));
  pass_->cubeCaptureRunning_ = 0;
  pass_->setEzRenderingMode(true);
  EXPECT_EQ(run(), (std::vector<std::string>{"bloom()", "lightShaft"}));
  pass_->bufferCaptureEnabled_ = 1;
  EXPECT_EQ(run(), (std::vector<std::string>{"bloom()", "lightShaft", "dof()"}));
  shaft->setEnabled(false);
  pass_->setDepthOfFieldEnabled(false);
  EXPECT_EQ(run(), (std::vector<std::string>{"bloom()"}));
}

// ---- Finishing ---------------------------------------------------------------------------------------------

TEST_F(PBRPassStepsTest, TheFinalImagesChainEndsAtItsLastEnabledStepAndACubeCaptureSkipsTheStack) {
  const struct {
    bool gamma, sraa, toneCurve, cube;
    std::vector<std::string> steps;
  } cases[] = {
      {true, true, true, false,
       {"copyDepthBuffer", "toneMapping()", "modifierStack_->render()", "applyGamma()", "applySRAA()", "ColorProfile"}},
      {true, true, false, false, {"copyDepthBuffer", "toneMapping()", "modifierStack_->render()", "applyGamma()", "applySRAA()"}},
      {true, false, false, false, {"copyDepthBuffer", "toneMapping()", "modifierStack_->render()", "applyGamma()"}},
      {false, false, false, false, {"copyDepthBuffer", "toneMapping()", "modifierStack_->render()"}},
      {false, false, false, true, {"copyDepthBuffer", "toneMapping()"}},
      {true, false, true, true, {"copyDepthBuffer", "toneMapping()", "applyGamma()", "ColorProfile"}},
  };
  auto* toneMap = static_cast<zuToneMap*>(pass_->getTask(zuPBRRenderingPass::kToneMapTask));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.back() + (c.cube ? " (cube capture)" : ""));
    pass_->setGammaEnabled(c.gamma);
    pass_->setSRAAEnabled(c.sraa);
    // The colour profile runs while its table is not the identity: a darkening one, or the identity.
    std::vector<float> table(4 * zuToneCurve::kLutSize);
    for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i)
      for (int ch = 0; ch < 4; ++ch) table[4 * i + ch] = ch == 3 ? 1.0f : float(i) * zuToneCurve::kStep * (c.toneCurve ? 0.5f : 1.0f);
    pass_->setColorProfile(device_, reinterpret_cast<const uint32_t*>(table.data()), uint32_t(table.size()));
    pass_->cubeCaptureRunning_ = c.cube ? 1 : 0;
    pass_->post().current_ = 0;
    zuTexture* final = nullptr;
    const auto markers = record([&](zuContext*) { final = pass_->finishImage_(drawContext_, pass_->postColour(0)); });
    EXPECT_EQ(markers, c.steps);
    EXPECT_EQ(toneMap->forCubeMap(), c.cube);
    EXPECT_EQ(toneMap->src(), pass_->postColour(0));
    // Each step drew into the other buffer (the empty stack draws nothing): the final colour is current.
    const uint32_t flips = 1 + (c.gamma ? 1 : 0) + (c.sraa ? 1 : 0) + (c.toneCurve ? 1 : 0);
    EXPECT_EQ(pass_->post().current_, flips % 2);
    EXPECT_EQ(final, pass_->postColour(flips % 2));
  }
}

TEST_F(PBRPassStepsTest, TheRefractionAlphaAndEdgeViewsReplaceTheChain) {
  clear(pass_->post().buffers_[0].get(), 0.25f, 0.5f, 1.0f, 1.0f);
  zuTexture* composite = rt(29)->attachment(0);
  const auto finish = [&](int32_t kind, zuTexture** final) {
    pass_->viewKind_ = kind;
    pass_->post().current_ = 0;
    return record([&](zuContext*) { *final = pass_->finishImage_(drawContext_, pass_->postColour(0)); });
  };
  zuTexture* final = nullptr;
  // Refraction: the composite target cleared, the queues drawn into it.
  NotedDraws alpha;
  pass_->queue(6)->push({NotedDraws::draw, &alpha}, 0.0f);
  pass_->queue(7)->push({NotedDraws::draw, &alpha}, 0.0f);
  EXPECT_EQ(finish(19, &final), std::vector<std::string>{"copyDepthBuffer"});
  EXPECT_EQ(final, composite);
  EXPECT_EQ(alpha.modes, (std::vector<uint32_t>{zuPHASE_RENDER_TO_ABUFFER, zuPHASE_RENDER_TO_ABUFFER}));
  EXPECT_EQ(drawContext_.refractionOnly & 1u, 1u);
  EXPECT_TRUE(allTexels(readHalves(composite), 0, 0, 0, 1));
  // The refraction copy took the current colour.
  EXPECT_EQ(readHalves(rt(32)->attachment(0)), readHalves(pass_->postColour(0)));
  // Alpha: the current colour copied into the composite target, which ends the view.
  EXPECT_EQ(finish(31, &final), std::vector<std::string>{"copyDepthBuffer"});
  EXPECT_EQ(final, composite);
  EXPECT_EQ(pass_->post().current_, 1u);
  EXPECT_TRUE(allTexels(readHalves(composite), 0.25f, 0.5f, 1.0f, 1.0f));
  // Edges: SRAA's edge view into the other buffer.
  EXPECT_EQ(finish(33, &final), std::vector<std::string>{"copyDepthBuffer"});
  auto* sraa = static_cast<zuSRAA*>(pass_->task(zuPBRRenderingPass::kSRAATask));
  EXPECT_TRUE(sraa->showEdges());
  EXPECT_EQ(sraa->src(), pass_->postColour(0));
  EXPECT_EQ(final, pass_->postColour(1));
  // Any other view: the colour unchanged.
  EXPECT_EQ(finish(5, &final), std::vector<std::string>{"copyDepthBuffer"});
  EXPECT_EQ(final, pass_->postColour(0));
  EXPECT_EQ(pass_->post().current_, 0u);
}

TEST_F(PBRPassStepsTest, TheAlphaQueueRoutineCopiesWhatItsFlagsAskDrawsAndCountsTheQueueAndEmptiesIt) {
  clear(pass_->post().buffers_[0].get(), 0.25f, 0.5f, 1.0f, 1.0f);
  for (int32_t slot : {30, 32}) clear(rt(slot), 0, 0, 0, 0);
  NotedDraws alpha;
  pass_->queue(9)->push({NotedDraws::draw, &alpha}, 0.0f);
  pass_->queue(9)->push({NotedDraws::draw, &alpha}, 1.0f);
  zuRenderBuffer* target = pass_->alphaBuffer(0);
  zuTexture* result = nullptr;
  record([&](zuContext*) {
    result = pass_->renderAlphaQueue_(pass_->postColour(0), false, true, drawContext_, pass_->queue(9), target);
  });
  EXPECT_EQ(result, target->attachment(0));
  EXPECT_EQ(alpha.modes, (std::vector<uint32_t>{zuPHASE_RENDER_TO_ABUFFER, zuPHASE_RENDER_TO_ABUFFER}));
  EXPECT_EQ(pass_->queue(9)->count(), 0u);
  EXPECT_EQ(pass_->frameStatistics_[2], 2u);
  EXPECT_EQ(pass_->frameStatistics_[3], 72u);
  EXPECT_TRUE(allTexels(readHalves(rt(30)->attachment(0)), 0.25f, 0.5f, 1.0f, 1.0f));
  EXPECT_TRUE(allTexels(readHalves(rt(32)->attachment(0)), 0, 0, 0, 0));
}

// ---- The effects draw ----------------------------------------------------------------------------------------

// While recording, the phase is pushed into the target's pass; when the command buffer replays, the
// kit is handed the scene colour and depth (the defaults without them) and draws the phase's layers.
TEST_F(PBRPassStepsTest, TheEffectsDrawHandsTheKitItsTexturesAndDrawsThePhaseOnReplay) {
  spfx_testing::RunningEffectsKit kit(device_);
  ASSERT_TRUE(kit.running());
  ASSERT_NE(kit.play(2), nullptr);   // layer 2: phase 0
  ASSERT_NE(kit.play(9), nullptr);   // layer 9: phase 1
  zuTexture* black = pass_->toolkitResources()->getDefaultTexture(9);
  zuTexture* scene = pass_->postColour(1);
  zuTexture* depth = path()->copiedDepth_.get();
  const struct {
    int32_t phase;
    zuTexture* colour;
    zuTexture* depth;
  } cases[] = {
      {0, scene, depth},
      {1, nullptr, depth},   // phase 1 without phase 0: no scene-colour copy
      {1, nullptr, nullptr},
  };
  const zu::fx::spfx::detail::ModuleState& m = zu::fx::spfx::detail::module();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    zu::fx::spfx::update(1000);   // a new frame: its draw counts replace the last frame's once it draws
    zuRenderBuffer* target = pass_->alphaBuffer(0);
    record([&](zuContext*) { pass_->drawEffects_(c.phase, target, c.colour, c.depth); });
    EXPECT_EQ(m.colorSource, zvkGetNativeTextureShaderResourceViewDX11((c.colour ? c.colour : black)->getZvkTexture()));
    EXPECT_EQ(m.depthSource, c.depth ? c.depth : black);
    EXPECT_GT(zu::fx::spfx::drawCallCount(1 << c.phase), 0);
    EXPECT_EQ(zu::fx::spfx::drawCallCount(1 << (1 - c.phase)), 0);
  }
}

// The effects' fog is the fog task's: its colour, and its amount for the distance between the two
// points the kit gives, while the scene's fog is on (no amount while it is off). A pass that is
// terminated takes its query with it.
TEST_F(PBRPassStepsTest, TheEffectsFogQueryIsTheFogTasksColourAndAmountForTheDistance) {
  auto* fog = dynamic_cast<zuFog*>(pass_->getFogTask());
  ASSERT_NE(fog, nullptr);
  fog->setParameters(0.0f, 20.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  fog->setColor(colour, 1.0f);
  const float centre[3] = {1, 1, 1}, second[3] = {4, 5, 1}, matrix[16] = {};
  float expected[4];
  fog->computeFogColor(5.0f, expected);
  float answer[4] = {0, 0, 0, 1};
  pass_->setFogEnabled(false);
  zu::fx::spfx::detail::fogCallback(answer, centre, second, matrix);
  EXPECT_EQ(answer[3], 0.0f);
  pass_->setFogEnabled(true);
  zu::fx::spfx::detail::fogCallback(answer, centre, second, matrix);
  EXPECT_EQ(std::vector<float>(answer, answer + 4), std::vector<float>(expected, expected + 4));
  EXPECT_GT(answer[3], 0.0f);
  pass_->terminate();
  float after[4] = {};
  zu::fx::spfx::detail::fogCallback(after, centre, second, matrix);
  EXPECT_EQ(after[3], 0.0f);
}

TEST(EffectsHost, WithoutAKitNoPhaseHasVisibleEffects) {
  ASSERT_FALSE(zu::fx::spfx::isInitialized());
  for (int32_t phase = 0; phase < 6; ++phase) EXPECT_FALSE(zu::fx::spfx::hasVisibleEffects(phase));
}

}  // namespace
}  // namespace gfx::testing
