// The deferred pass's frame on a recording context: the steps each view kind, switch and the ez
// rendering mode run (read as the markers the frame context records), what the frame hands its tasks
// and the light manager, the per-frame data buffers' growth, the capture set, the histogram's line,
// and the render entry's checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/marker_trace.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/context.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/histogram.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/shadowresolver.h"
#include "zu/gfx/shadowvariancemoment.h"
#include "zu/gfx/ssao.h"
#include "zu/gfx/ssaoblur.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr const char* kFrame = "zuPBRRenderingPass::render()";

// Notes which light upload a frame asks for.
class UploadNotingLightManager final : public zuLightManager {
public:
  void uploadLights(zuContext*) override { uploads.push_back("lights"); }
  void uploadNoLights(zuContext*) override { uploads.push_back("no lights"); }
  std::vector<std::string> uploads;
};

// The final result, counting its renders and noting the kind of each.
class CountingFinalResult final : public zuFinalResult {
public:
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override {
    kinds.push_back(outputKind());
    zuFinalResult::render(device, context, destination);
  }
  std::vector<int32_t> kinds;
};

class FramePass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::captureCounter_;
  using zuPBRRenderingPass::bufferCaptureEnabled_;
  using zuPBRRenderingPass::currMainContextIndex_;
  using zuPBRRenderingPass::ezRenderingModeInForce_;
  using zuPBRRenderingPass::frameData_;
  using zuPBRRenderingPass::lightManager_;
  using zuPBRRenderingPass::shadowFilterType_;
  using zuPBRRenderingPass::shadowsEnabled_;
  using zuPBRRenderingPass::singleShadowMap_;
  using zuPBRRenderingPass::ssaoSettings_;
  using zuPBRRenderingPass::tasks_;
};

// A drawable: notes the draw modes it is called in, and at gathering takes room in the frame's arrays.
struct NotingDrawable {
  std::vector<uint32_t> modes;
  uint32_t argBytes = 0;   // taken from buffer A at gathering (0: nothing taken)
  static void draw(zuDrawContext* context, const zuDrawItem* item) {
    auto* self = static_cast<NotingDrawable*>(item->subject);
    self->modes.push_back(context->drawMode);
    if (context->drawMode == zuPHASE_COLLECTING && self->argBytes) context->appendDraw(self->argBytes, nullptr, nullptr);
  }
  zuDrawItem item() { return {&NotingDrawable::draw, this}; }
};

class PBRFrameTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<FramePass>();
    lights_ = new UploadNotingLightManager;
    pass_->lightManager_.reset(lights_);
    ASSERT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, 64, 64}));
    finalResult_ = new CountingFinalResult;
    finalResult_->setTexCoordRect(0, 0, 1, 1);
    pass_->tasks_[zuPBRRenderingPass::kFinalResultTask].reset(finalResult_);
    pass_->setSkyEnabled(true);
    // The pass's own sky box takes no part: the rows queue the sky items they need.
    pass_->skyBox()->visibility = 0.0f;
  }
  void TearDown() override {
    for (NotingDrawable* d : registered_) pass_->removeDrawItem(d);
    registered_.clear();
    pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  void frame() {
    recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, nullptr); });
  }
  // The steps the frame context opened directly inside the frame's marker, in order.
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    const std::string prefix = std::string(kFrame) + "/";
    for (const std::string& path : trace_.paths(device_->getBackBufferContext()))
      if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos)
        out.push_back(path.substr(prefix.size()));
    return out;
  }
  size_t nestedUnder(const std::string& step) const {
    const std::string prefix = std::string(kFrame) + "/" + step + "/";
    size_t n = 0;
    for (const std::string& path : trace_.paths(device_->getBackBufferContext())) n += path.rfind(prefix, 0) == 0;
    return n;
  }
  void registerDrawable(NotingDrawable* d) {
    pass_->addDrawItem(d, &NotingDrawable::draw);
    registered_.push_back(d);
  }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  std::unique_ptr<FramePass> pass_;
  UploadNotingLightManager* lights_ = nullptr;
  CountingFinalResult* finalResult_ = nullptr;
  MarkerTrace trace_;
  std::vector<NotingDrawable*> registered_;
};

TEST_F(PBRFrameTest, EachViewKindSwitchAndQueueRunsItsStepsInOrder) {
  // The final image's steps with empty queues and the default switches (four shadow cascades, denoise
  // on as it is made); the debug views leave out the bloom step, tone mapping and the modifier stack,
  // the static-shadow view and a frame with shadows off the shadow maps.
  const std::vector<std::string> beauty = {
      "renderToShadowMap 0", "renderToShadowMap 1", "renderToShadowMap 2", "renderToShadowMap 3",
      "RenderToGBuffer", "copyNonLinearDepthBuffer", "Render ColorOnly", "renderToEnvMap()", "SSAO",
      "Resolve Shadow", "renderDeferredWithoutEnv()", "renderEXLights()", "renderSSReflection()",
      "renderDeferred()[normal]", "denoiseModifier_->apply()", "bloom()", "copyDepthBuffer", "toneMapping()",
      "modifierStack_->render()", "output", "renderHistogram()", "colorPick()", "objIDPick()"};
  std::vector<std::string> view = beauty;
  for (const char* beautyOnly : {"bloom()", "toneMapping()", "modifierStack_->render()"})
    view.erase(std::find(view.begin(), view.end(), beautyOnly));
  const auto withoutShadowMaps = [](std::vector<std::string> out) {
    out.erase(out.begin(), out.begin() + 4);
    return out;
  };
  // The list with each pair's step put in after the step named first.
  auto with = [](std::vector<std::string> out, std::vector<std::pair<std::string, std::string>> after) {
    for (const auto& [where, step] : after) out.insert(std::find(out.begin(), out.end(), where) + 1, step);
    return out;
  };
  struct Case {
    const char* name;
    int32_t kind;
    bool skyItem, alphaItem, shadowBlur;
    int32_t filterType;
    bool shadowsOn;
    std::vector<std::string> steps;
    const char* upload;
    bool exLights;
  };
  const std::vector<Case> cases = {
      {"beauty", 0, false, false, false, 0, true, beauty, "lights", true},
      {"beauty with sky and alpha", 0, true, true, false, 0, true,
       with(beauty, {{"copyNonLinearDepthBuffer", "Render Sky"},
                     {"denoiseModifier_->apply()", "forwardAlphaObjects()[pre Alpha]"}}),
       "lights", true},
      {"diffuse: no sky, no alpha", 3, true, true, false, 0, true, view, "lights", true},
      {"ambient: no lights", 10, false, false, false, 0, true, view, "no lights", false},
      {"tangent-space normal draws the sky", 12, true, false, false, 0, true,
       with(view, {{"copyNonLinearDepthBuffer", "Render Sky"}}), "lights", true},
      {"refraction", 19, false, true, false, 0, true, view, "lights", true},
      {"static shadow", 24, false, false, false, 0, true, withoutShadowMaps(view), "lights", true},
      {"capture set", 25, false, false, false, 0, true, view, "lights", true},
      {"alpha blend", 31, false, false, false, 0, true, view, "lights", true},
      {"SRAA edges", 33, false, false, false, 0, true, view, "lights", true},
      {"shadow blur and moments", 0, false, false, true, 3, true,
       with(beauty, {{"SSAO", "Make Shadow Variance Moment and Soft Shadow"}, {"Resolve Shadow", "Shadow Blur"}}),
       "lights", true},
      {"shadows off: neither", 0, false, false, true, 3, false, withoutShadowMaps(beauty), "lights", true},
  };
  NotingDrawable sky, alpha;
  // The colour profile's first frame applies its table once (its rebuild is pending); with no profile
  // handed over the table is the identity, and the step is skipped from then on.
  frame();
  const std::vector<std::string> first = steps();
  EXPECT_NE(std::find(first.begin(), first.end(), "ColorProfile"), first.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace_.clear();
    lights_->uploads.clear();
    pass_->setRenderKind(uint32_t(c.kind), 0, 0);
    pass_->setShadowBlurEnabled(c.shadowBlur);
    pass_->shadowFilterType_ = c.filterType;
    pass_->shadowsEnabled_ = c.shadowsOn ? 1 : 0;
    if (c.skyItem) pass_->queue(5)->push(sky.item(), 0.0f);
    if (c.alphaItem) pass_->queue(9)->push(alpha.item(), 0.0f);
    frame();
    EXPECT_EQ(steps(), c.steps);
    EXPECT_TRUE(trace_.balanced(device_->getBackBufferContext()));
    EXPECT_EQ(lights_->uploads, std::vector<std::string>{c.upload});
    // The resolver's base-light mode runs inside its step every frame, the extra-light mode inside its
    // own only when the kind has lights; both with the view kind.
    EXPECT_NE(nestedUnder("renderDeferredWithoutEnv()"), 0u);
    EXPECT_EQ(nestedUnder("renderEXLights()") != 0, c.exLights);
    auto* resolver = static_cast<zuPBRDeferredResolver*>(pass_->task(zuPBRRenderingPass::kDeferredResolverTask));
    EXPECT_EQ(resolver->debugView(), c.kind);
    ASSERT_FALSE(finalResult_->kinds.empty());
    EXPECT_EQ(finalResult_->kinds.front(), c.kind);
    finalResult_->kinds.clear();
    // Every queue is empty after the frame, whether drawn or not.
    for (int32_t entry = 5; entry <= 13; ++entry) EXPECT_EQ(pass_->queue(entry)->count(), 0u) << entry;
  }
  // The sky item was drawn in draw mode 10 by the two kinds that show the sky, never by "diffuse".
  EXPECT_EQ(sky.modes, (std::vector<uint32_t>{zuPHASE_RENDER_TO_SKY, zuPHASE_RENDER_TO_SKY}));
}

TEST_F(PBRFrameTest, TheFrameHandsItsTasksTheDrawBuffersAndLeavesAnImageInTheOutput) {
  // The output starts magenta; an empty frame overwrites every texel with the output copy.
  zuTexture* output = pass_->tmpMainBuffer();
  ASSERT_NE(output, nullptr);
  recordAndWait(device_, [&](zuContext* context) {
    context->clearTexture(output, zvkClearValue{{1.0f, 0.0f, 1.0f, 1.0f}}, {0, 1, 0, 1});
  });
  frame();
  EXPECT_EQ(finalResult_->kinds, std::vector<int32_t>{0});
  EXPECT_EQ(finalResult_->presented(), finalResult_->src());
  const std::vector<uint32_t> texels = readTexels(output->getZvkTexture(), 64, 64);
  size_t magenta = 0;
  for (uint32_t t : texels) magenta += t == 0xFFFF00FFu;
  EXPECT_EQ(magenta, 0u);
}

TEST_F(PBRFrameTest, SkyOnWithAnEmptySkyQueueClearsTheColourOnlyTargetToOpaqueBlack) {
  zuRenderBuffer* colorOnly = pass_->toolkitResources()->renderTarget(35);
  ASSERT_NE(colorOnly, nullptr);
  zuTexture* colour = colorOnly->attachment(0);
  ASSERT_EQ(colour->getFormat(), zvkFormat::R16G16B16A16_FLOAT);
  for (bool skyItem : {false, true}) {
    SCOPED_TRACE(skyItem ? "a sky item: no clear" : "no sky item: cleared");
    recordAndWait(device_, [&](zuContext* context) {
      context->clearTexture(colour, zvkClearValue{{0.5f, 0.5f, 0.5f, 0.5f}}, {0, 1, 0, 1});
    });
    NotingDrawable sky;   // draws nothing: the target keeps its grey where the sky pass ran
    if (skyItem) pass_->queue(5)->push(sky.item(), 0.0f);
    trace_.clear();
    frame();
    const std::vector<float> channels = readHalfTexels(colour, 64, 64);
    const float grey = skyItem ? 0.5f : 0.0f, alpha = skyItem ? 0.5f : 1.0f;
    size_t off = 0;
    for (size_t t = 0; t < channels.size(); t += 4)
      off += channels[t] != grey || channels[t + 1] != grey || channels[t + 2] != grey || channels[t + 3] != alpha;
    EXPECT_EQ(off, 0u);
  }
}

// The two targets the lighting multiplies by (6 "SSAO Target", 7 "SS Shadow Target") are white after a
// frame that draws nothing: the ambient occlusion finds no lit pixel with SSAO on (its blur keeps
// pixels of no object) and clears its target to white with it off, and the shadow resolve finds
// nothing in shadow with shadows on and clears its target to fully lit with them off. (Left as they
// were made, both read 0 and the directional light lit nothing.)
TEST_F(PBRFrameTest, AnEmptyFrameLeavesTheOcclusionAndShadowTargetsWhite) {
  zuToolkitResourceHolder* holder = pass_->toolkitResources();
  for (int32_t target : {6, 7}) {
    zuTexture* factor = holder->renderTarget(target)->attachment(0);
    ASSERT_EQ(factor->getFormat(), zvkFormat::R32_FLOAT);
    recordAndWait(device_, [&](zuContext* context) {
      context->clearTexture(factor, zvkClearValue{{0.0f, 0.0f, 0.0f, 0.0f}}, {0, 1, 0, 1});
    });
  }
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "SSAO and shadows on" : "off");
    pass_->setSwitch(zu::gfw::zuPassSwitch::SSAO, on);
    pass_->shadowsEnabled_ = on ? 1 : 0;
    frame();
    for (int32_t target : {6, 7}) {
      std::vector<float> texels(64 * 64);   // one float a texel
      const zvkTextureSubresource level0{0, 0, 1};
      const zvkOffset3D origin{0, 0, 0};
      const zvkExtent3D extent{64, 64, 1};
      ASSERT_EQ(zvkReadTexture(holder->renderTarget(target)->attachment(0)->getZvkTexture(), &level0, &origin, &extent,
                               uint32_t(texels.size() * 4), texels.data()),
                zvkSUCCESS);
      const size_t off = size_t(std::count_if(texels.begin(), texels.end(), [](float v) { return v != 1.0f; }));
      EXPECT_EQ(off, 0u) << "target " << target;
    }
  }
}

TEST_F(PBRFrameTest, TheShadowAmbientAndPickTasksGetWhatTheFrameHandsThem) {
  pass_->ssaoSettings_[6] = 0.25f, pass_->ssaoSettings_[7] = 0.75f;
  pass_->setSwitch(zu::gfw::zuPassSwitch::SSAO, true);
  pass_->setColorPicking(true);
  frame();
  auto* ssao = dynamic_cast<zuSSAO*>(pass_->task(zuPBRRenderingPass::kSSAOTask));
  auto* blur = dynamic_cast<zuSSAOBlur*>(pass_->task(zuPBRRenderingPass::kSSAOBlurTask));
  ASSERT_NE(ssao, nullptr);
  ASSERT_NE(blur, nullptr);
  EXPECT_TRUE(ssao->isEnabled());   // its enable flag is the SSAO switch
  EXPECT_EQ(blur->blurWidth(), 0.25f);
  EXPECT_EQ(blur->blurLimit(), 0.75f);
  EXPECT_EQ(blur->drawParameter(), pass_->frameDataBuffer(1));
  EXPECT_EQ(blur->source(), pass_->toolkitResources()->renderTarget(6)->attachment(0));
  auto* resolver = dynamic_cast<zuShadowResolver*>(pass_->task(zuPBRRenderingPass::kShadowResolverTask));
  ASSERT_NE(resolver, nullptr);
  EXPECT_TRUE(resolver->enabled());
  auto* picker = dynamic_cast<zuColorPicker*>(pass_->task(zuPBRRenderingPass::kColorPickerTask));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->mode, 0);
  EXPECT_EQ(picker->finalResult_, finalResult_->presented());
  EXPECT_EQ(picker->frame, pass_->frameNumber());

  pass_->setSwitch(zu::gfw::zuPassSwitch::SSAO, false);
  pass_->setShadowBlurEnabled(true);
  pass_->setObjectIdPick(true);
  pass_->shadowFilterType_ = 4;
  pass_->singleShadowMap_ = 1;
  pass_->setRenderKind(12, 0, 0);
  frame();
  EXPECT_FALSE(ssao->isEnabled());
  EXPECT_EQ(blur->blurWidth(), 0.005f);   // the shadow blur's width and limit
  EXPECT_EQ(blur->blurLimit(), 0.01f);
  EXPECT_EQ(blur->source(), pass_->toolkitResources()->renderTarget(7)->attachment(0));
  auto* moments = dynamic_cast<zuShadowVarianceMoment*>(pass_->task(zuPBRRenderingPass::kShadowVarianceMomentTask));
  ASSERT_NE(moments, nullptr);
  EXPECT_EQ(moments->layerCount(), 1u);
  EXPECT_EQ(resolver->shadowType(), 4);
  EXPECT_EQ(resolver->viewKind(), 12);
  EXPECT_EQ(picker->mode, 1);   // the object-ID pick comes last
  EXPECT_EQ(picker->idData_, pass_->frameData_[2].words.data());
  EXPECT_EQ(picker->idCount, 1024u);
  EXPECT_EQ(picker->idChannel_, pass_->toolkitResources()->getDefaultTexture(17));
  EXPECT_EQ(picker->frame, pass_->frameNumber());
}

TEST_F(PBRFrameTest, WithShadowsFrozenTheFrameUploadsTheLastUnfrozenShadowBlock) {
  zuBuffer* shadowConstants = pass_->toolkitResources()->getConstantBuffer(1);
  auto uploaded = [&] {
    std::vector<uint8_t> bytes(kShadowBlockSize);
    EXPECT_EQ(zvkReadBuffer(shadowConstants->getZvkBuffer(), 0, kShadowBlockSize, bytes.data()), zvkSUCCESS);
    return bytes;
  };
  auto made = [&] { return std::vector<uint8_t>(pass_->shadowBlock(), pass_->shadowBlock() + kShadowBlockSize); };
  const float aim[4] = {0, 0, 0, 1}, up[4] = {0, 1, 0, 0};
  pass_->setAim(aim, 0);
  pass_->setUpVector(up, 0);
  // Each unfrozen frame fits the cascades to its camera: the camera moves between the frames.
  const auto frameFrom = [&](float x) {
    const float eye[4] = {x, 2, 5, 1};
    pass_->setEye(eye, 0);
    frame();
  };
  frameFrom(1);
  const std::vector<uint8_t> first = uploaded();
  EXPECT_EQ(first, made());
  pass_->setShadowSwitchA(1);   // one switch alone freezes nothing
  frameFrom(2);
  const std::vector<uint8_t> second = uploaded();
  EXPECT_EQ(second, made());
  EXPECT_NE(second, first);
  pass_->setShadowSwitchB(1);
  frameFrom(3);
  EXPECT_EQ(uploaded(), second);
  EXPECT_EQ(made(), second);   // the set-up left the block as it was
}

TEST_F(PBRFrameTest, TheGBufferJobsMarkersAreReadOnTheirOwnContexts) {
  zuJobManager manager;
  manager.initialize("frame jobs", 64, 4);
  zuJobGroup jobs{&manager};
  NotingDrawable items[16];   // eight static (sub-queue 0), eight dynamic (sub-queue 5): two a job
  for (int i = 0; i < 16; ++i) pass_->queueSet(4)->push(items[i].item(), i < 8 ? 0 : 5, float(i));
  recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, &jobs); });
  for (int32_t j = 0; j < 8; ++j) {
    zuContext* job = pass_->gbufferContext(j);
    EXPECT_EQ(trace_.opened(job), std::vector<std::string>{j < 4 ? "renderToGBuffer [StaticObjects]"
                                                                 : "renderToGBuffer [DynamicObjects]"})
        << j;
    EXPECT_TRUE(trace_.balanced(job)) << j;
  }
  for (const NotingDrawable& item : items) EXPECT_EQ(item.modes, std::vector<uint32_t>{zuPHASE_RENDER_TO_GBUFFER});
  EXPECT_EQ(steps().at(4), "RenderToGBuffer");   // after the four shadow maps
}

TEST_F(PBRFrameTest, StaticShadowViewStillEmptiesTheFourShadowQueueSets) {
  NotingDrawable d;
  pass_->setRenderKind(24, 0, 0);
  for (int32_t c = 0; c < 4; ++c) pass_->queueSet(c)->push(d.item(), 0, 0.0f);
  pass_->queueSet(4)->push(d.item(), 5, 0.0f);
  frame();
  for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(pass_->queueSet(c)->countStatic() + pass_->queueSet(c)->countDynamic(), 0u);
  // Only the G-buffer drew the item; the shadow sets were emptied without drawing.
  EXPECT_EQ(d.modes, std::vector<uint32_t>{zuPHASE_RENDER_TO_GBUFFER});
}

TEST_F(PBRFrameTest, TheEzModeIsAnnouncedOnceWhenItChangesAndNotDuringACapture) {
  NotingDrawable d;
  registerDrawable(&d);
  pass_->setEzRenderingMode(true);
  frame();
  frame();
  EXPECT_EQ(pass_->sharedResources().ezMode, 1);
  EXPECT_EQ(pass_->sharedResources().rebindReason, 1u);
  // Gathering each frame, one rebind (draw mode 21) before the first frame's gathering.
  EXPECT_EQ(d.modes, (std::vector<uint32_t>{zuPHASE_SETUP, zuPHASE_COLLECTING, zuPHASE_COLLECTING}));
  d.modes.clear();
  pass_->bufferCaptureEnabled_ = 1;   // a capture renders the full frame: the mode goes
  frame();
  EXPECT_FALSE(pass_->ezRenderingModeInForce_());
  pass_->bufferCaptureEnabled_ = 0;
  EXPECT_EQ(pass_->sharedResources().ezMode, 0);
  EXPECT_EQ(d.modes, (std::vector<uint32_t>{zuPHASE_SETUP, zuPHASE_COLLECTING}));
  pass_->setRenderKind(3, 0, 0);   // any view but the final image: not in force either
  EXPECT_FALSE(pass_->ezRenderingModeInForce_());
  pass_->setRenderKind(0, 0, 0);
  EXPECT_TRUE(pass_->ezRenderingModeInForce_());
}

TEST_F(PBRFrameTest, BufferAGrowsToTheNextMultipleOf1024ElementsAndRecordZeroOfBIsReset) {
  struct Row {
    uint32_t bytes, elements;
  };
  for (const Row& row : {Row{0, 1024}, Row{4096, 1024}, Row{4100, 2048}, Row{8192, 2048}, Row{8196, 3072}})
    EXPECT_EQ(zuPBRRenderingPass::frameDataCapacity(row.bytes, 4), row.elements) << row.bytes;
  EXPECT_EQ(zuPBRRenderingPass::frameDataCapacity(32 * 1025, 32), 2048u);

  NotingDrawable d;
  registerDrawable(&d);
  d.argBytes = 4096;
  frame();
  EXPECT_EQ(pass_->frameDataElements(0), 1024u);
  zuBuffer* first = pass_->frameDataBuffer(0);
  d.argBytes = 4100;
  frame();
  EXPECT_EQ(pass_->frameDataElements(0), 2048u);
  EXPECT_NE(pass_->frameDataBuffer(0), nullptr);
  zuBuffer* grown = pass_->frameDataBuffer(0);
  d.argBytes = 4;   // less again: the buffer stays
  frame();
  EXPECT_EQ(pass_->frameDataElements(0), 2048u);
  EXPECT_EQ(pass_->frameDataBuffer(0), grown);
  EXPECT_NE(first, nullptr);
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(pass_->frameDataElements(i), 1024u) << i;

  const uint32_t* record = pass_->frameData_[1].words.data();
  float floats[5];
  std::memcpy(floats, record + 3, sizeof floats);
  EXPECT_EQ(record[0], 0u);
  EXPECT_EQ(record[1], 0u);
  EXPECT_EQ(int32_t(record[2]), -1);
  EXPECT_EQ(floats[0], 1.0f);
  EXPECT_EQ(floats[1], 0.0f);
  EXPECT_EQ(floats[2], 0.0f);
  EXPECT_EQ(floats[3], 0.0f);
  EXPECT_EQ(floats[4], 1.0f);
}

TEST_F(PBRFrameTest, TheCaptureSetRunsTheFinalResultElevenTimesAndAdvancesTheCounterOnce) {
  pass_->setRenderKind(25, 0, 0);
  const int32_t before = pass_->captureCounter_;
  frame();
  EXPECT_EQ(finalResult_->kinds, (std::vector<int32_t>{25, 1, 2, 18, 20, 9, 12, 6, 17, 8, 30}));
  EXPECT_EQ(pass_->captureCounter_, before + 1);
  finalResult_->kinds.clear();
  pass_->setRenderKind(6, 0, 0);   // any other kind: once, and the counter is the capture's own business
  frame();
  EXPECT_EQ(finalResult_->kinds, std::vector<int32_t>{6});
  EXPECT_EQ(pass_->captureCounter_, before + 1);
}

TEST_F(PBRFrameTest, TheBrdfTableIsDrawnOncePerProcessAndLaterFramesTakeNoMainContext) {
  frame();
  const uint32_t draws = zuPBRRenderingPass::brdfTableDraws();
  EXPECT_LE(draws, 1u);
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(pass_->currMainContextIndex_, 0u);
  }
  EXPECT_EQ(zuPBRRenderingPass::brdfTableDraws(), draws);
  for (int32_t i = 0; i < 12; ++i) EXPECT_FALSE(pass_->mainContext(i)->work(pass_->mainContext(i)->currentIndex()).recording);
}

int64_t fakeSeconds = 0;
int64_t fakeClock() { return fakeSeconds; }

TEST_F(PBRFrameTest, TheHistogramIsDrawnByItsTaskAndAMissingOneIsSaidAtMostOnceEveryThirtySeconds) {
  pass_->setHistogramClock(&fakeClock);
  pass_->setHistogram(true, 0.0f, 1.0f);
  auto* histogram = dynamic_cast<zuHistogram*>(pass_->task(zuPBRRenderingPass::kHistogramTask));
  ASSERT_NE(histogram, nullptr);
  {
    CapturedLog log;
    frame();
    EXPECT_EQ(log.count(zuLOG_ERROR, "ヒストグラム表示がサポートされていません"), 0);
    EXPECT_EQ(histogram->src(), finalResult_->presented());
    EXPECT_EQ(histogram->lastGroupsX(), zuHistogram::groupsFor(pass_->width()));
    EXPECT_EQ(histogram->lastGroupsY(), zuHistogram::groupsFor(pass_->height()));
  }
  pass_->tasks_[zuPBRRenderingPass::kHistogramTask].reset();   // a pass without the task
  struct Step {
    int64_t seconds;
    int lines;
  };
  int total = 0;
  for (const Step& step : {Step{1000, 1}, Step{1010, 0}, Step{1030, 0}, Step{1031, 1}, Step{1031, 0}, Step{1100, 1}}) {
    fakeSeconds = step.seconds;
    CapturedLog log;
    frame();
    EXPECT_EQ(log.count(zuLOG_ERROR, "ヒストグラム表示がサポートされていません"), step.lines) << step.seconds;
    total += step.lines;
  }
  EXPECT_EQ(total, 3);
}

TEST_F(PBRFrameTest, TheRenderEntryChecksThePathAndRendersModesZeroAndOneOnly) {
  // Mode 1 runs the light-weight frame in place of the full one; any other mode records no step.
  trace_.clear();
  pass_->setRenderMode(1);
  frame();
  const std::vector<std::string> opened = trace_.opened(device_->getBackBufferContext());
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.front(), "zuPBRRenderingPass::renderSimple_()");
  EXPECT_EQ(std::count(opened.begin(), opened.end(), std::string(kFrame)), 0);
  trace_.clear();
  pass_->setRenderMode(2);
  frame();
  EXPECT_TRUE(trace_.opened(device_->getBackBufferContext()).empty());
  pass_->setRenderMode(0);
  const int32_t id = pass_->addRenderPath(device_, false, false);
  ASSERT_TRUE(pass_->selectRenderPath(device_, id));
  ASSERT_TRUE(pass_->removeRenderPath(id));
  trace_.clear();
  CapturedLog log;
  frame();
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"設定した描画パスIDは存在しません\""), 1);
  EXPECT_TRUE(trace_.opened(device_->getBackBufferContext()).empty());
}

}  // namespace
}  // namespace gfx::testing
