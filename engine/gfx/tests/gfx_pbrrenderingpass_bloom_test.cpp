// The pass's bloom chain on the software GPU: the order of its steps (each a marker inside "bloom()")
// for the bloom, lens-flare and lens-dirt switches, and what each step hands its task: the sources
// and targets of the levels, the bright pass's values, the blur's levels and steps, the composites'
// inputs and weights, the lens flare's values and the overlay's textures.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/marker_trace.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/bloomcomposite.h"
#include "zu/gfx/blur16.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/foundation/assert.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/lensflare.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = 160, kHeight = 90;
using zu::gfw::zuPassSwitch;

class BloomPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::cubeCaptureRunning_;
  using zuPBRRenderingPass::doubleBuffers_;
  using zuPBRRenderingPass::renderLensEffects_;

  template <class T>
  T* taskAt(int32_t slot) {
    return static_cast<T*>(task(slot));
  }
  zuRenderBuffer* level(int32_t doubleBuffer, int32_t buffer) { return doubleBuffers_[doubleBuffer]->buffers_[buffer].get(); }
  zuTexture* colour(int32_t doubleBuffer, int32_t buffer) { return level(doubleBuffer, buffer)->attachment(0); }
};

class PBRBloomTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<BloomPass>();
    ASSERT_TRUE(pass_->initialize({device_, 512, 32, 0.5f, int32_t(kWidth), int32_t(kHeight)}));
    scene_.uploadAndWait(device_, pass_->toolkitResources());
    drawContext_.device = device_;
    drawContext_.context = device_->getBackBufferContext();
    drawContext_.resourceHolder = pass_->toolkitResources();
    drawContext_.renderStates = &pass_->renderStates();
    drawContext_.drawParameterBuffer = scene_.drawParameterBuffer(device_);
    const float values[7] = {0.8f, 1.5f, 0.3f, 0.6f, 1.2f, 2.5f, 0.7f};
    pass_->setBloomValues(values);
    pass_->setBrightMax(6.0f);
  }
  void TearDown() override {
    scene_.release();
    if (pass_) pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  // The lens step from the first post-effect buffer; answers every marker path it opened.
  std::vector<std::string> run() {
    MarkerTrace trace;
    pass_->doubleBuffers_[0]->current_ = 0;
    recordAndWait(device_, [&](zuContext*) { pass_->renderLensEffects_(drawContext_, pass_->colour(0, 0)); });
    zuContext* context = device_->getBackBufferContext();
    EXPECT_TRUE(trace.balanced(context));
    return trace.paths(context);
  }

  NamedTextures noFiles_{nullptr, {}};   // the lens dirt: black stands in
  SyntheticGBuffer scene_{kWidth, kHeight};
  std::unique_ptr<BloomPass> pass_;
  zuDrawContext drawContext_;
};

std::vector<std::string> chain(bool lensFlare) {
  const std::string b = "bloom()/";
  std::vector<std::string> steps = {b + "Detect Bright Pixel", b + "DownSampling", b + "Glare", b + "DownSampling"};
  if (lensFlare)
    steps.insert(steps.end(), {b + "Detect Bright Pixel For Lens Flare", b + "DownSampling", b + "Lens Flare Blur",
                               b + "Lens Flare Blur/zuBlur16::render()"});
  steps.push_back(b + "Bloom Blur");
  for (int i = 0; i < 4; ++i) steps.push_back(b + "Bloom Blur/zuBloomBlur::render()");
  steps.insert(steps.end(), {b + "Composite 4 Bloom Blurs", b + "Composite 4 Bloom Blurs/zuBloomComposite::render()"});
  if (lensFlare) steps.push_back(b + "Lens Flare");
  steps.insert(steps.end(), {b + "Composite Bloom, LensFlare and Glare",
                             b + "Composite Bloom, LensFlare and Glare/zuBloomComposite::render()", b + "Overlay",
                             b + "Overlay/zuBloomOverlay::render()"});
  return steps;
}

// The steps in order for each switch: none of them with the bloom off or while a cube is captured.
TEST_F(PBRBloomTest, TheChainsStepsFollowTheBloomAndLensFlareSwitches) {
  const std::vector<std::string> off = {"bloom()"};
  EXPECT_EQ(run(), off);
  pass_->setSwitch(zuPassSwitch::LENS_FLARE, true);
  EXPECT_EQ(run(), off);   // the lens flare alone runs nothing
  pass_->setSwitch(zuPassSwitch::BLOOM, true);
  std::vector<std::string> want = {"bloom()"};
  for (const std::string& s : chain(true)) want.push_back(s);
  EXPECT_EQ(run(), want);
  pass_->setSwitch(zuPassSwitch::LENS_FLARE, false);
  want = {"bloom()"};
  for (const std::string& s : chain(false)) want.push_back(s);
  EXPECT_EQ(run(), want);
  pass_->setLensDirt(true, 0.5f, 0);
  EXPECT_EQ(run(), want);   // the dirt is the overlay's second draw, no step of its own
  pass_->cubeCaptureRunning_ = 1;
  EXPECT_EQ(run(), off);
}

// What the steps hand the tasks with every switch on: the level images, the bright pass's values for
// the lens flare (maximum 10 x max(1, scale)), the last blur level, both composites' inputs and the
// overlay's textures.
TEST_F(PBRBloomTest, EachStepHandsItsTaskTheChainsImagesAndValues) {
  pass_->setSwitch(zuPassSwitch::BLOOM, true);
  pass_->setSwitch(zuPassSwitch::LENS_FLARE, true);
  pass_->setLensDirt(true, 0.5f, 0);
  run();
  auto* bright = pass_->taskAt<zuDetectBrightPixels>(zuPBRRenderingPass::kDetectBrightPixelsTask);
  EXPECT_EQ(bright->threshold(), 1.2f);   // the lens flare's pass ran last
  EXPECT_EQ(bright->scale(), 2.5f);
  EXPECT_EQ(bright->maxBrightness(), 25.0f);
  EXPECT_EQ(bright->src(), pass_->colour(0, 0));
  EXPECT_EQ(bright->drawParameter(), drawContext_.drawParameterBuffer);

  auto* glare = pass_->taskAt<zuGlare>(zuPBRRenderingPass::kGlareTask);
  EXPECT_EQ(glare->src(), pass_->colour(4, 1));   // the eighth-size level

  auto* blur = pass_->taskAt<zuBloomBlur>(zuPBRRenderingPass::kBloomBlurTask);
  EXPECT_EQ(blur->level(), 3);
  EXPECT_FLOAT_EQ(blur->step(), 0.10f);
  EXPECT_EQ(blur->src(), pass_->colour(6, 1));
  EXPECT_FALSE(blur->dirty());

  auto* blur16 = pass_->taskAt<zuBlur16>(zuPBRRenderingPass::kBlur16Task);
  EXPECT_EQ(blur16->src(), pass_->colour(1, 0));
  auto* flare = pass_->taskAt<zuLensFlare>(zuPBRRenderingPass::kLensFlareTask);
  EXPECT_EQ(flare->src(), pass_->colour(1, 0));
  float scales[8];
  zuLensFlare::ghostScales(0.6f, scales);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(flare->pushConstant().ghostParam[i][3], scales[i]);

  // The second composite: the four-level sum, the lens flare, the glare; input 3 still the smallest
  // level from the first one.
  auto* composite = pass_->taskAt<zuBloomComposite>(zuPBRRenderingPass::kBloomCompositeTask);
  EXPECT_EQ(composite->input(0), pass_->colour(2, 0));
  EXPECT_EQ(composite->input(1), pass_->colour(1, 1));
  EXPECT_EQ(composite->input(2), pass_->toolkitResources()->renderTarget(15)->attachment(0));
  EXPECT_EQ(composite->input(3), pass_->colour(6, 1));
  const float block[12] = {1, 1, 0, 1, 1.2f, 0.7f, 1, 0, 0.3333f, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(composite->block()[i], block[i]) << i;

  auto* overlay = pass_->taskAt<zuBloomOverlay>(zuPBRRenderingPass::kBloomOverlayTask);
  EXPECT_EQ(overlay->overlay(), pass_->colour(1, 0));
  EXPECT_EQ(overlay->dirtTexture(), pass_->toolkitResources()->getDefaultTexture(8));
  EXPECT_TRUE(overlay->drawLensDirt());
  EXPECT_EQ(overlay->drawParameter(), drawContext_.drawParameterBuffer);

  // Lens flare and dirt off: the default texture with weight 0 in place of the flare; a scale below 1
  // would give a maximum of 10.
  pass_->setSwitch(zuPassSwitch::LENS_FLARE, false);
  pass_->setLensDirt(false, 0.5f, 0);
  run();
  EXPECT_EQ(bright->threshold(), 0.8f);
  EXPECT_EQ(bright->maxBrightness(), 6.0f);
  EXPECT_EQ(composite->input(1), pass_->toolkitResources()->getDefaultTexture(9));
  EXPECT_EQ(composite->block()[5], 0.0f);
  EXPECT_FALSE(overlay->drawLensDirt());
  const float low[7] = {0.8f, 1.5f, 0.3f, 0.6f, 1.2f, 0.5f, 0.7f};
  pass_->setBloomValues(low);
  pass_->setSwitch(zuPassSwitch::LENS_FLARE, true);
  run();
  EXPECT_EQ(bright->maxBrightness(), 10.0f);
}

// Every level is downsampled into its buffer 1 through its buffer 0 and left current at 0; the blur
// works each level through its buffer 0.
TEST_F(PBRBloomTest, TheLevelsAreLeftAtIndexZeroAndTheSourceStaysCurrent) {
  pass_->setSwitch(zuPassSwitch::BLOOM, true);
  for (int32_t i = 2; i <= 6; ++i) pass_->doubleBuffers_[i]->current_ = 1;
  run();
  for (int32_t i = 2; i <= 6; ++i) EXPECT_EQ(pass_->doubleBuffers_[i]->current_, 0u) << i;
  EXPECT_EQ(pass_->doubleBuffers_[0]->current_, 0u);
}

// The whole frame at a render of 1 to 4 pixels a side with the bloom and the lens flare on: below
// 2 x 2 the lens flare is left out (no steps, no blur records in the post-effect block), as its blur
// works at half the render size; from 2 x 2 on it runs. No render trips the blur's size check. (The
// chain's smaller levels have no target at these sizes; what their tasks check is not this row's.)
class LensFlareRenderSizeTest : public LitSetFrameTest {};

TEST_F(LensFlareRenderSizeTest, TheLensFlareRunsFromATwoByTwoRenderOn) {
  const struct {
    uint32_t width, height;
    bool lensFlare;
  } cases[] = {{1, 1, false}, {2, 1, false}, {1, 2, false}, {2, 2, true}, {4, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    frame_.reset();
    frame_ = std::make_unique<LitSetFrame>(device_, c.width, c.height);
    frame_->addCubesAndSphere();
    zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
    setup.setSwitch(zuPassSwitch::BLOOM, true);
    setup.setSwitch(zuPassSwitch::LENS_FLARE, true);
    std::vector<std::string> failed;
    zuSetAssertionHook([&](const char* expression, const char* file, int line) {
      if (std::string(file).find("blur16") != std::string::npos)
        failed.push_back(std::string(file) + ":" + std::to_string(line) + " " + expression);
    });
    std::vector<std::string> paths;
    {
      MarkerTrace trace;
      frame_->render();
      paths = trace.paths(device_->getBackBufferContext());
    }
    zuSetAssertionHook({});
    EXPECT_EQ(failed, std::vector<std::string>{});
    const auto ran = [&](const std::string& step) {
      return std::count_if(paths.begin(), paths.end(), [&](const std::string& path) {
               return path.size() >= step.size() && path.compare(path.size() - step.size(), step.size(), step) == 0;
             }) == 1;
    };
    EXPECT_EQ(ran("bloom()/Lens Flare Blur/zuBlur16::render()"), c.lensFlare);
    EXPECT_EQ(ran("bloom()/Lens Flare"), c.lensFlare);
    EXPECT_TRUE(ran("bloom()/Overlay"));   // the rest of the chain runs at every size
    for (int32_t record = zuBlur16::kRecord; record <= zuBlur16::kRecord + 1; ++record)
      EXPECT_EQ(zuPostEffectPS::read(frame_->pass().postEffectParams(), record).param1[0] != 0.0f, c.lensFlare)
          << record;
  }
}

}  // namespace
}  // namespace gfx::testing
